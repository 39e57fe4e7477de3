// The serial upload against a programmer played on a pseudo-terminal, and the
// file it writes into.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "common/System.h"
#include "link/PtyPair.h"
#include "link/ReceiveFile.h"
#include "link/SerialLink.h"
#include "testing/ScriptedUserInterface.h"
#include "testing/SerialTestLink.h"
#include "transfer/TransferCommands.h"

namespace {

// A file that is not there reads as "", the same as an empty one.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // The unnamed stream is gone at the end of this statement, so the bytes are in the file when
    // the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/vantor-receive-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        // The overload with an error code does not throw for a failed removal, which in a
        // destructor would end the process.
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // The names in the directory, sorted.
    std::string Listing() const {
        std::string out;
        // With -A names that start with a dot are listed too, so no leftover file can hide.
        FILE* pipe = ::popen(("ls -A '" + m_path + "'").c_str(), "r");
        char line[256];
        while (pipe && std::fgets(line, sizeof line, pipe))
            out += line;
        if (pipe)
            ::pclose(pipe);
        return out;
    }

private:
    std::string m_path;
};

// The seven bytes that close an upload: CR LF, status 00, CR LF and the prompt.
const std::string kTrailer = "\r\n00\r\n>";

std::string BinaryWithTrailerInside() {
    std::string image;
    for (int i = 0; i < 3000; ++i)
        image += static_cast<char>(i * 7);
    // Seven bytes are exchanged for seven, so the image stays 3000 long. The sequence fills 1000
    // to 1006, and data go on at 1007.
    image.replace(1000, kTrailer.size(), kTrailer);
    return image;
}

class ReceiveToFileTest : public ::testing::Test {
protected:
    ReceiveToFileTest() : link(system, 0, pty.SlavePath()) {}

