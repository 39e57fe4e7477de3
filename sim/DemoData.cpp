/*
 * Finds the demo data folder from the running program's own path, once per process, and returns it
 * with a trailing slash.
 */
#include "sim/DemoData.h"

#include <filesystem>
#include <system_error>

#ifndef VANTOR_BIN_TO_SHARE
#define VANTOR_BIN_TO_SHARE "../share/vantor"
#endif

namespace sim {

std::string DemoDataDirectory() {
    static const std::string directory = [] {
        std::error_code error;
        // If the link cannot be read, the search starts from the current directory.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        const std::filesystem::path bin = error ? std::filesystem::path(".") : self.parent_path();
        std::filesystem::path share = bin / VANTOR_BIN_TO_SHARE;
        // Build-tree programs sit one folder deeper (src/cli, tests/sim) than bin/.
        if (!std::filesystem::is_directory(share, error) &&
            std::filesystem::is_directory(bin.parent_path() / VANTOR_BIN_TO_SHARE, error))
            share = bin.parent_path() / VANTOR_BIN_TO_SHARE;
        // When neither candidate exists the first is still returned, so a result does not prove
        // the folder is there.
        return (share / "demo").lexically_normal().string() + "/";
    }();
    return directory;
}

}  // namespace sim
