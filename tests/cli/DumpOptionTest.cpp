/*
 * Feeds the dump option's START:END values to its parser and checks that a good one fills the
 * range and a bad one gives a problem text and leaves the range unset.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/DumpRun.h"

namespace {

TEST(DumpOption, TakesTwoHexAddressesInOrder) {
    struct Case {
        const char* value;
        bool taken;
        uint32_t start;
        uint32_t end;
    };
    // Both ends belong to the range, so 10:10 is allowed. Letter case and leading zeros do not
    // matter: "1f8:0204" gives 0x1F8 and 0x204.
    const Case cases[] = {
        {"0:FF", true, 0, 0xFF},
        {"1f8:0204", true, 0x1F8, 0x204},
        {"FFFFFF00:FFFFFFFF", true, 0xFFFFFF00, 0xFFFFFFFF},
        {"10:10", true, 0x10, 0x10},
        {"20:10", false, 0, 0},    // the end below the start
        {"0x10:20", false, 0, 0},  // digits only
        {"10", false, 0, 0},       // no end
        {":10", false, 0, 0},
        {"100000000:1", false, 0, 0},  // more than 32 bits
        {"10:2G", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::optional<CDumpRange> range;
        const std::string problem = ParseDumpRange(c.value, range);
        EXPECT_EQ(problem.empty(), c.taken) << problem;
        // This stops the test on a mismatch because the range is dereferenced below.
        ASSERT_EQ(range.has_value(), c.taken);
        if (c.taken) {
            EXPECT_EQ(range->start, c.start);
            EXPECT_EQ(range->end, c.end);
        }
    }
}

}  // namespace