    // The programmer's side: answers "O\r" with pieces, pauseMs apart.
    StatusCode Upload(const std::vector<std::string>& pieces, const CReceiveRequest& request,
                      const std::string& path, int pauseMs = 0) {
        CReceiveFile file;
        EXPECT_EQ(file.Open(path), 0);
        // ReceiveToFile blocks this thread until the upload ends, so the answers have to come from
        // another one.
        std::thread programmer([&] {
            // Nothing is sent before the command arrives or 2000 ms pass. The test may read
            // command only after the join.
            command = pty.Received(2000);
            for (const std::string& piece : pieces) {
                pty.Send(piece);
                if (pauseMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
        });
        const StatusCode status = link.ReceiveToFile(&ui, file, request);
        // The thread uses pieces and pauseMs of this call by reference, so it has to end before
        // the call does.
        programmer.join();
        // The file object ends with this call, so what the tests look at is copied out.
        failureLine = file.FailureLine();
        partialPath = file.PartialPath();
        bytes = file.Bytes();
        return status;
    }

    // The link opens the slave side of this pair and is given the system, so both have to be
    // declared before it.
    PtyPair pty;
    CPosixSystem system;
    CSerialTestLink link;
    CScriptedUserInterface ui;
    TempDir dir;
    std::string command;
    std::string failureLine;
    std::string partialPath;
    uint64_t bytes = 0;
};

TEST_F(ReceiveToFileTest, TrailerEndsTheUploadAndNeverReachesTheFile) {
    const std::string image = BinaryWithTrailerInside();
    // The two binary rows tell the sequence in the image from the real end in different ways. With
    // 3000 bytes expected, it comes at 1000 and is too early. With no count, the first piece ends
    // exactly behind it and the rest follows 50 ms later, so the link has to wait longer than that
    // before it takes a trailer as the end.
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        bool shortTrailer;
        bool binary;
        uint64_t expected;
        std::string file;
    } cases[] = {
        {"text", {":00000001FF\r\n" + kTrailer}, false, false, 0, ":00000001FF\r\n"},
        {"split in the trailer",
         {"S9030000FC\r\n\r\n0", "0\r\n>"},
         false,
         false,
         0,
         "S9030000FC\r\n"},
        {"empty upload", {kTrailer}, false, false, 0, ""},
        {"KV20A", {"S9030000FC\r\n>"}, true, false, 0, "S9030000FC\r\n"},
        // Plain binary of a known range: the sequence inside the image is data.
        {"counted binary", {image + kTrailer}, false, true, image.size(), image},
        // Binary of unknown length: data follow the sequence at once.
        {"binary", {image.substr(0, 1007), image.substr(1007) + kTrailer}, false, true, 0, image},
    };
    for (const auto& c : cases) {
        CReceiveRequest request;
        request.shortTrailer = c.shortTrailer;
        request.binary = c.binary;
        request.expectedBytes = c.expected;
        // All cases use one path, so each upload after the first also replaces a finished file.
        const std::string path = dir / "out.bin";
        ASSERT_EQ(Upload(c.pieces, request, path, 50), kSuccess) << c.name << ": " << failureLine;
        EXPECT_EQ(command, "O\r") << c.name;
        EXPECT_TRUE(ReadAll(path) == c.file) << c.name;
        EXPECT_EQ(bytes, c.file.size()) << c.name;
        EXPECT_EQ(link.m_awaitingResponse, 0) << c.name;
    }
    // No partial file is left beside the result after a good upload.
    EXPECT_EQ(dir.Listing(), "out.bin\n");
}

TEST_F(ReceiveToFileTest, ProgressCountsWholeKilobytes) {
    CReceiveRequest request;
    request.progress = &ui;
    // 2500 bytes pass 1024 and 2048, which gives steps 1 and 2; the 452 left over make no third.
    ASSERT_EQ(Upload({std::string(2500, 'A') + kTrailer}, request, dir / "p.hex"), kSuccess);
    EXPECT_EQ(ui.progress, (std::vector<int>{1, 2}));
}

TEST_F(ReceiveToFileTest, FailureStatusIsReportedAndTheOldFileSurvives) {
    const std::string path = dir / "keep.hex";
    WriteAll(path, "the old file");
    // The status is 0B, not 00: the trailer is cut off as in a good upload, but the data stay in
    // the partial file and never take the old file's place.
    ASSERT_EQ(Upload({":1000000000\r\n\r\n0B\r\n>"}, CReceiveRequest{}, path), 9070);
    EXPECT_NE(failureLine.find("File Download Error"), std::string::npos) << failureLine;
    EXPECT_EQ(ReadAll(path), "the old file");
    EXPECT_EQ(partialPath, path + ".partial");
    EXPECT_EQ(ReadAll(partialPath), ":1000000000\r\n");
    EXPECT_EQ(link.m_awaitingResponse, 0);
}

TEST_F(ReceiveToFileTest, HangUpMidUploadKeepsTheOldFile) {
    const std::string path = dir / "keep.bin";
    WriteAll(path, "old");
    CReceiveFile file;
    ASSERT_EQ(file.Open(path), 0);
    std::thread programmer([&] {
        pty.Received(2000);
        pty.Send(std::string(3000, 'x'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Closing the master side is how a pulled cable looks to the link.
        pty.CloseMaster();
    });
    const uint32_t start = system.GetTickCount();
    EXPECT_EQ(link.ReceiveToFile(&ui, file, CReceiveRequest{}), kCommError);
    programmer.join();
    // A line that is gone ends the wait at once, not after the silence limit.
    EXPECT_LT(system.GetTickCount() - start, 5000u);
    EXPECT_EQ(file.FailureLine(), "Error: File Transfer Communications Error");
    EXPECT_EQ(ReadAll(path), "old");
    // The trailer has seven bytes, so the last six received could always be its beginning. They
    // are held back, and when the line goes they are not written.
    EXPECT_EQ(ReadAll(file.PartialPath()).size(), 3000u - 6);
}

// Past the limit the system sends SIGXFSZ, which ends a process by default. With the signal
// ignored, write() fails with EFBIG instead, and that is the error the file has to report.
TEST(ReceiveFile, WriteFailureIsCaughtAndNothingIsReplaced) {
    TempDir dir;
    const std::string path = dir / "big.bin";
    WriteAll(path, "previous contents");
    // A file size limit, as a nearly full disk would give: write() then fails.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // one again.
    rlimit small = old;
    // The limit is reached after 25 chunks of 4096 bytes, well before the 64 the loop would write.
    small.rlim_cur = 100 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    CReceiveFile file;
    ASSERT_EQ(file.Open(path), 0);
    const std::string chunk(4096, 'z');
    bool ok = true;
    for (int i = 0; i < 64 && ok; ++i)
        ok = file.Write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    // The failure may show in a Write or only in the Commit; either one counts.
    const bool committed = ok && file.Commit();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The checks wait until the old limit is back, because it holds for the whole process,
    // including test output that goes to a file.
    EXPECT_FALSE(committed);
    EXPECT_EQ(file.WriteError(), EFBIG);
    file.Abandon();
    EXPECT_EQ(ReadAll(path), "previous contents");
}

TEST(ReceiveFile, OpenRefusesWhatCannotBeWrittenWithItsErrno) {
    TempDir dir;
    CReceiveFile file;
    EXPECT_EQ(file.Open(dir / "missing/dir/out.hex"), ENOENT);
    // The joined path ends in a slash and names no file.
    EXPECT_EQ(file.Open(dir / ""), ENOENT);
    const std::string readOnly = dir / "ro.hex";
    WriteAll(readOnly, "x");
    ::chmod(readOnly.c_str(), 0444);
    // Root may write to a read-only file, so the refusal can be tested only as another user.
    if (::geteuid() != 0) {
        EXPECT_EQ(file.Open(readOnly), EACCES);
    }
    // Case is kept: two names that differ only in case are two files.
    CReceiveFile upper;
    ASSERT_EQ(upper.Open(dir / "Out.HEX"), 0);
    ASSERT_TRUE(upper.Write(reinterpret_cast<const uint8_t*>("A"), 1));
    ASSERT_TRUE(upper.Commit());
    EXPECT_EQ(ReadAll(dir / "Out.HEX"), "A");
    // Empty because there is no such file: the name was not changed to lower case.
    EXPECT_EQ(ReadAll(dir / "out.hex"), "");
}

TEST(TransferCommands, FileOpenMessagesFollowTheCause) {
    // Errors with the same cause for the person share a text. One without a text of its own, like
    // EISDIR, is shown with its number.
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {ENOENT, "File /d/f.hex could not be found."},
        {EMFILE, "Error, too many open files."},
        {ENFILE, "Error, too many open files."},
        {EACCES, "Access to file /d/f.hex denied."},
        {EPERM, "Access to file /d/f.hex denied."},
        {EROFS, "Access to file /d/f.hex denied."},
        {EBUSY, "Share violation, load SHARE.EXE."},
        {ETXTBSY, "Share violation, load SHARE.EXE."},
        {EISDIR, "File /d/f.hex could not be opened\nError 21."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTransferCommands::FileOpenMessage(c.error, "/d/f.hex"), c.text);
}

}  // namespace
