// Any bytes as a distribution archive or a compressed data file: extraction and
// expansion fail or succeed, never crash, and write nothing anywhere but into
// the destination directory, as plain files named by the entries' base names.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "update/UpdateFiles.h"

namespace {

std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

bool IsPlainFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CPrivateTempDir root;
    if (root.Path().empty())
        std::abort();
    const std::string archive = root.Path() + "input.exe";
    const std::string out = root.Path() + "out/";
    ::mkdir(out.c_str(), 0700);
    if (std::FILE* file = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }

    std::vector<std::string> extracted;
    const int code = ExtractMatching(archive, out, "*", &extracted);
    if (code < 0 || UnzipErrorText(code).rfind("Unzip Error - ", 0) != 0)
        std::abort();
    for (const std::string& path : extracted) {
        if (path.rfind(out, 0) != 0 || path.find('/', out.size()) != std::string::npos)
            std::abort();
    }
    std::string error;
    const bool expanded = ExpandFile(archive, out + "expanded", error);

    // Only the input and the destination in the root. In the destination only
    // plain files, each one an extracted entry or the expanded copy: an entry
    // may well be named like a temporary file, so what was written is told
    // apart from what was left over by the lists, not by the names.
    std::set<std::string> written;
    for (const std::string& path : extracted)
        written.insert(path.substr(out.size()));
    if (expanded)
        written.insert("expanded");
    for (const std::string& name : Names(root.Path())) {
        if (name != "input.exe" && name != "out")
            std::abort();
    }
    for (const std::string& name : Names(out)) {
        if (!IsPlainFile(out + name) || written.count(name) == 0)
            std::abort();
        ::unlink((out + name).c_str());
    }
    return 0;
}
