// vantor-batch --serials at one station deciding the run of a station that is
// gone, on both engines: the answer is what the journal keeps, the record names
// the station that decided, and a run still in progress is only told.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRunner.h"
#include "TestCluster.h"
#include "common/StationName.h"
#include "platform/StationDatabaseChoice.h"

namespace {

namespace fs = std::filesystem;

class DecideFromElsewhere : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vantor-decide-" + std::to_string(::getpid()) + "-" + GetParam());
        fs::remove_all(root);
        fs::create_directories(root / "config");
        if (GetParam() == "Sqlite") {
            target = (root / "station.db").string();
        } else {
            if (CTestCluster::Dir().empty())
                GTEST_SKIP() << CTestCluster::Reason();
            target = CTestCluster::NewDatabase();
        }
    }
    void TearDown() override { fs::remove_all(root); }

    std::unique_ptr<CStationDatabase> Open(const std::string& profile) const {
        std::string error;
        auto db = OpenStationDatabase(target, profile, error);
        EXPECT_TRUE(db) << error;
        return db;
    }

    // A program of the station "right" that reserves a number and dies; the
    // number, once the database knows its program is gone.
    uint64_t GoneRun(CStationDatabase& here) {
        const pid_t child = ::fork();
        if (child == 0) {
            auto db = Open("right");
            ::_exit(db && db->Reserve(Request()) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // A server learns of a dead client a moment after it died.
        for (int tries = 0; tries < 200; ++tries) {
            auto gone = here.InterruptedElsewhere();
            if (gone && !gone->empty())
                return gone->back().number;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the dead program's run is never seen as gone";
        return 0;
    }

    static CSerialRequest Request() {
        CSerialRequest request;
        request.range = "ascii-dec/4/0,1,2,3";
        request.largest = 9999;
        request.sockets = {1};
        request.device = "INTEL/27C010-XX";
        return request;
    }

    ProcessResult Serials(const std::vector<std::string>& more) const {
        ProcessSpec launch;
        launch.program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
        launch.args = {"--profile", "left", "--station-db", target, "--serials"};
        launch.args.insert(launch.args.end(), more.begin(), more.end());
        launch.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
                      {"XDG_DATA_HOME", root.string()}};
        launch.outPath = (root / "out").string();
        launch.errPath = (root / "err").string();
        return RunProcess(launch);
    }

    fs::path root;
    std::string target;
};

TEST_P(DecideFromElsewhere, APersonDecidesAGoneStationsRunAndALiveOneIsOnlyTold) {
    auto here = Open("observer");
    ASSERT_TRUE(here);
    // This test's own reservation is a run in progress of the station "live".
    auto live = Open("live");
    ASSERT_TRUE(live);
    auto held = live->Reserve(Request());
    ASSERT_TRUE(held) << live->Error();
    const uint64_t liveNumber = held->front().number;

    const struct {
        std::vector<std::string> options;
        int status;
        const char* state;  // of the gone run's number after the run
    } cases[] = {
        {{}, 0, "reserved"},  // nobody on standard input: the listing only
        {{"--answer", "cancel"}, 8, "reserved"},
        {{"--answer", "no"}, 0, "free"},
        {{"--answer", "yes"}, 0, "committed"},
    };
    size_t decisions = 0;
    size_t undecided = 0;  // runs of the cases before, left undecided
    std::set<uint64_t> freed;
    for (const auto& c : cases) {
        const std::string answer = c.options.empty() ? "none" : c.options.back();
        SCOPED_TRACE(answer);
        // Each case's own gone run; an undecided one is decided by the next case
        // too, as one question for the station.
        const uint64_t number = GoneRun(*here);
        const ProcessResult run = Serials(c.options);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find("\t" + StationName("right") + "\n"), std::string::npos) << run.out;
        const bool asked = !c.options.empty();
        EXPECT_EQ(run.err.find("vantor-batch: serial number " + std::to_string(liveNumber) +
                               " of station " + StationName("live") +
                               " is reserved by a run in progress") != std::string::npos,
                  asked)
            << run.err;
        auto all = here->List(0, UINT64_MAX);
        ASSERT_TRUE(all) << here->Error();
        std::string state = "free";
        for (const CSerialEntry& entry : *all) {
            if (entry.number == number)
                state = entry.state == CSerialEntry::State::Committed ? "committed" : "reserved";
            if (entry.number == liveNumber) {
                EXPECT_EQ(entry.state, CSerialEntry::State::Reserved) << "the live run is kept";
            }
        }
        EXPECT_EQ(state, c.state);
        ++undecided;
        auto gone = here->InterruptedElsewhere();
        ASSERT_TRUE(gone) << here->Error();
        EXPECT_EQ(gone->size(), std::string(c.state) == "reserved" ? undecided : 0u);
        std::vector<CLogRow> records;
        ASSERT_TRUE(here->ReadLog("", [&records](const CLogRow& row) {
            if (row.kind == "serial-decided")
                records.push_back(row);
            return true;
        })) << here->Error();
        if (std::string(c.state) == "reserved") {
            EXPECT_EQ(records.size(), decisions);
            continue;
        }
        // The runs the cases before left undecided were in the same question.
        const size_t added = undecided;
        decisions += added;
        undecided = 0;
        ASSERT_EQ(records.size(), decisions);
        for (size_t k = records.size() - added; k < records.size(); ++k)
            if (answer == "no")
                freed.insert(std::stoull(records[k].serials));
        EXPECT_EQ(records.back().station, StationName("left"));
        EXPECT_EQ(records.back().answer, answer == "yes" ? "used" : "free");
        EXPECT_NE(records.back().text.find("of station " + StationName("right")), std::string::npos)
            << records.back().text;
        EXPECT_EQ(records.back().serials, std::to_string(number));
    }
    // The freed numbers come out once more, to the next run, and no number is
    // held twice.
    auto next = here->Reserve(Request());
    ASSERT_TRUE(next) << here->Error();
    auto all = here->List(0, UINT64_MAX);
    ASSERT_TRUE(all);
    std::set<uint64_t> numbers;
    for (const CSerialEntry& entry : *all)
        EXPECT_TRUE(numbers.insert(entry.number).second) << entry.number;
    EXPECT_EQ(freed.size(), 3u);
    EXPECT_TRUE(freed.contains(next->front().number)) << next->front().number;
}

INSTANTIATE_TEST_SUITE_P(Engines, DecideFromElsewhere, testing::Values("Sqlite", "Postgres"),
                         [](const testing::TestParamInfo<std::string>& engine) {
                             return engine.param;
                         });

}  // namespace
