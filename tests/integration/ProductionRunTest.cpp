#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "batch/BatchProcessor.h"
#include "cli/BatchRun.h"
#include "common/ExitStatus.h"
#include "common/ObservedUserInterface.h"
#include "common/SettingsStore.h"
#include "common/System.h"
#include "platform/SqliteStationDatabase.h"
#include "registry/CommandRegistry.h"
#include "sim/Engine.h"
#include "sim/PtyHost.h"
#include "testing/ScriptedUserInterface.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A whole production run as a line station runs it: the device selected, an
// Intel hex image made by objcopy sent, four sockets serialised with numbers of
// their own, ten times an operator prompt, Program and Verify, and the device
// read back, on the serial link over a pseudo-terminal to the simulator.
TEST(ProductionRun, TenGangRunsLeaveTheImageAndUniqueSerialNumbersInEverySocket) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vantor-prod-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);

    std::string image(0x2000, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    std::ofstream(root / "image.bin", std::ios::binary) << image;
    const std::string objcopy = "objcopy -I binary -O ihex " + (root / "image.bin").string() + " " +
                                (root / "image.hex").string();
    ASSERT_EQ(std::system(objcopy.c_str()), 0);

    std::string batch =
        "; production run of the 28C64A\n"
        "DS 2210C1\n"
        "FSF 4\n"
        "FS \"" +
        (root / "image.hex").string() +
        "\"\n"
        "OLAD\nOLBU 4\nOLNV 1000\nOLC 0 1FF0\nOLCL\nOLSU\nOL1\n"
        "!\"Put four new parts in the sockets\"\n";
    // Every socket holds a number of its own and the RAM one image: Verify
    // compares the image without the number's digits.
    for (int run = 0; run < 10; ++run)
        batch += "ML 0 0 1FFF\n!DP\nML 0 0 1FEF\nDV\n";
    batch +=
        "OL0\nML 0 0 1FFF\nDL\nFRF 13\nFRS 2000\nFR \"" + (root / "back.bin").string() + "\"\n";
    std::ofstream(root / "run.bch") << batch;

    sim::Options options;
    options.model = "M500";
    options.dataDir = VANTOR_SOURCE_DIR "/data";
    std::string error;
    std::unique_ptr<sim::CEngine> made = sim::CEngine::Create(options, error);
    ASSERT_TRUE(made) << error;
    sim::CEngine& engine = *made;
    std::unique_ptr<sim::CPtyHost> host = sim::CPtyHost::Start(std::move(made), error);
    ASSERT_TRUE(host) << error;

    CPosixSystem system;
    CScriptedUserInterface person;
    CObservedUserInterface observed(person);
    CMemorySettingsStore store;
    store.WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data/");
    auto app = std::make_unique<CApplication>(system, observed, store, RegisterCommands);
    ASSERT_TRUE(app->CreateMainWindow(""));
    CMainFrame& frame = app->MainFrame();
    observed.Attach(frame.events);
    const std::string journal = (root / "journal.db").string();
    app->Document().serialisation.openJournal = [journal](std::string& why) {
        return std::unique_ptr<CStationDatabase>(CSqliteStationDatabase::Open(journal, why));
    };
    frame.BindDevice(0, host->slavePath());
    ASSERT_TRUE(app->StartProgrammer());

    FILE* events = std::fopen((root / "events.jsonl").c_str(), "w");
    ASSERT_NE(events, nullptr);
    AddJsonEvents(frame.events, events);
    const int status = RunBatchFile(*app, system, (root / "run.bch").string(), false, stderr);
    CRunEvent end;
    end.kind = CRunEvent::Kind::RunEnd;
    end.exitStatus = status;
    end.passed = frame.statistics.programmedPassed;
    end.failed = frame.statistics.programmedFailed;
    frame.events.Emit(end);
    std::fclose(events);
    EXPECT_EQ(status, kExitSuccess);

    EXPECT_EQ(frame.statistics.programmedPassed, 40u);
    EXPECT_EQ(frame.statistics.programmedFailed, 0u);

    // The operator was asked before every gang run.
    int prompts = 0;
    for (const auto& box : person.boxes)
        prompts += box.text == "Put four new parts in the sockets";
    EXPECT_EQ(prompts, 10);

    // Last gang: numbers 1036 to 1039, one socket each, over the image.
    app.reset();
    host->stop();
    for (int socket = 0; socket < 4; ++socket) {
        const std::vector<uint8_t> device = engine.SocketImage(socket);
        ASSERT_GE(device.size(), 0x2000u);
        std::string serial(device.begin() + 0x1FF0, device.begin() + 0x1FF4);
        const std::string expected = std::to_string(1036 + socket);
        std::string reversed(serial.rbegin(), serial.rend());
        EXPECT_TRUE(serial == expected || reversed == expected) << socket << ": " << serial;
        EXPECT_EQ(std::string(device.begin(), device.begin() + 0x1FF0), image.substr(0, 0x1FF0))
            << "socket " << socket;
    }
    const std::string back = ReadFile(root / "back.bin");
    ASSERT_EQ(back.size(), 0x2000u);
    EXPECT_EQ(back.substr(0, 0x1FF0), image.substr(0, 0x1FF0));

    // Every line of the stream is one JSON object a JSON tool reads, and the
    // run's counts are the statistics'.
    const std::string check =
        "python3 -m json.tool --json-lines " + (root / "events.jsonl").string() + " > /dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
    std::ifstream stream(root / "events.jsonl");
    std::string line;
    int lines = 0;
    std::string last;
    int committed = 0;
    while (std::getline(stream, line)) {
        ++lines;
        last = line;
        committed += line.rfind("{\"event\":\"serial\",\"phase\":\"committed\",", 0) == 0;
    }
    EXPECT_EQ(committed, 10);
    EXPECT_GT(lines, 100);
    EXPECT_EQ(last, "{\"event\":\"run\",\"exitStatus\":0,\"passed\":40,\"failed\":0}");
    std::filesystem::remove_all(root);
}

}  // namespace
