#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FileText.h"
#include "cli/BatchRun.h"
#include "common/EventStream.h"
#include "common/ExitStatus.h"

namespace {

class BatchCli : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("vantor-bcli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (root / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // What --check writes, and its status.
    std::string Check(const std::string& path, int& status) {
        FILE* out = std::tmpfile();
        status = CheckBatchFile(path, out);
        std::rewind(out);
        std::string text;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
            text.append(buffer, n);
        std::fclose(out);
        return text;
    }
    std::filesystem::path root;
};

TEST_F(BatchCli, CheckNamesEveryLineThatWouldFailTheWayCompilersDo) {
    Write("present.hex", ":00000001FF\n");
    Write("empty.hex", "");
    struct Case {
        std::string line;
        std::string message;  // empty: the line is clean
    };
    const Case cases[] = {
        {"; a comment", ""},
        {"DS 6E0E5", ""},
        {"!2 DP ; with a count", ""},
        {"DX", "unknown command 'DX'"},
        {"ME 1000000 A5", "argument 1 has more than 6 hexadecimal digits"},
        {"ME 100 A5B", "edit data with an odd number of digits"},
        {"ML 0 0 G0", "argument 3 is not hexadecimal"},
        {"OLNV 123456789", "argument 1 has more than 8 hexadecimal digits"},
        {"FS \"" + (root / "present.hex").string() + "\"", ""},
        {"FS \"" + (root / "missing.hex").string() + "\"",
         "send file '" + (root / "missing.hex").string() + "' does not exist"},
        {"FS \"" + (root / "empty.hex").string() + "\"",
         "send file '" + (root / "empty.hex").string() + "' is empty"},
        {"FR \"back.bin", "file name without its closing quote"},
        {"FR back.bin", "file name must be within \"quotes\""},
        {"OD nowhere", "directory must be within \"quotes\""},
        {"!\"Insert part %1", "prompt definition without its closing quote"},
        {"\"Hello", "message without its closing quote"},
        {"99999999 DV", "repeat count 99999999 is larger than 1000000"},
        {std::string(300, 'D'), "line longer than 259 characters"},
    };
    std::string file;
    std::string expected;
    int number = 0;
    for (const Case& c : cases) {
        file += c.line + "\r\n";
        ++number;
        if (!c.message.empty())
            expected += (root / "run.bch").string() + ":" + std::to_string(number) + ": " +
                        c.message + "\n";
    }
    int status = -1;
    EXPECT_EQ(Check(Write("run.bch", file), status), expected);
    EXPECT_EQ(status, kExitBatchLines);
    EXPECT_EQ(Check(Write("clean.bch", "DS 6E0E5\n3 DV\n"), status), "");
    EXPECT_EQ(status, kExitSuccess);
    EXPECT_EQ(Check((root / "none.bch").string(), status),
              (root / "none.bch").string() + ": cannot be opened: No such file or directory\n");
    EXPECT_EQ(status, kExitBatchLines);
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
    CRunEvent box;
    box.kind = CRunEvent::Kind::Box;
    box.text = "Device program error";
    box.buttons = "abort retry ignore";
    box.answer = "ignore";
    events.Emit(box);
    CRunEvent end;
    end.kind = CRunEvent::Kind::CommandEnd;
    end.name = "DP";
    end.batchLine = 7;
    end.ok = false;
    end.status = 9054;
    end.statusText = "Program Fail";
    end.failedSockets = 5;
    events.Emit(end);
    std::fclose(out);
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
              "{\"event\":\"command\",\"phase\":\"end\",\"name\":\"DP\",\"line\":7,\"ok\":false,"
              "\"status\":9054,\"statusText\":\"Program Fail\",\"failedSockets\":5}");
}

}  // namespace

namespace {

// The reference names every command word the interpreter runs, and man reads it
// without a warning.
TEST(BatchReference, TheManualPageNamesEveryCommandAndRendersCleanly) {
    const std::string page = FileText(VANTOR_SOURCE_DIR "/man/vantor-batch.5");
    ASSERT_FALSE(page.empty());
    for (const char* word :
         {"DP",   "DV",   "DE",   "DL",  "DT",   "DS",   "MC",   "MH",   "MO",
          "ML",   "MEF",  "MEU",  "ME",  "FRF",  "FSF",  "FRR",  "FRS",  "FRP",
          "FRO",  "FSR",  "FSS",  "FSP", "FSO",  "FS",   "FR",   "Z0",   "Z1",
          "OD",   "OP",   "OM",   "OS",  "OL0",  "OL1",  "OLAD", "OLAH", "OLBD",
          "OLBH", "OLBU", "OLNV", "OLC", "OLCB", "OLCL", "OLSS", "OLSU", "OLSO"}) {
        const std::string w(word);
        EXPECT_TRUE(page.find(".B " + w) != std::string::npos ||
                    page.find("\\fB" + w) != std::string::npos)
            << word;
    }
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
