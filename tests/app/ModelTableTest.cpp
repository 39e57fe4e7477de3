/*
 * These tests cover the two steps from a programmer's version text to a data file: identifying the
 * model, which gives the file name, and finding that file in a directory. The identification test
 * runs a table of version texts over one function and compares every field it fills in. The file
 * tests work on real temporary directories, because the lookup depends on the names as they are
 * spelled on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ModelTable.h"
#include "testing/ScriptedUserInterface.h"

namespace {

struct ModelCase {
    const char* version;
    bool supported;
    const char* modelName;
    const char* dataFile;
    int sockets;
    // Only the rows that resolve to NIMBO expect 1 here.
    int socketBase;
    // For a numbered model this is the text after the dash, so "055-2.1" leaves "2.1". The KV20A
    // and unsupported texts are kept whole, so "120-1.0" stays as it is.
    const char* storedVersion;
    // The first three characters of the text, whether or not they matched: "NONE" gives "NON", and
    // "55x-1.0" gives "55x" although the number looked up is 55.
    const char* modelCode;
    bool numbered;
    bool kv20a;
    bool lumen48;
};

// Every row of the table, and the texts that must not match one.
constexpr ModelCase kModelCases[] = {
    {"055-2.1", true, "NIMBO", "NIMBO1.DAT", 4, 1, "2.1", "055", true, false, false},
    {"101-1.0", true, "VESPERA", "VESPERA.DAT", 1, 0, "1.0", "101", true, false, false},
    {"102-3.3", true, "LUMEN32", "LUMEN32.DAT", 1, 0, "3.3", "102", true, false, false},
    {"119-4.0", true, "LUMEN48", "LUMEN48.DAT", 1, 0, "4.0", "119", true, false, true},
    {"122-1.2", true, "M503", "M503.DAT", 8, 0, "1.2", "122", true, false, false},
    {"127-1.2", true, "M201", "M201.DAT", 1, 0, "1.2", "127", true, false, false},
    {"136-7.1", true, "M501", "M501.DAT", 8, 0, "7.1", "136", true, false, false},
    {"141-7.1", true, "M500", "M500.DAT", 4, 0, "7.1", "141", true, false, false},
    {"147-2.0", true, "M502", "M502.DAT", 8, 0, "2.0", "147", true, false, false},
    {"20A V3.1", true, "KV20A", "KV20A.DAT", 1, 0, "20A V3.1", "20A", false, true, false},
    {"120-1.0", false, "None", "", 1, 0, "120-1.0", "120", false, false, false},
    {"NONE", false, "None", "", 1, 0, "NONE", "NON", false, false, false},
    // "20a" is not the KV20A's code, and a leading number 20 is not a table row.
    {"20a V3.1", false, "None", "", 1, 0, "20a V3.1", "20a", false, false, false},
    // Only the leading digits count: "55x" is model 55.
    {"55x-1.0", true, "NIMBO", "NIMBO1.DAT", 4, 1, "1.0", "55x", true, false, false},
};

TEST(IdentifyModel, EveryRowAndTheUnsupported) {
    for (const ModelCase& c : kModelCases) {
        SCOPED_TRACE(c.version);
        CProgrammerInfo info;
        // A previous identification must not leak into this one.
        info.socketCount = 8;
        info.socketBase = 1;
        info.lumen48 = true;
        info.kv20a = true;
        info.numberedModel = true;
        // The fields are checked for refused texts too. They must fall back to the model name
        // "None", one socket, base 0 and cleared flags, not keep the values set above.
        EXPECT_EQ(IdentifyModel(c.version, info), c.supported);
        EXPECT_EQ(info.modelName, c.modelName);
        EXPECT_EQ(info.dataFileName, c.dataFile);
        EXPECT_EQ(info.socketCount, c.sockets);
        EXPECT_EQ(info.socketBase, c.socketBase);
        EXPECT_EQ(info.version, c.storedVersion);
        EXPECT_EQ(info.modelCode, c.modelCode);
        EXPECT_EQ(info.numberedModel, c.numbered);
        EXPECT_EQ(info.kv20a, c.kv20a);
        EXPECT_EQ(info.lumen48, c.lumen48);
    }
}

class DataDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture do not meet in one
        // directory even when they run in the same process.
        root = std::filesystem::temp_directory_path() /
               ("vantor-model-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "empty");
        std::filesystem::create_directories(root / "data");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string Dir(const char* name) const { return (root / name).string() + "/"; }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // lookup runs.
    void Touch(const char* dir, const char* name) const { std::ofstream(root / dir / name) << "x"; }

    std::filesystem::path root;
};

TEST_F(DataDirectories, FindsTheFileWhateverTheCaseOfItsName) {
    Touch("data", "nimbo1.Dat");
    // The result carries the spelling found on disk, not the one asked for, because that is the
    // name that can be opened on a case-sensitive file system.
    EXPECT_EQ(FindFileIgnoringCase(Dir("data"), "NIMBO1.DAT"), Dir("data") + "nimbo1.Dat");
    // The whole name has to match, so a shortened one finds nothing.
    EXPECT_EQ(FindFileIgnoringCase(Dir("data"), "NIMBO1.DA"), "");
    EXPECT_EQ(FindFileIgnoringCase(Dir("empty"), "NIMBO1.DAT"), "");
    // A directory that does not exist gives the same empty result as one without the file, and no
    // exception.
    EXPECT_EQ(FindFileIgnoringCase(Dir("missing"), "NIMBO1.DAT"), "");
    // A directory of that name is not a data file.
    std::filesystem::create_directories(root / "data" / "M500.DAT");
    EXPECT_EQ(FindFileIgnoringCase(Dir("data"), "m500.dat"), "");
}

TEST_F(DataDirectories, AnExactMatchWinsOverAnotherCase) {
    // Needs a case-sensitive file system, where these are two files. Directory entries come in no
    // fixed order, so the exact name has to win whichever is listed first.
    Touch("data", "m501.dat");
    Touch("data", "M501.DAT");
    EXPECT_EQ(FindFileIgnoringCase(Dir("data"), "M501.DAT"), Dir("data") + "M501.DAT");
}
}  // namespace
