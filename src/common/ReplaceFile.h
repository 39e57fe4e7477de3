#pragma once

#include <string>

// How a finished file takes the place of a target that a person named (a
// received file over the name typed). The target's name is what the person
// means, not the directory entry: a symbolic link leads to the file that is
// replaced, and the replaced file keeps its owner, group, mode and, where other
// names share it, its identity.
struct CReplacePlan {
    enum class Kind {
        Create,   // nothing there yet: the finished file is moved in
        Rename,   // a regular file of one name: the finished file is renamed over it
        InPlace,  // a regular file with other hard links, or one whose owner a rename
                  // could not keep: its content is rewritten from the finished file
        Refused,  // a directory, device node, FIFO or socket: nothing is written
    };
    Kind kind = Kind::Create;
    std::string path;    // the target, symbolic links followed
    int error = 0;       // why it is refused (errno)
    std::string reason;  // the same as a sentence naming the target
};

// What ReplaceFile would do with target now.
CReplacePlan PlanReplace(const std::string& target);

// Puts the complete file finished (a temporary the caller wrote, anywhere on
// the system) in the place of target by the plan above, and syncs it. 0 on
// success; otherwise the errno, with target unchanged except where an in-place
// rewrite failed part-way, and finished still there.
int ReplaceFile(const std::string& finished, const std::string& target);

// The directory that holds path ("." for a bare name, "/" for one in the root).
std::string DirectoryOf(const std::string& path);

// Makes the entries of directory durable (a file created or renamed in it).
void SyncDirectory(const std::string& directory);
