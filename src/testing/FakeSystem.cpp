#include "testing/FakeSystem.h"

std::string CFakeSystem::CreateTempFile(const std::string& prefix) {
    // Real files: the code under test writes and reads them.
    CPosixSystem real;
    std::string path = real.CreateTempFile(prefix);
    if (!path.empty())
        tempFiles.push_back(path);
    return path;
}
