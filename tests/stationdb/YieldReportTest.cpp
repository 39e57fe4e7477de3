// The yield report adds up what the run log says about each Program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/LineReports.h"
#include "common/ExitStatus.h"
#include "common/StationName.h"
#include "platform/SqliteStationDatabase.h"
#include "resources/CommandIds.h"

namespace {

namespace fs = std::filesystem;

// In a station's own file a row's station is this host with the row's profile.
CLogRow End(const std::string& profile, const std::string& device, unsigned command,
            uint16_t status, uint16_t occupied, uint16_t failed) {
    CLogRow row;
    row.time = "2026-12-18T10:00:00.000Z";
    row.kind = "end";
    row.profile = profile;
    row.device = device;
    row.command = command;
    // The result bits count only beside a status, so each row built here says that it has one.
    row.hasStatus = true;
    row.status = status;
    row.occupiedSockets = occupied;
    row.failedSockets = failed;
    return row;
}

// Without a since time the whole log counts, an empty station means all stations, and a csv path
// asks for the table as a file as well.
CYieldOptions Options(std::optional<std::string> since, std::string station = "",
                      std::string csv = "") {
    CYieldOptions options;
    options.since = std::move(since);
    options.station = std::move(station);
    options.csvPath = std::move(csv);
    return options;
}

// Runs the report into a memory stream and returns what it printed. The exit status is checked
// here against expected, so a caller that only cares about the refusal can ignore the text.
std::string Report(CStationDatabase& db, CYieldOptions options, int expected = kExitSuccess) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    EXPECT_EQ(ReportYield(options, db, out, stderr), expected);
    // The stream sets text and size for good only when it is flushed or closed, so the string may
    // be built only after this. The buffer is then the caller's to free.
    std::fclose(out);
    std::string report(text, size);
    std::free(text);
    return report;
}

TEST(YieldReport, PlacedFailedAndFirstPassYieldPerStationAndDevice) {
    // The process id keeps test runs side by side apart, and the removal clears what an earlier
    // process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("vantor-yield-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string error;
    auto db = CSqliteStationDatabase::Open((dir / "station.db").string(), error);
    ASSERT_TRUE(db) << error;
    // For left and 27C010 the rows give 4 + 2 + 0 = 6 passed and 0 + 2 + 1 = 3 failed, so 6 / 9 =
    // 66.7. Were the row that is not a Program counted, there would be 7 failures.
    ASSERT_TRUE(db->AppendLog({
        End("left", "X/27C010", kCmdProgram, 0, 0x0F, 0),         // 4 passed
        End("left", "X/27C010", kCmdProgram, 4, 0x0F, 0x05),      // 2 passed, 2 failed
        End("left", "X/27C010", kCmdProgram, 4, 0x01, 0),         // failed, no socket named
        End("left", "X/27C010", kCmdProgram + 1, 4, 0x0F, 0x0F),  // not a Program
        End("right", "X/27C010", kCmdProgram, 0, 0x01, 0),
        End("right", "Y/29F040", kCmdProgram, 0, 0x03, 0),
    })) << db->Error();
    // The station name depends on the host the test runs on, so the expected text is put together
    // from it.
    const std::string left = StationName("left"), right = StationName("right");
    // The total is worked out from the sums, 9 of 12 = 75.0, and is not the mean of the three
    // yields above it.
    EXPECT_EQ(Report(*db, Options("2026-12-18")),
              "station\tdevice\tpassed\tfailed\tfirst_pass_yield\n" + left +
                  "\tX/27C010\t6\t3\t66.7\n" + right + "\tX/27C010\t1\t0\t100.0\n" + right +
                  "\tY/29F040\t2\t0\t100.0\n"
                  "total\t\t9\t3\t75.0\n");
    EXPECT_EQ(Report(*db, Options("2026-12-18", right)),
              "station\tdevice\tpassed\tfailed\tfirst_pass_yield\n" + right +
                  "\tX/27C010\t1\t0\t100.0\n" + right +
                  "\tY/29F040\t2\t0\t100.0\n"
                  "total\t\t3\t0\t100.0\n");
    // Nothing from a later time on: no yield to show.
    EXPECT_EQ(Report(*db, Options("2026-12-19")),
              "station\tdevice\tpassed\tfailed\tfirst_pass_yield\ntotal\t\t0\t0\t\n");
    // A since text that is no time is a usage error, not an empty report.
    Report(*db, Options("yesterday"), kExitUsage);

    const std::string csv = (dir / "yield.csv").string();
    Report(*db, Options(std::nullopt, "", csv));
    std::FILE* file = std::fopen(csv.c_str(), "r");
    ASSERT_TRUE(file);
    char line[128] = {};
    // fgets keeps the line ending, so these comparisons also cover the CR LF that ends each CSV
    // line.
    ASSERT_TRUE(std::fgets(line, sizeof line, file));
    EXPECT_STREQ(line, "station,device,passed,failed,first_pass_yield\r\n");
    ASSERT_TRUE(std::fgets(line, sizeof line, file));
    EXPECT_EQ(std::string(line), left + ",X/27C010,6,3,66.7\r\n");
    std::fclose(file);
    fs::remove_all(dir);
}

}  // namespace
