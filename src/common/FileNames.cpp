/*
 * Looks a file up by name when its case on disk may differ, and words a file's type for messages.
 * The exact spelling is tried first and the directory is read only when that fails. Both routes
 * apply the same regular-file test, so a directory or FIFO of a matching name is passed over.
 */
#include "common/FileNames.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool IsRegularFile(const std::string& path, LinkRule links) {
    struct stat info {};
    // lstat describes a link itself, so under Refuse a link fails S_ISREG even when it leads to a
    // regular file.
    const int result =
        links == LinkRule::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    return result == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string FindFileIgnoringCase(const std::string& directory, const std::string& name,
                                 LinkRule links) {
    if (name.empty())
        return {};
    // The two are joined as they stand: directory must end in a slash, or be empty for the current
    // one.
    if (IsRegularFile(directory + name, links))
        return directory + name;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(name.c_str(), entry->d_name) == 0 &&
            IsRegularFile(directory + entry->d_name, links)) {
            found = directory + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

const char* FileKindName(unsigned mode) {
    if (S_ISREG(mode))
        return "a regular file";
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    return "a socket";
}
