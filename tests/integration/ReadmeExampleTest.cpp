#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FileText.h"

namespace {

// The README's simulator example, run as a new user would from the repository
// root: the two executables, the device the simulator prints, the demo data.
TEST(ReadmeExample, TheSimulatorAndTheBatchRunnerWorkAsWrittenFromTheRepositoryRoot) {
    const std::string readme = FileText(VANTOR_SOURCE_DIR "/README.md");
    const size_t start = readme.find("    device=$(mktemp)\n    build/normal/sim/vantor-sim");
    ASSERT_NE(start, std::string::npos);
    const size_t end = readme.find("    kill %1\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string script;
    std::istringstream lines(readme.substr(start, end + 12 - start));
    for (std::string line; std::getline(lines, line);)
        script += line.substr(4) + "\n";

    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vantor-readme-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "config");
    // The same build tree as this test; mktemp makes the device file in the
    // run's own directory.
    // The replacement may hold the text replaced: the search goes on after it.
    auto replaceAll = [&script](const std::string& from, const std::string& to) {
        for (size_t at = 0; (at = script.find(from, at)) != std::string::npos; at += to.size())
            script.replace(at, from.size(), to);
    };
    replaceAll("build/normal/", VANTOR_BINARY_DIR "/");
    std::ofstream(root / "example.sh") << script;

    const std::string command = "cd '" VANTOR_SOURCE_DIR "' && TMPDIR='" + root.string() +
                                "' XDG_CONFIG_HOME='" + (root / "config").string() + "' bash '" +
                                (root / "example.sh").string() + "' </dev/null >'" +
                                (root / "out").string() + "' 2>'" + (root / "err").string() + "'";
    const int status = std::system(command.c_str());
    const std::string err = FileText(root / "err");
    // The script's status is the last kill's: the simulator was still serving.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script << err;
    EXPECT_NE(err.find("vantor-batch: M500 (version 2.30"), std::string::npos) << err;
    EXPECT_EQ(FileText(root / "out"), "27512-XX  Selected\n");
    std::filesystem::remove_all(root);
}

}  // namespace
