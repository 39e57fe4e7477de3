// A finished file put in the place of a target the person named: through
// symbolic links, into hard-linked files, never over a device, FIFO or
// directory, with the old file's mode kept.
#include "common/ReplaceFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Dir {
    Dir() {
        char name[] = "/tmp/vantor-replace-XXXXXX";
        if (::mkdtemp(name))
            path = std::string(name) + "/";
    }
    ~Dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct stat Lstat(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// The upload, finished beside the name typed, as the receive leaves it.
std::string Finished(const Dir& dir, const std::string& content) {
    const std::string path = dir.path + ".upload.tmp";
    Write(path, content);
    ::chmod(path.c_str(), 0600);
    return path;
}

TEST(ReplaceFile, FollowsSymbolicLinksToTheFileTheyNameAndReplacesThat) {
    Dir dir;
    ::mkdir((dir.path + "real").c_str(), 0755);
    Write(dir.path + "real/out.hex", "old");
    ::chmod((dir.path + "real/out.hex").c_str(), 0640);
    // A relative link to an absolute one: both are followed.
    ASSERT_EQ(::symlink((dir.path + "real/out.hex").c_str(), (dir.path + "abs").c_str()), 0);
    ASSERT_EQ(::symlink("abs", (dir.path + "out.hex").c_str()), 0);

    const CReplacePlan plan = PlanReplace(dir.path + "out.hex");
    EXPECT_EQ(plan.kind, CReplacePlan::Kind::Rename);
    EXPECT_EQ(plan.path, dir.path + "real/out.hex");
    EXPECT_EQ(ReplaceFile(Finished(dir, "new"), dir.path + "out.hex"), 0);
    EXPECT_TRUE(S_ISLNK(Lstat(dir.path + "out.hex").st_mode));
    EXPECT_TRUE(S_ISLNK(Lstat(dir.path + "abs").st_mode));
    EXPECT_EQ(Read(dir.path + "real/out.hex"), "new");
    EXPECT_EQ(Lstat(dir.path + "real/out.hex").st_mode & 07777, 0640u);
    EXPECT_EQ(Lstat(dir.path + "real/out.hex").st_uid, ::geteuid());
    EXPECT_FALSE(S_ISREG(Lstat(dir.path + ".upload.tmp").st_mode));

    // A dangling link names the file to create.
    ASSERT_EQ(::symlink("real/new.hex", (dir.path + "dangling").c_str()), 0);
    EXPECT_EQ(PlanReplace(dir.path + "dangling").kind, CReplacePlan::Kind::Create);
    EXPECT_EQ(ReplaceFile(Finished(dir, "fresh"), dir.path + "dangling"), 0);
    EXPECT_EQ(Read(dir.path + "real/new.hex"), "fresh");
    EXPECT_TRUE(S_ISLNK(Lstat(dir.path + "dangling").st_mode));

    // A loop of links is no file.
    ASSERT_EQ(::symlink("loop", (dir.path + "loop").c_str()), 0);
    const CReplacePlan loop = PlanReplace(dir.path + "loop");
    EXPECT_EQ(loop.kind, CReplacePlan::Kind::Refused);
    EXPECT_EQ(loop.error, ELOOP);
}

TEST(ReplaceFile, AHardLinkedFileIsRewrittenSoThatEveryNameSeesTheNewContent) {
    Dir dir;
    Write(dir.path + "a.bin", "old old old");
    ::chmod((dir.path + "a.bin").c_str(), 0604);
    ASSERT_EQ(::link((dir.path + "a.bin").c_str(), (dir.path + "b.bin").c_str()), 0);
    const ino_t inode = Lstat(dir.path + "a.bin").st_ino;

    EXPECT_EQ(PlanReplace(dir.path + "a.bin").kind, CReplacePlan::Kind::InPlace);
    EXPECT_EQ(ReplaceFile(Finished(dir, "new"), dir.path + "a.bin"), 0);
    EXPECT_EQ(Read(dir.path + "a.bin"), "new");
    EXPECT_EQ(Read(dir.path + "b.bin"), "new");
    EXPECT_EQ(Lstat(dir.path + "a.bin").st_ino, inode);
    EXPECT_EQ(Lstat(dir.path + "a.bin").st_nlink, 2u);
    EXPECT_EQ(Lstat(dir.path + "a.bin").st_mode & 07777, 0604u);
    EXPECT_FALSE(S_ISREG(Lstat(dir.path + ".upload.tmp").st_mode));
}

TEST(ReplaceFile, ANewNameTakesTheFinishedFileAsItIs) {
    Dir dir;
    EXPECT_EQ(PlanReplace(dir.path + "new.hex").kind, CReplacePlan::Kind::Create);
    EXPECT_EQ(ReplaceFile(Finished(dir, "data"), dir.path + "new.hex"), 0);
    EXPECT_EQ(Read(dir.path + "new.hex"), "data");
    EXPECT_EQ(Lstat(dir.path + "new.hex").st_mode & 07777, 0600u);
}

// A device node, a FIFO or a directory is no file to receive into: refused with
// a reason naming what it is, and the finished file is left where it was.
TEST(ReplaceFile, RefusesDevicesFifosAndDirectoriesAndTouchesNothing) {
    Dir dir;
    ASSERT_EQ(::mkfifo((dir.path + "fifo").c_str(), 0644), 0);
    ::mkdir((dir.path + "sub").c_str(), 0755);
    ASSERT_EQ(::symlink("/dev/null", (dir.path + "to-null").c_str()), 0);
    const struct {
        std::string target;
        int error;
        const char* kind;
    } cases[] = {
        {"/dev/null", EINVAL, "'/dev/null' is a device, not a regular file"},
        {dir.path + "to-null", EINVAL, "'/dev/null' is a device, not a regular file"},
        {dir.path + "fifo", EINVAL, "fifo' is a FIFO, not a regular file"},
        {dir.path + "sub", EISDIR, "sub' is a directory, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const CReplacePlan plan = PlanReplace(c.target);
        EXPECT_EQ(plan.kind, CReplacePlan::Kind::Refused);
        EXPECT_NE(plan.reason.find(c.kind), std::string::npos) << plan.reason;
        const std::string finished = Finished(dir, "data");
        EXPECT_EQ(ReplaceFile(finished, c.target), c.error);
        EXPECT_EQ(Read(finished), "data");
    }
    EXPECT_TRUE(S_ISFIFO(Lstat(dir.path + "fifo").st_mode));
    EXPECT_TRUE(S_ISCHR(Lstat("/dev/null").st_mode));
    EXPECT_TRUE(S_ISLNK(Lstat(dir.path + "to-null").st_mode));
}

// A link to a file on another file system: the new content is copied beside
// the target there and renamed over it, never written into it half-way.
TEST(ReplaceFile, ALinkToAnotherFileSystemIsReplacedThere) {
    Dir dir;
    char other[] = "/dev/shm/vantor-replace-XXXXXX";
    if (!::mkdtemp(other) || Lstat(other).st_dev == Lstat(dir.path).st_dev) {
        ::rmdir(other);
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    const std::string target = std::string(other) + "/out.hex";
    Write(target, "old");
    ::chmod(target.c_str(), 0644);
    ASSERT_EQ(::symlink(target.c_str(), (dir.path + "out.hex").c_str()), 0);
    EXPECT_EQ(ReplaceFile(Finished(dir, "new"), dir.path + "out.hex"), 0);
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Lstat(target).st_mode & 07777, 0644u);
    EXPECT_FALSE(S_ISREG(Lstat(dir.path + ".upload.tmp").st_mode));
    std::error_code ignored;
    std::filesystem::remove_all(other, ignored);
}

}  // namespace
