/*
 * Tests the batch command line at four places: the checker's diagnostics, the built vantor-batch
 * program, the JSON event stream and the manual page. The checker and the event stream are called
 * directly and write to a FILE, while the program and man run through a shell whose output is read
 * from a pipe. Tests with the fixture keep their files in a directory of their own. Expected texts
 * are compared whole, so a change of wording in a diagnostic or in the command table has to be
 * repeated here.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "FileText.h"
#include "batch/BatchCheck.h"
#include "batch/BatchCommandTable.h"
#include "cli/BatchRun.h"
#include "common/EventStream.h"
#include "common/ExitStatus.h"

namespace {

class BatchCli : public ::testing::Test {
protected:
    // Process number and test name keep tests that run at the same time apart. The directory is
    // removed first because a crashed run with the same number may have left files behind.
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("vantor-bcli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is handed out. Binary mode keeps carriage returns and zero bytes as given.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (root / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // What --check writes, and its status.
    std::string Check(const std::string& path, int& status) {
        FILE* out = std::tmpfile();
        status = CheckBatchFile(path, out);
        // A stream used for writing must be repositioned before it is read; this also takes the
        // reading back to the first diagnostic.
        std::rewind(out);
        std::string text;
        char buffer[512];
        size_t n;
        // Reads by count and not by line or string, so a zero byte in the output would be kept and
        // would show in the comparison. The temporary file disappears when it is closed.
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
            text.append(buffer, n);
        std::fclose(out);
        return text;
    }
    std::filesystem::path root;
};

TEST_F(BatchCli, CheckNamesEveryLineThatWouldFailTheWayCompilersDo) {
    // FS looks at the file it names, so the cases need one with content and one with none; a third
    // name is never created.
    Write("present.hex", ":00000001FF\n");
    Write("empty.hex", "");
    struct Case {
        std::string line;
        std::string message;  // empty: the line is clean
    };
    // Each argument diagnostic ends with the command's use from the command table.
    const std::string kEdit = " (ME hex6 data: write bytes into RAM at an address)";
    const std::string kSend = " (FS \"file\": send the file into the programmer's RAM)";
    const std::string kReceive = " (FR \"file\": receive the RAM area into the file)";
    // The position in this table is the line number in the diagnostic: "DX" is the fourth entry
    // and is reported as run.bch:4. Inserting a case therefore shifts the later numbers, which the
    // loop below works out. The zero byte in "Q\0Z" needs the explicit length 3, as the string
    // would otherwise end after Q.
    const Case cases[] = {
        {"; a comment", ""},
        {"DS 6E0E5", ""},
        {"!2 DP ; with a count", ""},
        {"DX", "unknown command 'DX'"},
        {"ME 1000000 A5", "argument 1 has more than 6 hexadecimal digits" + kEdit},
        {"ME 100 A5B", "edit data with an odd number of digits" + kEdit},
        {"ML 0 0 G0",
         "argument 3 is not hexadecimal (ML hex6 hex6 hex6: memory limits: RAM start, "
         "device start, device stop)"},
        {"OLNV 123456789",
         "argument 1 has more than 8 hexadecimal digits (OLNV hex8: the next serial number)"},
        {"FS \"" + (root / "present.hex").string() + "\"", ""},
        {"FS \"" + (root / "missing.hex").string() + "\"",
         "send file '" + (root / "missing.hex").string() + "' does not exist" + kSend},
        {"FS \"" + (root / "empty.hex").string() + "\"",
         "send file '" + (root / "empty.hex").string() + "' is empty" + kSend},
        {"FR \"back.bin", "file name without its closing quote" + kReceive},
        {"FR back.bin", "file name must be within \"quotes\"" + kReceive},
        // What the run refuses: an empty name, a size of 0, a field that is no number.
        {"FR \"\"", "empty file name" + kReceive},
        {"FRS 0", "a size of 0 (FRS hex6: size of the next receive)"},
        {"DS \xC3\xA9",
         "argument 1 is not hexadecimal (DS hex6: select the device by its six-digit code)"},
        {"FSF 21", "no I/O format 21 (FSF n: I/O format by number)"},
        {std::string("Q\0Z", 3), "unknown command 'Q\\x00Z'"},
        {"OD nowhere",
         "directory must be within \"quotes\" (OD \"directory\": read the device "
         "data file from the directory)"},
        {"!\"Insert part %1", "prompt definition without its closing quote"},
        {"\"Hello",
         "message without its closing quote (\"text\": show the text with OK and Cancel)"},
        {"99999999 DV", "repeat count 99999999 is larger than 1000000"},
        {std::string(300, 'D'), "line longer than 259 characters"},
    };
    std::string file;
    std::string expected;
    int number = 0;
    for (const Case& c : cases) {
        // Lines end in carriage return and line feed, while the expected messages contain neither:
        // the checker must strip both before it looks at a word or a closing quote.
        file += c.line + "\r\n";
        // Counted for clean lines too, otherwise the numbers after the first clean line would be
        // too low.
        ++number;
        if (!c.message.empty())
            expected += (root / "run.bch").string() + ":" + std::to_string(number) + ": " +
                        c.message + "\n";
    }
    // Starts at a value that neither expected status has, so a checker that never sets it is
    // noticed.
    int status = -1;
    EXPECT_EQ(Check(Write("run.bch", file), status), expected);
    EXPECT_EQ(status, kExitBatchLines);
    EXPECT_EQ(Check(Write("clean.bch", "DS 6E0E5\n3 DV\n"), status), "");
    EXPECT_EQ(status, kExitSuccess);
    // With no line to point at, the diagnostic carries the path alone, but the status is the same
    // as for bad lines.
    EXPECT_EQ(Check((root / "none.bch").string(), status),
              (root / "none.bch").string() + ": cannot be opened: No such file or directory\n");
    EXPECT_EQ(status, kExitBatchLines);
}

// A port that cannot open would end the run with 2: the file is looked at first.
TEST_F(BatchCli, AMissingBatchFileIsReportedBeforeAnyPortIsOpened) {
    // The port path does not exist either, so a program that opened the port first would give a
    // different status and text. The redirection is needed because the pipe carries standard
    // output only.
    const std::string command = VANTOR_BINARY_DIR "/src/cli/vantor-batch --port COM1 --device " +
                                (root / "no-port").string() + " " + (root / "none.bch").string() +
                                " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // Read to the end before closing, so that the program can finish writing and is not cut off by
    // a closed pipe.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    // The value from pclose is a wait status; the exit code in it means something only if the
    // process ended by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitBatchLines);
    EXPECT_EQ(output, "vantor-batch: " + (root / "none.bch").string() +
                          ": the batch file cannot be read: No such file or directory\n");
}

TEST_F(BatchCli, JsonEventsAreOneValidObjectALineWhateverBytesTheTextsHold) {
    const std::string path = (root / "events.jsonl").string();
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    CEventStream events;
    AddJsonEvents(events, out);
    CRunEvent line;
    line.text = std::string("27C\xff\x01\"\\\n name\xC3\xA9", 15);
    events.Emit(line);
    // No caption is set, and the expected object still has the key with an empty text: a reader
    // finds the same keys in every box event. The socket count left out of the next event appears
    // as 0 likewise.
    CRunEvent box;
    box.kind = CRunEvent::Kind::Box;
    box.text = "Device program error";
    box.buttons = "abort retry ignore";
    box.answer = "ignore";
    events.Emit(box);
    CRunEvent end;
    end.kind = CRunEvent::Kind::CommandEnd;
    end.name = "Program";
    end.command = 2007;
    end.text = "DP";
    end.batchLine = 7;
    end.ok = false;
    end.status = 9054;
    end.statusText = "Program Fail";
    end.failedSockets = 5;
    events.Emit(end);
    // Closing flushes the buffered events; the Python process and the stream below would otherwise
    // see an incomplete file.
    std::fclose(out);
    // The parser takes each line as a document of its own, so a raw line feed inside a text would
    // break the object in two and fail here.
    const std::string check = "python3 -m json.tool --json-lines " + path + " > /dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
    std::ifstream in(path);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, third);
    EXPECT_EQ(first,
              "{\"event\":\"line\",\"text\":\"27C\xEF\xBF\xBD\\u0001\\\"\\\\\\n name\xC3\xA9\"}");
    EXPECT_EQ(second,
              "{\"event\":\"box\",\"text\":\"Device program error\",\"caption\":\"\","
              "\"buttons\":\"abort retry ignore\",\"answer\":\"ignore\"}");
    EXPECT_EQ(third,
              "{\"event\":\"command\",\"phase\":\"end\",\"name\":\"Program\",\"number\":2007,"
              "\"line\":7,\"text\":\"DP\",\"ok\":false,"
              "\"status\":9054,\"statusText\":\"Program Fail\",\"failedSockets\":5,"
              "\"occupiedSockets\":0}");
}

}  // namespace

namespace {

// The words the reference lists as commands: the head lines of the items under
// COMMANDS, each ".B WORD" and "\\fBWORD" of them.
std::set<std::string> ManualCommandWords(const std::string& page) {
    std::set<std::string> words;
    const size_t from = page.find(".SH COMMANDS");
    const size_t to = page.find(".SH EXAMPLE");
    std::istringstream lines(page.substr(from, to - from));
    std::string line;
    bool head = false;
    while (std::getline(lines, line)) {
        if (head) {
            for (size_t at = 0; at < line.size(); ++at) {
                // Both marks are three characters long, which is why one offset of 3 serves for
                // either.
                const bool bold =
                    line.compare(at, 3, ".B ") == 0 || line.compare(at, 3, "\\fB") == 0;
                if (!bold)
                    continue;
                size_t end = at + 3;
                while (end < line.size() && (std::isupper(static_cast<unsigned char>(line[end])) ||
                                             std::isdigit(static_cast<unsigned char>(line[end]))))
                    ++end;
                if (end - at - 3 >= 2)
                    words.insert(line.substr(at + 3, end - at - 3));
            }
        }
        // Set after the line has been looked at, so the mark applies to the line that follows .TP
        // and lasts for that line only.
        head = line == ".TP";
    }
    return words;
}

// The reference lists exactly the interpreter's commands, and man reads it
// without a warning.
TEST(BatchReference, TheManualPageListsTheCommandTableAndRendersCleanly) {
    const std::string page = FileText(VANTOR_SOURCE_DIR "/man/vantor-batch.5");
    ASSERT_FALSE(page.empty());
    std::set<std::string> table;
    // The quote command is left out because the collector accepts only capitals and digits; its
    // head line is looked for separately, in the escaped form the page uses.
    for (const batch::CBatchCommand& command : batch::BatchCommands())
        if (command.word != "\"")
            table.insert(std::string(command.word));
    EXPECT_EQ(ManualCommandWords(page), table);
    EXPECT_NE(page.find(".B \\(dqtext\\(dq"), std::string::npos);
    // The order of the redirections matters: standard error is first joined to the pipe, then
    // standard output alone is discarded. The other way round the warnings would vanish too.
    // Locale and width are fixed so that the result does not depend on the caller's terminal.
    const std::string render = "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " VANTOR_SOURCE_DIR
                               "/man/vantor-batch.5 2>&1 >/dev/null";
    FILE* pipe = ::popen(render.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string warnings;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        warnings += buffer;
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(warnings, "");
}

}  // namespace
