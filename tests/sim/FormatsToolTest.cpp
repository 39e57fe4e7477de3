// The codecs against files made and read by independent tools: objcopy and
// srec_cat write fixtures that our decoders must load byte-exact, and
// srec_cat must read back byte-exact what our encoders write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/formats/Formats.h"
#include "tests/sim/FormatsTestSupport.h"

namespace sim {
namespace {

namespace fs = std::filesystem;
using testing::DecodeAll;
using testing::Pattern;

// Asks the shell, whose command -v exits with 0 when it finds the name. The name goes in unquoted,
// so it has to be a plain command name.
bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives each test its own temporary directory, in which Write, Run and Read pass files to a tool
// and back by bare name. Writing a name again replaces the file, so the cases of one test can
// share names.
class FormatsToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vantor-formats-XXXXXX").string();
        // mkdtemp puts the real name over the XXXXXX in place, so it needs a mutable string, and
        // m_dir is set only after that has worked.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // Given an error_code, remove_all reports a file system error there instead of throwing,
        // so a failed clean-up does not fail the test.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<uint8_t> Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        // Stream buffer iterators hand over raw bytes, including the whitespace that formatted
        // reads would skip. A file that cannot be opened gives an empty vector.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Runs a tool line in the temporary directory; the test fails when it does.
    void Run(const std::string& command) const {
        // The redirect belongs to the tool, so its messages land in tool.err in the temporary
        // directory, ready to be quoted on failure. The quotes let the path contain spaces.
        const std::string line = "cd '" + m_dir.string() + "' && " + command + " 2>tool.err";
        const int rc = std::system(line.c_str());
        const auto err = Read("tool.err");
        // ASSERT_EQ returns without a value, so Run has to stay void.
        ASSERT_EQ(rc, 0) << command << ": " << std::string(err.begin(), err.end());
    }

    fs::path m_dir;
};

struct ToolCase {
    const char* tool;
    std::string command;  // reads image.bin, writes out.file
    char code;
    uint32_t fileAddress;  // where the tool put the image's first byte
};

// Each image lands at RAM 0x40 whatever the address the tool gave it.
TEST_F(FormatsToolTest, DecodesWhatToolsWrite) {
    const ToolCase cases[] = {
        {"objcopy", "objcopy -I binary -O ihex image.bin out.file", 'I', 0},
        {"objcopy", "objcopy -I binary -O ihex --change-addresses 0x2FFF0 image.bin out.file", 'I',
         0x2FFF0},
        {"objcopy", "objcopy -I binary -O srec image.bin out.file", '5', 0},
        {"objcopy", "objcopy -I binary -O srec --change-addresses 0x2FFF0 image.bin out.file", '5',
         0x2FFF0},
        {"srec_cat", "srec_cat image.bin -binary -offset 0x1FFF0 -o out.file -intel", 'I', 0x1FFF0},
        {"srec_cat",
         "srec_cat image.bin -binary -offset 0x1FFF0 -o out.file -intel -address-length=3", '4',
         0x1FFF0},
        {"srec_cat",
         "srec_cat image.bin -binary -offset 0x1FFF0 -o out.file -intel -address-length=3", 'I',
         0x1FFF0},
        {"srec_cat", "srec_cat image.bin -binary -offset 0xFFF0 -o out.file -motorola", '5',
         0xFFF0},
        {"srec_cat", "srec_cat image.bin -binary -offset 0xFFFFF0 -o out.file -motorola", '5',
         0xFFFFF0},
        {"srec_cat",
         "srec_cat image.bin -binary -offset 0x10 -o out.file -motorola -address-length=4", '5',
         0x10},
        {"srec_cat", "srec_cat image.bin -binary -offset 0x1000 -o out.file -ascii-hex", '9',
         0x1000},
        {"srec_cat", "srec_cat image.bin -binary -offset 0x12340 -o out.file -ascii-hex", '9',
         0x12340},
    };
    // 70000 bytes are more than 64 KiB, so even an image placed at address 0 ends at 0x1116F,
    // beyond what 16-bit addresses reach.
    const auto image = Pattern(70000, 21);
    for (const auto& c : cases) {
        if (!HaveTool(c.tool))
            GTEST_SKIP() << c.tool << " is not installed";
        SCOPED_TRACE(c.command);
        Write("image.bin", image);
        Run(c.command);
        // The int64_t keeps the subtraction signed: file address 0 gives offset -0x40, where
        // 32-bit unsigned arithmetic would give 0xFFFFFFC0. For 0x2FFF0 the offset is 0x2FFB0, and
        // RAM 0x40 maps back to 0x2FFF0.
        const RamWindow window{0x40, 0x40 + 70000 - 1, int64_t{c.fileAddress} - 0x40};
        std::vector<uint8_t> ram(0x40 + 70000 + 0x40, 0xEE);
        EXPECT_EQ(DecodeAll(c.code, Read("out.file"), ram, window), DecodeStatus::Complete);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), ram.begin() + 0x40));
        // The 0x40 bytes before the image and the 0x40 after it must all keep their fill.
        EXPECT_EQ(std::count(ram.begin(), ram.begin() + 0x40, 0xEE) +
                      std::count(ram.end() - 0x40, ram.end(), 0xEE),
                  0x80);
    }
}

