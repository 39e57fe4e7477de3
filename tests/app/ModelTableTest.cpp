/*
 * Checks that a programmer's version text yields the right model name, data file and capabilities,
 * and that a data file is found whatever the case of its name. The identification test walks one
 * table of inputs and expected results, starting each time from deliberately wrong capabilities so
 * that a field left unset shows up. The file tests work in a temporary directory that their
 * fixture makes and removes around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ModelTable.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// One version text as IdentifyModel receives it, followed by what its return value and the
// programmer information must hold afterwards.
struct ModelCase {
    const char* version;
    bool supported;
    const char* modelName;
    const char* dataFile;
    // A supported "055-2.1" keeps only "2.1", the part after the dash. The unsupported "120-1.0"
    // is kept whole, and so is "20A V3.1", which has no dash.
    const char* storedVersion;
    // In each row this is the first three characters of the version text, supported or not: "NONE"
    // gives "NON" and "55x-1.0" gives "55x", although that one is matched as model 55.
    const char* modelCode;
    // Members left out of a row's initialiser take the struct's own defaults, so {} means a model
    // with no special capabilities. Changing a default in the struct therefore changes what these
    // rows expect.
    CModelCapabilities capabilities;
};

using F = BitModeFamily;

// Every row of the table, and the texts that must not match one.
const ModelCase kModelCases[] = {
    {"055-2.1",
     true,
     "NIMBO",
     "NIMBO1.DAT",
     "2.1",
     "055",
     {.socketCount = 4,
      .socketBase = 1,
      .bitModeFamily = F::GangSet,
      .updatable = true,
      .vectorTestRefusedAsCommError = true}},
    {"101-1.0", true, "VESPERA", "VESPERA.DAT", "1.0", "101", {.updatable = true}},
    {"102-3.3", true, "LUMEN32", "LUMEN32.DAT", "3.3", "102", {.updatable = true}},
    {"119-4.0",
     true,
     "LUMEN48",
     "LUMEN48.DAT",
     "4.0",
     "119",
     {.updatable = true, .answersLocalModeOnParallel = true}},
    {"122-1.2",
     true,
     "M503",
     "M503.DAT",
     "1.2",
     "122",
     {.socketCount = 8, .bitModeFamily = F::EightLane, .updatable = true}},
    {"127-1.2",
     true,
     "M201",
     "M201.DAT",
     "1.2",
     "127",
     {.updatable = true, .updateOrder = UpdateOrder::CommandFirst}},
    {"136-7.1",
     true,
     "M501",
     "M501.DAT",
     "7.1",
     "136",
     {.socketCount = 8, .bitModeFamily = F::FourLane, .updatable = true}},
    {"141-7.1",
     true,
     "M500",
     "M500.DAT",
     "7.1",
     "141",
     {.socketCount = 4, .bitModeFamily = F::FourLane, .updatable = true}},
    {"147-2.0",
     true,
     "M502",
     "M502.DAT",
     "2.0",
     "147",
     {.socketCount = 8, .bitModeFamily = F::EightLane, .updatable = true}},
    {"20A V3.1",
     true,
     "KV20A",
     "KV20A.DAT",
     "20A V3.1",
     "20A",
     {.pldOnly = true,
      .returnsToLocalMode = false,
      .pausesAfterDownloadCommand = true,
      .hasShortUploadTrailer = true}},
    {"120-1.0", false, "None", "", "120-1.0", "120", {}},
    {"NONE", false, "None", "", "NONE", "NON", {}},
    // "20a" is not the KV20A's code, and a leading number 20 is not a table row.
    {"20a V3.1", false, "None", "", "20a V3.1", "20a", {}},
    // Only the leading digits count: "55x" is model 55.
    {"55x-1.0",
     true,
     "NIMBO",
     "NIMBO1.DAT",
     "1.0",
     "55x",
     {.socketCount = 4,
      .socketBase = 1,
      .bitModeFamily = F::GangSet,
      .updatable = true,
      .vectorTestRefusedAsCommError = true}},
};

// Compares member by member so that a failure names the capability that differs. A member added to
// the struct goes unchecked until it gets a line here.
void ExpectCapabilities(const CModelCapabilities& actual, const CModelCapabilities& expected) {
    EXPECT_EQ(actual.socketCount, expected.socketCount);
    EXPECT_EQ(actual.socketBase, expected.socketBase);
    EXPECT_EQ(actual.bitModeFamily, expected.bitModeFamily);
    EXPECT_EQ(actual.updatable, expected.updatable);
    EXPECT_EQ(actual.updateOrder, expected.updateOrder);
    EXPECT_EQ(actual.pldOnly, expected.pldOnly);
    EXPECT_EQ(actual.vectorTestRefusedAsCommError, expected.vectorTestRefusedAsCommError);
    EXPECT_EQ(actual.returnsToLocalMode, expected.returnsToLocalMode);
    EXPECT_EQ(actual.pausesAfterDownloadCommand, expected.pausesAfterDownloadCommand);
    EXPECT_EQ(actual.hasShortUploadTrailer, expected.hasShortUploadTrailer);
    EXPECT_EQ(actual.answersLocalModeOnParallel, expected.answersLocalModeOnParallel);
}

TEST(IdentifyModel, EveryRowAndTheUnsupported) {
    // A previous identification must not leak into the next one: every field of
    // this one differs from an unsupported model's.
    CModelCapabilities stale{.socketCount = 8,
                             .socketBase = 1,
                             .bitModeFamily = F::EightLane,
                             .updatable = true,
                             .updateOrder = UpdateOrder::CommandFirst,
                             .pldOnly = true,
                             .vectorTestRefusedAsCommError = true,
                             .returnsToLocalMode = false,
                             .pausesAfterDownloadCommand = true,
                             .hasShortUploadTrailer = true,
                             .answersLocalModeOnParallel = true};
    for (const ModelCase& c : kModelCases) {
        // Adds the version text to failures in this pass, including those reported from inside
        // ExpectCapabilities, whose own lines do not tell the row.
        SCOPED_TRACE(c.version);
        CProgrammerInfo info;
        // Overwrites only the capabilities part of the object through its base class; the names
        // and version stay as constructed.
        static_cast<CModelCapabilities&>(info) = stale;
        // An unsupported text does not leave the object untouched: "120-1.0" returns false, yet
        // sets the name to "None", empties the file name and puts the capabilities back to their
        // defaults.
        EXPECT_EQ(IdentifyModel(c.version, info), c.supported);
        EXPECT_EQ(info.modelName, c.modelName);
        EXPECT_EQ(info.dataFileName, c.dataFile);
        EXPECT_EQ(info.version, c.storedVersion);
        EXPECT_EQ(info.modelCode, c.modelCode);
        ExpectCapabilities(info, c.capabilities);
    }
}

// Gives each test its own directory with an empty and a data subdirectory; "missing" is left
// unmade on purpose for the test that asks for it.
class DataDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture do not collide even when
        // they run side by side.
        root = std::filesystem::temp_directory_path() /
               ("vantor-model-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "empty");
        std::filesystem::create_directories(root / "data");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string Dir(const char* name) const { return (root / name).string() + "/"; }
    // The directory must already exist, as a file stream does not create one. The content is of no
    // interest, since the lookup goes by name.
    void Touch(const char* dir, const char* name) const { std::ofstream(root / dir / name) << "x"; }

    std::filesystem::path root;
};

TEST_F(DataDirectories, FindsTheFileWhateverTheCaseOfItsName) {
    Touch("data", "nimbo1.Dat");
    EXPECT_EQ(FindFileIgnoringCase(Dir("data"), "NIMBO1.DAT"), Dir("data") + "nimbo1.Dat");
    // A name that is merely the beginning of an existing one is no match.
    EXPECT_EQ(FindFileIgnoringCase(Dir("data"), "NIMBO1.DA"), "");
    EXPECT_EQ(FindFileIgnoringCase(Dir("empty"), "NIMBO1.DAT"), "");
    // A directory that does not exist gives the same empty result as one without the file.
    EXPECT_EQ(FindFileIgnoringCase(Dir("missing"), "NIMBO1.DAT"), "");
    // A directory of that name is not a data file.
    std::filesystem::create_directories(root / "data" / "M500.DAT");
    // The names match apart from case, so it is the kind of the entry that rules it out.
    EXPECT_EQ(FindFileIgnoringCase(Dir("data"), "m500.dat"), "");
}

TEST_F(DataDirectories, AnExactMatchWinsOverAnotherCase) {
    // Both files can exist only where the file system tells letter case apart; elsewhere the
    // second call would reopen the first file. Directory order is not defined, so the exact name
    // has to win whichever entry is met first.
    Touch("data", "m501.dat");
    Touch("data", "M501.DAT");
    EXPECT_EQ(FindFileIgnoringCase(Dir("data"), "M501.DAT"), Dir("data") + "M501.DAT");
}
}  // namespace
