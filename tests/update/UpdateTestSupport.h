#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"

// A directory of its own for one test, removed with its contents.
class CTestDir {
public:
    CTestDir() {
        std::string pattern = std::string(::testing::TempDir()) + "vantor-update-test-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path = pattern + "/";
    }
    ~CTestDir() {
        if (!path.empty())
            ::nftw(
                path.c_str(),
                [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 8,
                FTW_DEPTH | FTW_PHYS);
    }
    CTestDir(const CTestDir&) = delete;
    CTestDir& operator=(const CTestDir&) = delete;

    std::string Make(const std::string& name) const {
        const std::string sub = path + name + "/";
        ::mkdir(sub.c_str(), 0755);
        return sub;
    }

    std::string path;  // ends in '/'
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Every name below directory (recursively, relative to it), links not followed.
inline std::set<std::string> ListTree(const std::string& directory,
                                      const std::string& prefix = "") {
    std::set<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.insert(prefix + name);
        struct stat info {};
        if (::lstat((directory + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            for (const std::string& inner : ListTree(directory + name + "/", prefix + name + "/"))
                names.insert(inner);
        }
    }
    ::closedir(dir);
    return names;
}

// Runs a shell command line; true when it exited 0.
inline bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A zip made by the zip program from files in directory.
inline bool Zip(const std::string& directory, const std::string& archive, const std::string& names,
                const std::string& options = "") {
    return Shell("cd '" + directory + "' && zip -q -X " + options + " '" + archive + "' " + names);
}

// An entry of a crafted archive: a regular file, or a symbolic link when
// linkTarget is set.
struct CraftedEntry {
    std::string name;
    std::string content;
    std::string linkTarget;
};

// A zip archive with entries a zip program would not write, through libarchive's
// own writer.
inline bool CraftZip(const std::string& archivePath, const std::vector<CraftedEntry>& entries) {
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    if (archive_write_open_filename(writer, archivePath.c_str()) != ARCHIVE_OK) {
        archive_write_free(writer);
        return false;
    }
    for (const CraftedEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        if (!e.linkTarget.empty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.linkTarget.c_str());
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_entry_set_perm(entry, 0644);
        archive_write_header(writer, entry);
        if (!e.content.empty())
            archive_write_data(writer, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return true;
}