// srec_cat reads our files back to the same bytes, and a tool-made file
// carried through RAM into every other format decodes to the same RAM.
TEST_F(FormatsToolTest, ToolsReadWhatWeWriteAndFormatsConvert) {
    if (!HaveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat is not installed";
    struct Case {
        char code;
        const char* srecFormat;
        // For '5' the first window ends at file address 0x1009F and needs 24-bit addresses, while
        // the second starts at 0x1000010 and needs 32-bit ones.
        RamWindow window;
    } cases[] = {
        {'4', "-intel", {0x20, 0x2000F, 0x7FF0}},   // two segments
        {'4', "-intel", {0x20, 0x1001F, 0xFFFF0}},  // above 1 MiB
        {'I', "-intel", {0x20, 0x1001F, 0x123FFF0}},   {'5', "-motorola", {0x20, 0x11F, 0xFF80}},
        {'5', "-motorola", {0x20, 0x1001F, 0xFFFFF0}}, {'9', "-ascii-hex", {0x20, 0x2001F, 0x1000}},
    };
    const auto ram = Pattern(0x20100, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code << " offset " << std::hex << c.window.offset);
        Write("ours.file", Encode(c.code, ram, c.window, 8));
        // File address of the first window byte. srec_cat shifts the data down by it, because a
        // binary file starts at address 0 and would otherwise have a gap in front: 0x20 + 0x7FF0
        // means a shift of 32784.
        const int64_t first = int64_t{c.window.start} + c.window.offset;
        Run("srec_cat ours.file " + std::string(c.srecFormat) + " -offset -" +
            std::to_string(first) + " -o back.bin -binary");
        const std::vector<uint8_t> expected(ram.begin() + c.window.start,
                                            ram.begin() + c.window.stop + 1);
        EXPECT_EQ(Read("back.bin"), expected);
    }

    // A tool-made S-record file through RAM into each of our formats and back.
    Write("image.bin", std::vector<uint8_t>(ram.begin(), ram.begin() + 5000));
    Run("srec_cat image.bin -binary -offset 0x3FF00 -o tool.s19 -motorola");
    // RAM 0x100 stands for file address 0x3FF00, and the 5000 bytes run to 0x41287, across a 64
    // KiB boundary.
    const RamWindow window{0x100, 0x100 + 5000 - 1, 0x3FF00 - 0x100};
    std::vector<uint8_t> loaded(0x2000, 0);
    ASSERT_EQ(DecodeAll('5', Read("tool.s19"), loaded, window), DecodeStatus::Complete);
    ASSERT_TRUE(std::equal(loaded.begin() + 0x100, loaded.begin() + 0x100 + 5000, ram.begin()));
    // '0' is left out because it stores one fuse per byte and would reduce other values to 0 or 1.
    for (char code : std::string("459ADI")) {
        std::vector<uint8_t> again(0x2000, 0);
        EXPECT_EQ(DecodeAll(code, Encode(code, loaded, window, 8), again, window),
                  DecodeStatus::Complete)
            << code;
        // Both buffers start as zeros, so comparing them whole also catches a non-zero byte
        // written outside the window.
        EXPECT_EQ(again, loaded) << code;
    }
}

}  // namespace
}  // namespace sim
