/*
 * Feeds device list texts to the reader and compares what comes out: the catalogue flattened to
 * one line, the message boxes shown and the lines logged. The bulk of the rules sit in a table of
 * short texts passed to ParseDeviceList in memory, while other tests write a real file to the
 * build directory and go through LoadDeviceList. Both fill a CManufacturerList and report errors
 * to a scripted user interface, with a log and a report struct as optional extras. Later tests
 * cover the limit on boxes, line numbers in the log, interrupting a load, and very large input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/DeviceFileParser.h"
#include "catalogue/ManufacturerList.h"
#include "catalogue/ResponseLog.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// Just text for the messages: ParseDeviceList gets the contents separately, and the expected boxes
// must quote this path.
const std::string kPath = "/data/M500.DAT";
// Comparisons are exact. A box breaks the line after the path and ends in a space, while the log
// line for the same error stays on one line without that trailing space.
const std::string kMissingCode = "Error encountered in '/data/M500.DAT'.\nMissing device code ";
const std::string kEndOfFile = "Error encountered in '/data/M500.DAT'.\nUnexpected end of file ";

// Makes line feeds and NULs visible, so a name holding them still fits the one-line form. A
// carriage return passes through unchanged, which is why some expectations contain a raw \r.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\0') {
            out += "\\0";
        } else {
            out += c;
        }
    }
    return out;
}

// The catalogue as one line: MAKER{name=code|name=code}MAKER{...}
std::string Describe(const CManufacturerList& list) {
    // An empty list gives an empty string, and a maker without devices gives its name followed by
    // {}. The bar goes in front of the second and later devices, so none trails.
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        out += Escaped(list[i]->Name()) + "{";
        const CDeviceList& devices = list[i]->Devices();
        for (size_t d = 0; d < devices.size(); ++d) {
            if (d)
                out += "|";
            out += Escaped(devices[d]->Name()) + "=" + std::string(devices[d]->Code());
        }
        out += "}";
    }
    return out;
}

// The texts are std::string because a file may hold NUL bytes. An empty boxes list means that the
// case must show no message at all.
struct ParseCase {
    const char* what;
    std::string file;
    std::string catalogue;
    std::vector<std::string> boxes;
};

// The letters all differ, so a cut at the wrong place changes the result. k20 is built from k25
// and therefore has to stay below it: objects in one file are initialised in the order they are
// defined.
const std::string k25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
const std::string k20 = k25.substr(0, 20);

// Example for "X&;\nBOX&12;": after the & the reader skips the ; and the line feed, takes B as a
// hex digit and stops at O. What follows up to the next ; is dropped, so BOX never becomes a
// device and the result is X=B.
std::vector<ParseCase> ParseCases() {
    // Example for the long header: of 160 M's, 148 become the maker's name, and the other 12, the
    // line feed and the X form the first device name. In the error cases the rest of the block is
    // lost, as Z&2 shows, and reading looks for the next # from just behind the offending ;. The
    // NUL case passes an explicit length because a plain literal would end at its first NUL.
    return {
        {"two makers as written by hand",
         "This first line is a comment.\n#INTEL\n27512-XX & 0A1B2C;\nD27512-XX & 0A1B2D;\n.\n"
         "#AMD\nPAL16L8 & 5F0001;\n.\n",
         "INTEL{27512-XX =0A1B2C|D27512-XX =0A1B2D}AMD{PAL16L8 =5F0001}",
         {}},
        {"empty file", "", "", {}},
        {"comments and blank lines only", "comment\n\n  # not a header\n.\n", "", {}},
        {"a lone # is a maker without a name", "#\n.\n", "{}", {}},
        {"trailing spaces go, leading spaces stay", "#  ACME \t  \n.\n", "  ACME \t{}", {}},
        {"spaces around the code are skipped, before & kept", "#A\nX &  12 ;\n.\n", "A{X =12}", {}},
        {"several entries on one line, dot right after", "#A\nX&1; Y&2;.\n", "A{X=1|Y=2}", {}},
        {"name of 25 characters keeps 20", "#A\n" + k25 + "&1;\n.\n", "A{" + k20 + "=1}", {}},
        {"a ; in the dropped overflow does not end the entry",
         "#A\n" + k20 + ";Q&7;\n.\n",
         "A{" + k20 + "=7}",
         {}},
        {"seven hex digits keep six, case as written", "#A\nX&0a1b2c3;\n.\n", "A{X=0a1b2c}", {}},
        {"anything after the code up to ; is ignored", "#A\nX&12ZZ34;\n.\n", "A{X=12}", {}},
        {"& then ; takes the next hex digits in the file", "#A\nX&;\nBOX&12;\n.\n", "A{X=B}", {}},
        {"line feeds inside a name belong to it", "#A\nX\nY&1;\n.\n", "A{X\\nY=1}", {}},
        {"a block without its dot runs into the next header",
         "#A\nX&1;\n#B\nY&2;\n.\n",
         "A{X=1|#B\\nY=2}",
         {}},
        {"a header beyond 149 characters keeps 148, the rest starts the block",
         "#" + std::string(160, 'M') + "\nX&1;\n.\n",
         std::string(148, 'M') + "{" + std::string(12, 'M') + "\\nX=1}",
         {}},
        {"CR LF reads as one line feed", "#A\r\nX&1;\r\n.\r\n#B\r\n.\r\n", "A{X=1}B{}", {}},
        {"CR LF in a name and after a header's blanks is one line feed; a lone CR stays",
         "#A \r\nX\r\nY&1;\r\nP\rQ&2;\r\n.\r\n#B\r\r\n.\r\n",
         "A{X\\nY=1|P\rQ=2}B\r{}",
         {}},
        {"a CR LF counts one character of a name's 20",
         "#A\r\n" + std::string(19, 'N') + "\r\nZ&1;\r\n.\r\n",
         "A{" + std::string(19, 'N') + "\\n=1}",
         {}},
        {"a header of 148 characters and a CR LF is one line",
         "#" + std::string(147, 'M') + "\r\nX&1;\r\n.\r\n",
         std::string(147, 'M') + "{X=1}",
         {}},
        {"NUL bytes are ordinary characters",
         std::string("#A\0B\nX\0&1;\n.\n", 14),
         "A\\0B{X\\0=1}",
         {}},
        {"; before & reports the missing code; the next maker is still read",
         "#A\nX&1;\nY;\nZ&2;\n.\n#B\nW&3;\n.\n",
         "A{X=1}B{W=3}",
         {kMissingCode}},
        {"after an error reading resumes right after the ;",
         "#A\nY;#B\nW&3;\n.\n",
         "A{}B{W=3}",
         {kMissingCode}},
        {"end of file inside an entry", "#A\nX&1;\nY&2", "A{X=1}", {kEndOfFile}},
        {"end of file in a name", "#A\nX&1;\nYY", "A{X=1}", {kEndOfFile}},
        {"end of file in a name overflow", "#A\n" + k25, "A{}", {kEndOfFile}},
        {"end of file where an entry would begin", "#A\nX&1;\n", "A{X=1}", {kEndOfFile}},
        {"header as the last line, no line feed", "#A", "A{}", {kEndOfFile}},
        {"errors in two blocks give two boxes",
         "#A\nX;\n#B\nY&1",
         "A{}B{}",
         {kMissingCode, kEndOfFile}},
    };
}

// Format errors do not make the parse fail: the result is 1 even for cases that show boxes.
TEST(DeviceFileParser, ReadsCataloguesAndResumesAfterErrors) {
    for (const ParseCase& c : ParseCases()) {
        // Both are new for each case, because the parser adds to the list it is given and the
        // boxes pile up in the interface.
        CManufacturerList list;
        CScriptedUserInterface ui;
        EXPECT_EQ(ParseDeviceList(c.file, kPath, list, ui), 1) << c.what;
        EXPECT_EQ(Describe(list), c.catalogue) << c.what;
        std::vector<std::string> texts;
        // Collecting the texts first lets one comparison check their number, wording and order
        // together.
        for (const auto& box : ui.boxes) {
            texts.push_back(box.text);
            EXPECT_EQ(box.buttons, MsgButtons::Ok) << c.what;
            EXPECT_EQ(box.icon, MsgIcon::None) << c.what;
        }
        EXPECT_EQ(texts, c.boxes) << c.what;
    }
}

// The second parse must leave the first one's makers in place and put its own behind them. A
// caller that wants a fresh catalogue has to start from an empty list.
TEST(DeviceFileParser, AppendsToWhatTheListHolds) {
    CManufacturerList list;
    CScriptedUserInterface ui;
    ParseDeviceList("#A\nX&1;\n.\n", kPath, list, ui);
    ParseDeviceList("#B\nY&2;\n.\n", kPath, list, ui);
    EXPECT_EQ(Describe(list), "A{X=1}B{Y=2}");
}

TEST(DeviceFileParser, LoadsAFileAndReportsOneThatCannotBeOpened) {
    const std::string path = std::string(VANTOR_BINARY_DIR) + "/parser-test.dat";
    // Binary mode keeps the CR LF pairs as written; on Windows, text mode would turn each \n into
    // another CR LF.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("#INTEL\r\n27512-XX&0A1B2C;\r\n.\r\n", file);
    std::fclose(file);

    CManufacturerList list;
    CScriptedUserInterface ui;
    EXPECT_EQ(LoadDeviceList(path, list, ui), 1);
    EXPECT_EQ(Describe(list), "INTEL{27512-XX=0A1B2C}");
    std::remove(path.c_str());

    const std::string missing = std::string(VANTOR_BINARY_DIR) + "/no-such-file.dat";
    // The second path is a directory. Some systems let a directory be opened for reading, so the
    // loader has to report it like a missing file: result 0, an empty list and a single box.
    for (const std::string& bad : {missing, std::string(VANTOR_BINARY_DIR)}) {
        CManufacturerList empty;
        CScriptedUserInterface ui2;
        EXPECT_EQ(LoadDeviceList(bad, empty, ui2), 0) << bad;
        EXPECT_TRUE(empty.empty());
        // Asserted rather than expected, since the next line indexes the first box.
        ASSERT_EQ(ui2.boxes.size(), 1u);
        EXPECT_EQ(ui2.boxes[0].text, "Error - Can't open device list file '" + bad + "'!");
    }
}

TEST(DeviceFileParser, ReadsAHugeLineWithoutAnEnd) {
    // Ten megabytes of name overflow with no "&": dropped, and the end of the
    // file is reported once.
    std::string file = "#A\n" + std::string(10 * 1024 * 1024, 'N');
    CManufacturerList list;
    CScriptedUserInterface ui;
    EXPECT_EQ(ParseDeviceList(file, kPath, list, ui), 1);
    // The maker was complete before the long name began, so it stays. The device never reached its
    // &, so not even its first 20 characters appear.
    EXPECT_EQ(Describe(list), "A{}");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kEndOfFile);
}

// Keeps the free text lines and drops those given by status code, so the counts below cover text
// lines alone.
struct CLines : CResponseLog {
    void AddMessage(StatusCode, const std::string&) override {}
    void AddText(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

TEST(DeviceFileParser, AGarbageFileShowsThreeBoxesAndCountsTheRest) {
    // 31 entries without a code, one per block, and a last one cut off by the end.
    std::string file;
    // The missing code ends the block at once, and the next header stands on the following line,
    // so each round gives exactly one error.
    for (int i = 0; i < 31; ++i)
        file += "#M" + std::to_string(i) + "\nNOCODE;\n";
    // The code has no closing ;, which adds an end of file error as number 32.
    file += "#LAST\nX&1";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> boxes;
        size_t lines;
    };
    // The first three errors get a box each, and one further box sums up the others: 32 - 3 = 29.
    // With four errors the wording turns singular, and with exactly three there is no summary.
    const Case cases[] = {
        {"32 errors",
         file,
         {kMissingCode, kMissingCode, kMissingCode,
          "29 more errors were found in '/data/M500.DAT'.\nEvery error is listed in the "
          "response window."},
         32},
        {"one more than the boxes",
         "#A\nX;\n#B\nY;\n#C\nZ;\n#D\nW;\n",
         {kMissingCode, kMissingCode, kMissingCode,
          "1 more error was found in '/data/M500.DAT'.\nEvery error is listed in the response "
          "window."},
         4},
        {"as many as the boxes",
         "#A\nX;\n#B\nY;\n#C\nZ;\n",
         {kMissingCode, kMissingCode, kMissingCode},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CManufacturerList list;
        CScriptedUserInterface ui;
        CLines log;
        CDeviceListReport report;
        // The result stays 1 however many errors there are. Log and report are trailing pointers
        // that other tests leave out.
        EXPECT_EQ(ParseDeviceList(c.file, kPath, list, ui, &log, &report), 1);
        std::vector<std::string> texts;
        for (const auto& box : ui.boxes)
            texts.push_back(box.text);
        EXPECT_EQ(texts, c.boxes);
        // The limit applies to boxes alone: each error gets its own log line and counts in the
        // report, while the summary box adds no line.
        EXPECT_EQ(log.lines.size(), c.lines);
        EXPECT_EQ(report.formatErrors, static_cast<int>(c.lines));
        // Even the smallest case here must refresh the interface at least once.
        EXPECT_GT(ui.refreshes, 0);
    }
}

TEST(DeviceFileParser, EveryErrorGoesToTheResponseWindowWithItsLine) {
    CManufacturerList list;
    CScriptedUserInterface ui;
    CLines log;
    // CR LF line ends count as one line each.
    ParseDeviceList("comment\r\n#A\r\nX&1;\r\nNOCODE;\r\n#B\r\nY&2;\r\n  Z", kPath, list, ui, &log);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Error encountered in '/data/M500.DAT'. Missing device code (line 4)",
                             "Error encountered in '/data/M500.DAT'. Unexpected end of file"}));
    EXPECT_EQ(Describe(list), "A{X=1}B{Y=2}");
}

// A person who asks to stop once the load has asked a number of times.
class CInterruptingPerson : public CScriptedUserInterface {
public:
    explicit CInterruptingPerson(int answersBeforeStop) : m_left(answersBeforeStop) {}
    bool InterruptRequested() override {
        // The question answered with yes is counted too, so a stop after n refusals leaves asked
        // at n + 1.
        ++asked;
        // The old value is tested before it drops. Starting at 3, the calls see 3, 2 and 1 and
        // return false, and the fourth sees 0 and returns true; starting at 0, the first call
        // already stops the load.
        return m_left-- <= 0;
    }
    int asked = 0;

private:
    int m_left;
};

TEST(DeviceFileParser, AnInterruptedGarbageLoadCountsNothingMore) {
    std::string file;
    for (int i = 0; i < 10000; ++i)
        file += "#M\nNOCODE;\n";
    CManufacturerList list;
    // Zero refusals: the very first question stops the load.
    CInterruptingPerson person(0);
    CLines log;
    CDeviceListReport report;
    EXPECT_EQ(ParseDeviceList(file, kPath, list, person, &log, &report), 0);
    EXPECT_TRUE(report.interrupted);
    // The load gets past the box limit before it first asks. That makes the next check meaningful:
    // the boxes number exactly the limit, so an interrupted load shows no summary of further
    // errors.
    EXPECT_GT(report.formatErrors, kMaxFormatErrorBoxes);
    EXPECT_EQ(person.boxes.size(), static_cast<size_t>(kMaxFormatErrorBoxes));
    EXPECT_EQ(log.lines.size(), static_cast<size_t>(report.formatErrors));
}

TEST(DeviceFileParser, ALongLoadStopsSoonAfterAnInterrupt) {
    const std::string path = std::string(VANTOR_BINARY_DIR) + "/parser-interrupt.dat";
    constexpr int kDevices = 200000;
    {
        std::ofstream out(path);
        out << "#INTEL\n";
        // Starting at 0x100000 gives each code six hex digits, the most the reader keeps; the last
        // is 130d3f. std::dec is needed because the hex setting sticks to the stream and would
        // change the number in the next name.
        for (int i = 0; i < kDevices; ++i)
            out << "DEVICE-" << i << " & " << std::hex << (0x100000 + i) << std::dec << ";\n";
        out << ".\n";
        // A long stretch without entries, so that an interrupt can also fall between two blocks.
        for (int i = 0; i < 10000; ++i)
            out << "comment line " << i << "\n";
        out << "#AMD\nPAL16L8 & 5F0001;\n.\n";
    }
    struct Case {
        int answersBeforeStop;
        bool interrupted;
    };
    // The second stops among the comment lines after the first block.
    for (const Case c : {Case{3, true}, Case{49, true}, Case{1000, false}}) {
        SCOPED_TRACE(c.answersBeforeStop);
        CManufacturerList list;
        CInterruptingPerson person(c.answersBeforeStop);
        CDeviceListReport report;
        // No log is passed, but the report still has to be filled.
        const int result = LoadDeviceList(path, list, person, nullptr, &report);
        EXPECT_EQ(report.interrupted, c.interrupted);
        EXPECT_EQ(result, c.interrupted ? 0 : 1);
        EXPECT_TRUE(person.boxes.empty());
        // An interrupted load returns 0 but leaves what it has read in the list, so the first
        // maker must be there.
        ASSERT_FALSE(list.empty());
        const size_t read = list[0]->Devices().size();
        if (!c.interrupted) {
            EXPECT_EQ(read, static_cast<size_t>(kDevices));
            EXPECT_EQ(list.size(), 2u);
            continue;
        }
        // Asked once more after the answers that let it go on, and no further;
        // nothing after the interrupt is read.
        EXPECT_EQ(person.asked, c.answersBeforeStop + 1);
        // At most 4096 devices may be read per question. With 3 refusals that is 4 * 4096 = 16384.
        // With 49 the bound is 204800, above the 200000 in the file, so there the list size below
        // shows the stop.
        EXPECT_LE(read, static_cast<size_t>(c.answersBeforeStop + 1) * 4096);
        EXPECT_EQ(list.size(), 1u);
    }
    std::remove(path.c_str());
}

}  // namespace

TEST(DeviceFileParser, AMappedFileReadsAsItsBytesDoToItsLastLine) {
    // Megabytes past the pages a mapped load gives back behind it, CR LF
    // throughout, with an error at the end whose line is counted over all of them.
    const std::string path = std::string(VANTOR_BINARY_DIR) + "/parser-mapped.dat";
    std::string file = "#INTEL\r\n";
    constexpr int kDevices = 400000;
    // The codes cycle through 10 to 19 with the last digit of i, so the last device, 399999, has
    // code 19.
    for (int i = 0; i < kDevices; ++i)
        file += "DEVICE-" + std::to_string(i) + " & 1" + std::to_string(i % 10) + ";\r\n";
    file += ".\r\n#AMD\r\nNOCODE;\r\n.\r\n";
    {
        std::ofstream out(path, std::ios::binary);
        out << file;
    }
    CManufacturerList loaded, parsed;
    CScriptedUserInterface ui, ui2;
    CLines loadLog, parseLog;
    EXPECT_EQ(LoadDeviceList(path, loaded, ui, &loadLog), 1);
    // The same bytes go through the in-memory parser as a reference. Its path differs from the one
    // on disk, so the log lines are compared by their ending.
    EXPECT_EQ(ParseDeviceList(file, kPath, parsed, ui2, &parseLog), 1);
    // The file goes away before the catalogue is looked at; names and codes have to outlive the
    // load.
    std::remove(path.c_str());
    ASSERT_EQ(loaded.size(), 2u);
    ASSERT_EQ(loaded[0]->Devices().size(), static_cast<size_t>(kDevices));
    // The blank before the & belongs to the name.
    EXPECT_EQ(loaded[0]->Devices()[kDevices - 1]->Name(), "DEVICE-399999 ");
    EXPECT_EQ(loaded[0]->Devices()[kDevices - 1]->Code(), "19");
    EXPECT_EQ(Describe(loaded), Describe(parsed));
    const std::string line = "(line " + std::to_string(kDevices + 4) + ")";
    ASSERT_EQ(loadLog.lines.size(), 1u);
    EXPECT_TRUE(loadLog.lines[0].ends_with(line)) << loadLog.lines[0];
    ASSERT_EQ(parseLog.lines.size(), 1u);
    EXPECT_TRUE(parseLog.lines[0].ends_with(line)) << parseLog.lines[0];
}
