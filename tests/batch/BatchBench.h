// A started program on a simulated programmer in the test's own process (the
// engine on its own clock, so device operations take no time), and the batch
// interpreter over it: what the person saw, what the programmer received and
// what its sockets hold can all be looked at after a run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "batch/BatchProcessor.h"
#include "common/SettingsStore.h"
#include "link/ProgrammerLink.h"
#include "platform/SqliteStationDatabase.h"
#include "registry/CommandRegistry.h"
#include "sim/Engine.h"
#include "sim/Options.h"
#include "testing/EngineTransport.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"

// The simulator's engine, taking the binary formats the simulator lacks (B, C, H)
// as plain binary: bytes that may be anything, as theirs are.
class CBenchTransport : public CEngineTransport {
public:
    using CEngineTransport::CEngineTransport;
    long Write(const uint8_t* bytes, size_t count) override {
        std::string line(reinterpret_cast<const char*>(bytes), count);
        if (line == "S1 B\r" || line == "S1 C\r" || line == "S1 H\r")
            line = "S1 D\r";
        return CEngineTransport::Write(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    }
};

struct CBatchBench {
    // faults: the simulator's --fault texts.
    ::testing::AssertionResult Start(const std::string& model = "M500",
                                     const std::vector<std::string>& faults = {}) {
        static int serial = 0;
        root = std::filesystem::temp_directory_path() /
               ("vantor-bch-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        sim::Options options;
        options.model = model;
        options.dataDir = VANTOR_SOURCE_DIR "/data";
        std::string error;
        for (const std::string& fault : faults)
            if (!sim::ParseFault(fault, options.faults, error))
                return ::testing::AssertionFailure() << error;
        engine = sim::CEngine::Create(options, error);
        if (!engine)
            return ::testing::AssertionFailure() << error;
        store.WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data/");
        app = std::make_unique<CApplication>(system, ui, store, RegisterCommands);
        if (!app->CreateMainWindow(""))
            return ::testing::AssertionFailure() << "no main window";
        app->MainFrame().openSerialPort = [this](int, const std::string&) {
            auto transport = std::make_unique<CBenchTransport>(*engine);
            wire = transport.get();
            return std::make_unique<CProgrammerLink>(system, std::move(transport));
        };
        const std::string journalPath = (root / "journal.db").string();
        app->Document().serialisation.openJournal = [journalPath](std::string& why) {
            return std::unique_ptr<CStationDatabase>(
                CSqliteStationDatabase::Open(journalPath, why));
        };
        app->Document().AddLineListener([this](const std::string& line) { lines.push_back(line); });
        if (!app->StartProgrammer())
            return ::testing::AssertionFailure() << "the programmer did not start";
        return ::testing::AssertionSuccess();
    }
    ~CBatchBench() {
        app.reset();
        std::filesystem::remove_all(root);
    }

    // Writes text as a batch file and runs it; the lines and commands of the
    // run only (start-up's are dropped).
    int Run(const std::string& text, const std::string& name = "run.bch") {
        const std::filesystem::path path = root / name;
        std::ofstream(path, std::ios::binary) << text;
        lines.clear();
        ui.boxes.clear();
        if (wire)
            wire->written.clear();
        CBatchProcessor processor(*app, system);
        processor.maxRetries = maxRetries;
        processor.onSkippedLine = [this](int number, const std::string& line,
                                         const std::string& why) {
            skipped.push_back(std::to_string(number) + ": " + why + ": " + line);
        };
        processor.Run(path.string());
        summary = processor.Summary();
        return processor.ExitStatus();
    }
    // The lines between the start and the finish (or abort) line.
    std::vector<std::string> Body() const {
        if (lines.size() < 2)
            return lines;
        return {lines.begin() + 1, lines.end() - 1};
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : ui.boxes)
            texts.push_back(box.text);
        return texts;
    }
    // Command lines the programmer received that start with prefix.
    std::vector<std::string> Sent(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : wire->written)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
    std::string Path(const std::string& name) const { return (root / name).string(); }

    std::filesystem::path root;
    std::unique_ptr<sim::CEngine> engine;
    CEngineTransport* wire = nullptr;
    CFakeSystem system;
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    std::unique_ptr<CApplication> app;
    std::vector<std::string> lines;
    std::vector<std::string> skipped;
    CBatchSummary summary;
    int maxRetries = 3;
};
