#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/DumpRun.h"

namespace {

TEST(DumpOption, TakesTwoHexAddressesInOrder) {
    struct Case {
        const char* value;
        int taken;
        uint32_t start;
        uint32_t end;
    };
    const Case cases[] = {
        {"0:FF", 1, 0, 0xFF},
        {"1f8:0204", 1, 0x1F8, 0x204},
        {"FFFFFF00:FFFFFFFF", 1, 0xFFFFFF00, 0xFFFFFFFF},
        {"10:10", 1, 0x10, 0x10},
        {"20:10", -1, 0, 0},    // the end below the start
        {"0x10:20", -1, 0, 0},  // digits only
        {"10", -1, 0, 0},       // no end
        {":10", -1, 0, 0},
        {"100000000:1", -1, 0, 0},  // more than 32 bits
        {"10:2G", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::string> words = {"vantor-batch", "--dump", c.value};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        int i = 1;
        std::optional<CDumpRange> range;
        std::string problem;
        EXPECT_EQ(ParseDumpOption(int(argv.size()), argv.data(), i, range, problem), c.taken);
        if (c.taken == 1) {
            ASSERT_TRUE(range);
            EXPECT_EQ(range->start, c.start);
            EXPECT_EQ(range->end, c.end);
            EXPECT_EQ(i, 2);
        } else {
            EXPECT_FALSE(range);
            EXPECT_FALSE(problem.empty());
        }
    }
    std::vector<std::string> other = {"vantor-batch", "--checksum"};
    char* argv[] = {other[0].data(), other[1].data()};
    int i = 1;
    std::optional<CDumpRange> range;
    std::string problem;
    EXPECT_EQ(ParseDumpOption(2, argv, i, range, problem), 0);
    char* last[] = {other[0].data(), const_cast<char*>("--dump")};
    EXPECT_EQ(ParseDumpOption(2, last, i, range, problem), -1) << "a value is needed";
}

}  // namespace
