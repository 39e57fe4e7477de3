// Send and Receive against the simulated programmer over a pseudo-terminal,
// with files that no code of ours wrote (objcopy, srec_cat) and read back by
// srec_cat.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "DemoProgram.h"
#include "FileText.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/ManufacturerList.h"
#include "common/SettingsStore.h"
#include "common/System.h"
#include "link/ProgrammerLink.h"
#include "sim/PtyHost.h"
#include "testing/ScriptedUserInterface.h"
#include "transfer/FormatGuess.h"
#include "transfer/TransferCommands.h"

namespace {

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before another process opens it. Binary mode writes them unchanged.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives the raw wait status: 0 means the command ran and exited with 0, while another value needs
// WIFEXITED and WEXITSTATUS to be read as an exit code.
int Shell(const std::string& command) {
    return std::system(command.c_str());
}

// The tests declare it before their program, so the program is gone before the destructor deletes
// the files.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/vantor-transfer-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempDir() { Shell("rm -rf '" + m_path + "'"); }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The program on the demo data with a simulated programmer of its own options.
struct TransferProgram : DemoProgram {
    // Puts the device into the context, then has it selected on the programmer. An unknown
    // manufacturer or device gives false before anything is sent. Success is read from the context
    // afterwards: the device must still be the current one and be marked as selected.
    bool Select(const std::string& manufacturer, const std::string& name) {
        CDeviceContext& context = app->Document().context;
        CManufacturer* maker = app->catalogue.FindManufacturer(manufacturer);
        CDevice* device = maker ? maker->Devices().FindDevice(name) : nullptr;
        if (!device)
            return false;
        context.currentManufacturer = maker;
        context.currentDevice = device;
        app->MainFrame().DeviceSelection().SelectDeviceOnProgrammer(device->Code());
        return context.currentDevice == device && context.deviceSelected;
    }

    CTransferCommands Commands() { return app->MainFrame().TransferCommands(system); }

    // Starts from the limits in the context and replaces just the RAM window, so it belongs after
    // Select. The stop is inclusive: 2501 bytes from 0x10000 need 0x10000 to 0x109C4.
    CTransferRequest Request(const std::string& path, const std::string& code, uint32_t start,
                             uint32_t stop) {
        CTransferRequest request;
        request.path = path;
        request.formatCode = code;
        request.limits = app->Document().context.limits;
        request.limits.SetRamStart(start);
        request.limits.SetRamStop(stop);
        return request;
    }

