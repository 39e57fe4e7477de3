#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "ProcessRunner.h"
#include "platform/QtSettingsStore.h"

namespace fs = std::filesystem;

namespace {

// vantor-batch against the simulated M500, with a settings file of the test's
// own making and a data file whose names are single-byte text.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vantor-sf-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        settings = root / "config" / "Tolm International Ltd." / "Vantor 95.ini";
        fs::create_directories(settings.parent_path());
        fs::create_directories(root / "data");
        std::ofstream(root / "data" / "M500.DAT", std::ios::binary)
            << "#INTEL\n27512-XX& 06E0E5;\n.\n#M\xDCLLER\nM\xB5P-12& 06E1E5;\n.\n";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(settings, fs::perms::owner_all, ignored);
        fs::remove_all(root);
    }

    // The exit status, with standard error in err.
    int Run(std::string& err) {
        ProcessSpec launch;
        launch.program = program;
        launch.args = {"--simulate", "M500", "--data-dir", (root / "data").string()};
        launch.env = {{"XDG_CONFIG_HOME", (root / "config").string()}};
        launch.errPath = (root / "err").string();
        const ProcessResult run = RunProcess(launch);
        err = run.err;
        return run.status;
    }

    fs::path root;
    fs::path settings;
    std::string program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
};

// A selection saved by the earlier version, bytes above 0x7F as they are: the
// next run finds the device again and keeps it, byte for byte.
TEST_F(SettingsFile, ASavedNameWithBytesAbove7FIsRestoredAndKept) {
    std::ofstream(settings, std::ios::binary)
        << "[Part]\nDevice=M\xB5P-12\nManufacturer=M\xDCLLER\n";
    std::string err;
    EXPECT_EQ(Run(err), 0) << err;
    EXPECT_EQ(err.find("not found"), std::string::npos) << err;
    auto store = CQtSettingsStore::OpenFile(settings.string());
    EXPECT_EQ(store->GetString("Part", "Device", ""), "M\xB5P-12");
    EXPECT_EQ(store->GetString("Part", "Manufacturer", ""), "M\xDCLLER");
}

// A locked station keeps its settings read-only: the run says so once and is
// otherwise as good as any.
TEST_F(SettingsFile, AReadOnlyFileIsToldOnceAndTheRunStillSucceeds) {
    const std::string before = "[Part]\nDevice=27512-XX\nManufacturer=INTEL\n";
    std::ofstream(settings) << before;
    fs::permissions(settings, fs::perms::owner_read | fs::perms::group_read);
    std::string err;
    EXPECT_EQ(Run(err), 0) << err;
    const std::string told = "it is read-only.";
    ASSERT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(err.find(told, err.find(told) + 1), std::string::npos) << err;
    EXPECT_EQ(FileText(settings), before);
}

}  // namespace
