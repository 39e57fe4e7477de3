/*
 * Plays the client of the simulator's pseudo-terminal host: it opens the slave device, sends
 * commands ended by a carriage return and compares the replies, which end at the prompt '>'. Three
 * tests run the host inside the test process; the last spawns the simulator program and takes the
 * device path from its first line of output. Either way the host has to be up first, because it
 * supplies the path that CClient opens. Beyond plain replies the tests cover a large upload,
 * pacing by baud rate, a hang-up in mid-reply and exit status 0 on SIGTERM.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "EngineHarness.h"
#include "sim/PtyHost.h"

namespace sim::testing {
namespace {

class CClient {
public:
    explicit CClient(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios tio{};
        if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
            // A terminal starts in line mode: it would hold replies back until a newline, turn
            // carriage returns into newlines and echo the host's replies back to it as if they
            // were commands.
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ~CClient() {
        if (fd >= 0)
            close(fd);
    }
    void Send(const std::string& text) {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Reads up to the prompt; stops early on silence, end of line or error.
    std::string ReadReply(int timeoutMs = 5000, bool* lineClosed = nullptr) {
        std::string reply;
        // Only the last byte received is tested, so binary data whose chunk happens to end in '>'
        // also ends the read. The timeout restarts with each chunk and does not bound the whole
        // reply.
        while (reply.empty() || reply.back() != '>') {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                break;
            char buffer[4096];
            ssize_t n = read(fd, buffer, sizeof buffer);
            // After the host closes its end, poll still reports the descriptor ready and the read
            // then gives 0 or an error. The flag is only ever set here, so the caller has to start
            // it at false.
            if (n <= 0) {
                if (lineClosed)
                    *lineClosed = true;
                break;
            }
            reply.append(buffer, static_cast<size_t>(n));
        }
        return reply;
    }
    int fd;
};

TEST(PtyHostTest, ServesTheVersionOnAPseudoTerminal) {
    std::string error;
    std::unique_ptr<CPtyHost> host = StartInProcess(DemoOptions(), &error);
    ASSERT_NE(host, nullptr) << error;
    EXPECT_EQ(host->slavePath().rfind("/dev/pts/", 0), 0u);
    CClient client(host->slavePath());
    ASSERT_GE(client.fd, 0);
    client.Send("R6\r");
    EXPECT_EQ(client.ReadReply(), Value("101-5.90"));
    // A large upload passes the pseudo-terminal's buffer in pieces.
    client.Send("S1 D\r");
    EXPECT_EQ(client.ReadReply(), Status("00"));
    client.Send("SE 7FFFF\r");
    EXPECT_EQ(client.ReadReply(), Status("00"));
    client.Send("O\r");
    std::string upload;
    // ReadReply may stop at any '>' inside the data, so the pieces are added up until the size is
    // reached: 0x80000 bytes for addresses 0 to 7FFFF, plus 7. An empty piece means silence or a
    // closed line and ends the loop, leaving the size check to fail.
    while (upload.size() < 0x80000 + 7) {
        std::string piece = client.ReadReply();
        if (piece.empty())
            break;
        upload += piece;
    }
    EXPECT_EQ(upload.size(), 0x80000u + 7);
    host->stop();
    EXPECT_FALSE(host->running());
}

TEST(PtyHostTest, TheBaudRateHoldsWhatItIsSentToTheLineRate) {
    Options options = DemoOptions();
    options.baud = 9600;  // 960 bytes a second
    std::string error;
    std::unique_ptr<CPtyHost> host = StartInProcess(options, &error);
    ASSERT_NE(host, nullptr) << error;
    CClient client(host->slavePath());
    ASSERT_GE(client.fd, 0);
    client.Send("S1 4\r");
    ASSERT_EQ(client.ReadReply(), Status("00"));
    client.Send("SE 1FF\r");
    ASSERT_EQ(client.ReadReply(), Status("00"));
    // 512 bytes in Intel hex records and the end record: about 1,440 bytes.
    std::string text;
    for (int line = 0; line < 32; ++line) {
        char record[64];
        const int address = line * 16;
        // The record checksum is the two's complement of the byte sum: count, address and data.
        // For address 0 that is 16 + 0 + 120 = 136 (88 hex), so the record ends in 78.
        int sum = 16 + (address >> 8) + (address & 0xFF);
        std::snprintf(record, sizeof record, ":10%04X00", address);
        text += record;
        for (int i = 0; i < 16; ++i) {
            const int byte = (address + i) & 0xFF;
            std::snprintf(record, sizeof record, "%02X", byte);
            text += record;
            sum += byte;
        }
        std::snprintf(record, sizeof record, "%02X\r\n", (-sum) & 0xFF);
        text += record;
    }
    text += ":00000001FF";  // the end record ends the download: no line end after it
    // The clock starts before the write, so the whole transfer is timed. 32 records of 45 bytes,
    // 11 for the end record and 2 for the command make 1,453 bytes, or about 1.51 seconds at 960 a
    // second.
    const auto start = std::chrono::steady_clock::now();
    client.Send("I\r" + text);
    EXPECT_EQ(client.ReadReply(10000), Status("00"));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Never sooner than the line could have carried the command and the data.
    EXPECT_GE(seconds, (text.size() + 2) / 960.0) << text.size() << " bytes";
    // The reply is paced too, and a query still finds the data in RAM.
    client.Send("R7\r");
    // The values 0 to 255 occur twice: 2 * 32640 = 65280, so the expected text is FF00.
    uint32_t sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += static_cast<uint32_t>(i & 0xFF);
    char value[8];
    std::snprintf(value, sizeof value, "%04X", sum & 0xFFFF);
    EXPECT_EQ(client.ReadReply(), Value(value));
}

TEST(PtyHostTest, LogsCommandsAndDropsTheLineOnAHangUp) {
    char logPath[] = "/tmp/vantor-sim-log-XXXXXX";
    int logFd = mkstemp(logPath);
    ASSERT_GE(logFd, 0);
    close(logFd);
    Options options = DemoOptions();
    options.logPath = logPath;
    std::string error;
    ASSERT_TRUE(ParseFault("hangup:5", options.faults, error)) << error;
    std::unique_ptr<CPtyHost> host = StartInProcess(options, &error);
    ASSERT_NE(host, nullptr) << error;
    {
        CClient client(host->slavePath());
        client.Send("R6\r");
        EXPECT_EQ(client.ReadReply(), Value("101-5.90"));
        client.Send("O\r");
        bool closed = false;
        std::string partial = client.ReadReply(5000, &closed);
        EXPECT_EQ(partial.size(), 5u);
        // ReadReply also returns when the fifth byte is a '>', before it has seen the line close;
        // a second read then finds that out.
        if (!closed)
            client.ReadReply(5000, &closed);
        EXPECT_TRUE(closed);
    }
    // Nobody calls stop() here: the host has to end by itself after the hang-up, and gets about a
    // second for it. The log is read only after that.
    for (int i = 0; i < 100 && host->running(); ++i)
        usleep(10000);
    EXPECT_FALSE(host->running());
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str(), "R6\nO\n");
    std::remove(logPath);
}

TEST(PtyHostTest, ProgramPrintsItsPathFirstAndServesUntilKilled) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {VANTOR_BINARY_DIR "/sim/vantor-sim", "--model", "M201", "--data-dir",
                          VANTOR_SOURCE_DIR "/data",           nullptr};
    pid_t pid = 0;
    ASSERT_EQ(
        posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, fgets sees end of file if the child dies
    // before it prints; otherwise it would block for good.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
    std::string path(line);
    ASSERT_EQ(path.back(), '\n');
    path.pop_back();
    {
        CClient client(path);
        ASSERT_GE(client.fd, 0) << path;
        client.Send("R6\r");
        EXPECT_EQ(client.ReadReply(), Value("127-1.55"));
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The program has to catch SIGTERM and return 0. Death by the signal's default action would
    // make WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    fclose(stream);
}

}  // namespace
}  // namespace sim::testing