    std::string LastLine() const {
        const auto& lines = app->Document().Messages();
        return lines.empty() ? "" : lines.back();
    }
    bool Logged(const std::string& text) const {
        for (const std::string& line : app->Document().Messages())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Pseudo-random bytes from a linear congruential generator in 32-bit wrap-around arithmetic. The
// same size gives the same bytes again, so a test may call it a second time to compare. Bits 16 to
// 23 are used because the low bits of such a generator repeat after short periods; the first x is
// 0xD3DC167E, which gives the byte 0xDC.
std::string Image(size_t size) {
    std::string image(size, '\0');
    uint32_t x = 12345;
    for (char& c : image) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 16);
    }
    return image;
}

TEST(TransferOverPty, FilesOfOtherToolsRoundTripThroughTheProgrammerRam) {
    // Without both tools there are no input files and nothing to read the results back with, so
    // the test is skipped, not failed.
    if (Shell("command -v objcopy >/dev/null && command -v srec_cat >/dev/null") != 0)
        GTEST_SKIP() << "objcopy and srec_cat are needed";
    TempDir dir;
    // An odd size, so that the last record of every file is short.
    const std::string image = Image(2501);
    const std::string bin = dir / "image.bin";
    WriteAll(bin, image);
    const std::string b = "'" + bin + "'";
    // The block sizes 13, 27 and 17 leave 5, 17 and 2 bytes over from 2501. The address lengths 3
    // and 4 make S2 and S3 records, beside the S1 records objcopy writes for so small an image.
    ASSERT_EQ(Shell("cd '" + dir.Path() + "' && objcopy -I binary -O ihex image.bin ihex.hex && " +
                    "objcopy -I binary -O srec image.bin srec.s19 && " + "srec_cat " + b +
                    " -binary -o s28.s28 -motorola -address-length=3 -obs=13 && " + "srec_cat " +
                    b + " -binary -o s37.s37 -motorola -address-length=4 -obs=27 && " +
                    "srec_cat " + b + " -binary -o linear.hex -intel -address-length=4 -obs=17"),
              0);
    // A file whose records start above 64K needs the linear address records.
    ASSERT_EQ(Shell("srec_cat " + b + " -binary -offset 0x10000 -o '" + dir.Path() +
                    "/high.hex' -intel -address-length=4"),
              0);

    TransferProgram program;
    ASSERT_TRUE(program.Start("VESPERA"));
    ASSERT_TRUE(program.Select("AMD", "A28F010")) << program.LastLine();
    const uint32_t stop = static_cast<uint32_t>(image.size()) - 1;
    const struct {
        const char* file;
        const char* code;
        uint32_t start;
    } sends[] = {
        {"ihex.hex", "4", 0},  {"linear.hex", "I", 0}, {"high.hex", "I", 0x10000},
        {"srec.s19", "5", 0},  {"s28.s28", "5", 0},    {"s37.s37", "5", 0},
        {"image.bin", "D", 0},
    };
    // What srec_cat reads each received format as.
    const struct {
        const char* code;
        const char* name;
        const char* srecCat;
    } receives[] = {
        {"4", "r4.hex", "-intel"},     {"I", "rI.hex", "-intel"},  {"5", "r5.s19", "-motorola"},
        {"9", "r9.txt", "-ascii_hex"}, {"D", "rD.bin", "-binary"},
    };
    // Seven files times five formats make 35 round trips; one send serves the five receives that
    // follow it.
    for (const auto& send : sends) {
        SCOPED_TRACE(send.file);
        CTransferCommands commands = program.Commands();
        // Blank RAM first, so that nothing of the previous round passes for this one.
        const std::string blank = dir / "blank.bin";
        WriteAll(blank, std::string(image.size(), '\xFF'));
        ASSERT_EQ(commands.SendFile(program.Request(blank, "D", send.start, send.start + stop)),
                  kSuccess)
            << program.LastLine();
        CTransferRequest request =
            program.Request(dir / send.file, send.code, send.start, send.start + stop);
        // The file's addresses are where the data go: the offset takes the window's start away.
        request.offsetText = "0";
        ASSERT_EQ(commands.SendFile(request), kSuccess) << program.LastLine();
        // The message counts the bytes of the file, with its addresses and checksums, not the data
        // bytes it carries, and names the file without its directory.
        EXPECT_EQ(program.LastLine(), std::to_string(FileText(dir / send.file).size()) +
                                          " Bytes From '" + send.file + "' Sent Correctly");
        for (const auto& receive : receives) {
            SCOPED_TRACE(receive.code);
            const std::string out = dir / receive.name;
            CTransferRequest back =
                program.Request(out, receive.code, send.start, send.start + stop);
            ASSERT_EQ(commands.ReceiveFile(back), kSuccess) << program.LastLine();
            EXPECT_EQ(program.LastLine(), "Saved " + std::to_string(FileText(out).size()) +
                                              " Bytes In File '" + receive.name + "' as " +
                                              CIoFormatTable::Name(*ParseFormatName(receive.code)));
            const std::string readBack = dir / "readback.bin";
            // The text formats carry addresses from send.start on, and srec_cat would put the data
            // that far into its binary output. For high.hex it therefore takes 65536 away; the raw
            // binary has no addresses and already begins at 0. Comparing with a std::string
            // compares the text, not the pointers.
            const std::string offset =
                receive.code == std::string("D") ? "" : " -offset -" + std::to_string(send.start);
            ASSERT_EQ(Shell("srec_cat '" + out + "' " + receive.srecCat + offset + " -o '" +
                            readBack + "' -binary 2>/dev/null"),
                      0)
                << FileText(out).substr(0, 200);
            // Compared inside EXPECT_TRUE, so that a mismatch names the file and does not print
            // two binary images.
            EXPECT_TRUE(FileText(readBack) == image) << receive.name;
        }
    }
}

TEST(TransferOverPty, PldSendsOnlyTheFormatAndTheStream) {
    TempDir dir;
    TransferProgram program;
    ASSERT_TRUE(program.Start("VESPERA"));
    ASSERT_TRUE(program.Select("AMD", "PAL16R8")) << program.LastLine();
    CTransferCommands commands = program.Commands();
    const std::string jed = dir / "pal.jed";
    // \x02 and \x03 frame the JEDEC text, and four checksum digits follow. The literal is split
    // before them because a hex escape takes in all the hex digits directly after it, so
    // "\x030000" would be read as a single character.
    WriteAll(jed,
             "\x02QF2048*\nL0000 01010101*\nC0155*\n\x03"
             "0000");
    // Empties the log of the start and the selection, so the list below holds the transfer's
    // commands alone.
    program.TakeCommands();
    CTransferRequest request = program.Request(jed, "0", 0x100, 0x200);
    request.offsetText = "1234";
    const StatusCode sent = commands.SendFile(request);
    std::vector<std::string> seen = program.TakeCommands();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "S1 0");
    EXPECT_EQ(seen[1], "I");
    EXPECT_EQ(seen.back(), "R3");
    EXPECT_EQ(seen.size(), 3u) << "sent " << sent;

