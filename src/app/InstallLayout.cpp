/*
 * Finds the shared directory from the running program's own location and derives the demo and data
 * directories from it. SharedDirectory works it out once, on first use, and SharedDirectoryFor
 * holds the search rule.
 */
#include "app/InstallLayout.h"

#include <filesystem>
#include <system_error>

#ifndef VANTOR_BIN_TO_SHARE
#define VANTOR_BIN_TO_SHARE "../share/vantor"
#endif

namespace {

std::string WithSlash(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

const std::string& SharedDirectory() {
    // The program cannot move while it runs.
    static const std::string directory = [] {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        // When the link cannot be read, the search starts from the working directory instead.
        const std::string programDirectory = error ? "." : self.parent_path().string();
        return SharedDirectoryFor(programDirectory, VANTOR_BIN_TO_SHARE);
    }();
    return directory;
}

}  // namespace

std::string SharedDirectoryFor(const std::string& programDirectory,
                               const std::string& shareFromBin) {
    const std::filesystem::path bin(programDirectory);
    const std::filesystem::path installed = bin / shareFromBin;
    std::error_code error;
    // /opt/x/bin with ../share/vantor gives /opt/x/share/vantor/. For a program in /b/src/cli that
    // test looks in /b/src/share/vantor, and the next one, from /b/src, finds /b/share/vantor/.
    if (std::filesystem::is_directory(installed, error))
        return WithSlash(installed);
    // Build-tree programs sit one folder deeper (src/cli, tests/app) than bin/.
    const std::filesystem::path buildTree = bin.parent_path() / shareFromBin;
    if (std::filesystem::is_directory(buildTree, error))
        return WithSlash(buildTree);
    return WithSlash(installed);
}

std::string DemoDataDirectory() {
    return SharedDirectory() + "demo/";
}

std::string InstalledDataDirectory() {
    return SharedDirectory() + "data/";
}