    const StatusCode received = commands.ReceiveFile(program.Request(dir / "back.jed", "0", 0, 0));
    seen = program.TakeCommands();
    EXPECT_EQ(seen, (std::vector<std::string>{"S1 0", "O"})) << "received " << received;
}

TEST(TransferOverPty, CancelInTheLastBlockAbortsAndTheLinkStaysUsable) {
    TempDir dir;
    TransferProgram program;
    ASSERT_TRUE(program.Start("VESPERA"));
    ASSERT_TRUE(program.Select("AMD", "A28F010"));
    const std::string file = dir / "small.bin";
    WriteAll(file, Image(1500));  // one block: the first is the last
    // Set before the send, so the cancel is waiting from the first block on. The last percentage
    // must then stay below 100, with Terminating Download as the one status text shown.
    program.ui.cancelProgress = true;
    CTransferCommands commands = program.Commands();
    EXPECT_EQ(commands.SendFile(program.Request(file, "D", 0, 0xFFFF)), kFileDownloadAborted);
    EXPECT_TRUE(program.Logged("File Download Aborted"));
    ASSERT_FALSE(program.ui.progress.empty());
    EXPECT_LT(program.ui.progress.back(), 100);
    EXPECT_EQ(program.ui.progressStatuses, std::vector<std::string>{"Terminating Download"});
    program.ui.cancelProgress = false;
    // The reply to the aborted transfer must have been consumed. If it were still pending, the
    // query below could take it for its own answer.
    EXPECT_FALSE(program.app->MainFrame().Link().AwaitingReply());
    // The next command is answered, and by its own reply.
    uint32_t size = 0;
    EXPECT_EQ(program.app->MainFrame().Link().QueryRamSize(&program.ui, size), kSuccess);
    EXPECT_GT(size, 0u);
    // A send into a file of nothing never reaches the programmer.
    const std::string empty = dir / "empty.bin";
    WriteAll(empty, "");
    // Drops the commands logged so far: the empty list at the end then shows that the empty file
    // was refused before any command went out.
    program.TakeCommands();
    EXPECT_NE(commands.SendFile(program.Request(empty, "D", 0, 0xFFFF)), kSuccess);
    ASSERT_FALSE(program.ui.boxes.empty());
    EXPECT_EQ(program.ui.boxes.back().text, "The File '" + empty + "' Is Empty");
    EXPECT_TRUE(program.TakeCommands().empty());
}

TEST(TransferOverPty, HangUpsAndSilenceFailAndKeepTheOldFile) {
    TempDir dir;
    const struct {
        const char* name;
        const char* fault;
        bool send;
    } cases[] = {
        {"hang-up mid-download", "hangup:3000", true},
        {"hang-up mid-upload", "hangup:3000", false},
        {"silence mid-upload", "silence:O:3000", false},
        // The pseudo-terminal fills and stays full for longer than the retries last.
        {"programmer stops reading mid-download", "stall:4096", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        std::string error;
        ASSERT_TRUE(sim::ParseFault(c.fault, options.faults, error)) << error;
        TransferProgram program;
        ASSERT_TRUE(program.Start(options));
        ASSERT_TRUE(program.Select("AMD", "A28F010"));
        CTransferCommands commands = program.Commands();
        const std::string file = dir / "data.bin";
        // Larger than the pseudo-terminal buffers, so that a stalled reader fills them.
        WriteAll(file, Image(60000));
        // Rewritten in each round. A receive that breaks off may not touch it: what arrived is
        // looked for in a file with .partial after the name.
        const std::string target = dir / "old.hex";
        WriteAll(target, "the file that was there");
        // The difference of two unsigned tick counts stays right when the counter wraps. The bound
        // on it below shows that the waits end by themselves even when the programmer falls
        // silent.
        const uint32_t start = program.system.GetTickCount();
        const StatusCode status =
            c.send ? commands.SendFile(program.Request(file, "D", 0, 59999))
                   : commands.ReceiveFile(program.Request(target, "9", 0, 0xFFFF));
        EXPECT_EQ(status, kCommError);
        EXPECT_EQ(program.app->MainFrame().lastStatus, kCommError);
        EXPECT_LT(program.system.GetTickCount() - start, 25000u);
        EXPECT_EQ(FileText(target), "the file that was there");
        if (!c.send) {
            EXPECT_TRUE(program.Logged("Error: File Transfer Communications Error"));
            EXPECT_TRUE(program.Logged("Default ram limits not reset."));
            EXPECT_GT(FileText(target + ".partial").size(), 1000u);
        }
        EXPECT_FALSE(program.app->MainFrame().Link().AwaitingReply());
    }
}

TEST(TransferOverPty, RefusedSettingsSayWhatFailedAndLeaveTheLinkReady) {
    TempDir dir;
    const std::string file = dir / "data.bin";
    WriteAll(file, Image(100));
    const struct {
        const char* name;
        const char* fault;
        bool send;
        const char* line;  // the last response-window line
        const char* box;   // the last box, "" for none
    } cases[] = {
        {"send, S1 refused", "status:S1:0A", true, "File download fail.", "Invalid IO Format"},
        {"send, SE refused", "status:SE:08", true, "File Download Error.",
         "Error Setting RAM stop"},
        {"receive, S1 refused", "status:S1:0A", false, "SetIOFormats: Error Setting IO Format",
         "Invalid IO Format"},
        {"receive, SR refused", "status:SR:08", false,
         "File upload not started: the programmer refused the RAM start: ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        std::string error;
        ASSERT_TRUE(sim::ParseFault(c.fault, options.faults, error)) << error;
        TransferProgram program;
        ASSERT_TRUE(program.Start(options));
        ASSERT_TRUE(program.Select("AMD", "A28F010"));
        CTransferCommands commands = program.Commands();
        const std::string target = dir / "out.hex";
        // Counted after the selection, so that a box shown earlier is not taken for one about the
        // refusal.
        const size_t boxes = program.ui.boxes.size();
        const StatusCode status = c.send
                                      ? commands.SendFile(program.Request(file, "D", 0, 99))
                                      : commands.ReceiveFile(program.Request(target, "4", 0, 99));
        EXPECT_NE(status, kSuccess);
        // A refused transfer must not leave the in-progress status behind.
        EXPECT_NE(program.app->MainFrame().lastStatus, kOperationInProgress);
        // rfind with position 0 tests for a prefix: the line about the RAM start goes on after its
        // colon, so whole lines are not compared.
        EXPECT_EQ(program.LastLine().rfind(c.line, 0), 0u) << program.LastLine();
        if (*c.box) {
            ASSERT_GT(program.ui.boxes.size(), boxes);
            EXPECT_EQ(program.ui.boxes.back().text, c.box);
        } else {
            EXPECT_EQ(program.ui.boxes.size(), boxes);
        }
        // Nothing was created, and the programmer still answers.
        EXPECT_FALSE(std::ifstream(target).good());
        EXPECT_FALSE(program.app->MainFrame().Link().AwaitingReply());
        uint32_t size = 0;
        EXPECT_EQ(program.app->MainFrame().Link().QueryRamSize(&program.ui, size), kSuccess);
    }
}

TEST(TransferOverPty, BatchRunUnderAFileSizeLimitFailsAndKeepsTheOldFile) {
    TempDir dir;
    const std::string target = dir / "dump.txt";
    WriteAll(target, "old contents");
    const std::string batch = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
    // 20 blocks of 1 KiB: far less than the ASCII hex of the whole device.
    const int status = Shell("cd '" + dir.Path() + "' && XDG_CONFIG_HOME='" + dir.Path() +
                             "' sh -c 'ulimit -f 20; exec \"" + batch +
                             "\" --simulate VESPERA --answer ok --format 9 --receive dump.txt' "
                             ">out.txt 2>err.txt");
    // A write past the limit raises SIGXFSZ, which by default ends the process at once. The error
    // line sought below needs the program to outlive the signal and deal with the failed write
    // itself. exec puts the program in the place of the inner sh, so the status is its own.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0) << FileText(dir / "out.txt") << FileText(dir / "err.txt");
    EXPECT_EQ(FileText(target), "old contents");
    const std::string out = FileText(dir / "out.txt");
    EXPECT_NE(out.find("Error: cannot write"), std::string::npos) << out;
    EXPECT_EQ(out.find("Saved"), std::string::npos) << out;
}

TEST(TransferOverPty, BatchTransfersRunInOrderWithTheFormatGuessed) {
    TempDir dir;
    WriteAll(dir / "image.bin", Image(3000));
    ASSERT_EQ(Shell("cd '" + dir.Path() + "' && objcopy -I binary -O srec image.bin fw.mot"), 0);
    WriteAll(dir / "notes.txt", "nothing a programmer reads\n");
    const std::string batch = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
    // Returns the exit code, or -1 when the shell did not exit normally, which equals none of the
    // codes expected here. Each run overwrites out.txt and err.txt, so they have to be read before
    // the next one.
    const auto run = [&](const std::string& arguments) {
        const int status =
            Shell("cd '" + dir.Path() + "' && XDG_CONFIG_HOME='" + dir.Path() + "' '" + batch +
                  "' --simulate VESPERA --answer ok " + arguments + " >out.txt 2>err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // S-records by their content; the binary back by the name of the file.
    ASSERT_EQ(run("--send fw.mot --ram-stop BB7 --receive back.bin"), 0)
        << FileText(dir / "err.txt");
    const std::string out = FileText(dir / "out.txt");
    // Positions in the output stand for the order of the transfers: the message of the send has to
    // come before that of the receive.
    const size_t sent = out.find("Sent Correctly");
    const size_t saved = out.find("Saved 3000 Bytes In File 'back.bin'");
    EXPECT_NE(sent, std::string::npos) << out;
    EXPECT_NE(saved, std::string::npos) << out;
    EXPECT_LT(sent, saved);
    EXPECT_TRUE(FileText(dir / "back.bin") == Image(3000));
    // No progress line on a pipe.
    EXPECT_EQ(FileText(dir / "err.txt").find('\r'), std::string::npos);

    // These argument lines must be refused with status 64 and a message on stderr. In the fifth
    // the order is wrong: --format has to stand before the transfer it is meant for, and none
    // follows it. In the last, G is not a hexadecimal digit.
    const struct {
        const char* arguments;
        const char* says;
    } refused[] = {
        {"--send notes.txt", "cannot tell the format of notes.txt"},
        {"--receive dump.xyz", "cannot tell the format of dump.xyz"},
        {"--format JAM --receive dump.jam", "does not take the format JAM"},
        {"--format Q --send fw.mot", "no format named 'Q'"},
        {"--send fw.mot --format D", "belong before a --send or --receive"},
        {"--ram-start 12G --send fw.mot", "--ram-start needs up to 8 hexadecimal digits"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(run(r.arguments), 64) << r.arguments;
        EXPECT_NE(FileText(dir / "err.txt").find(r.says), std::string::npos)
            << r.arguments << ": " << FileText(dir / "err.txt");
    }
    // The refused receive must not leave a file behind, not even an empty one.
    EXPECT_FALSE(std::ifstream(dir / "dump.jam").good());
}

}  // namespace
