#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "common/SettingsStore.h"
#include "common/System.h"
#include "registry/CommandRegistry.h"
#include "sim/PtyHost.h"
#include "testing/ScriptedUserInterface.h"

// The program on the shipped demo data, its first serial port on a simulated
// programmer, started as at launch, with every command line the simulator
// received recorded. The simulator outlives the program that talks to it.
struct DemoProgram {
    ::testing::AssertionResult Start(sim::Options options) {
        options.commandLog = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(line);
        };
        std::string error;
        host = sim::StartInProcess(options, &error);
        if (!host)
            return ::testing::AssertionFailure() << "simulator: " << error;
        store.WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data");
        app = std::make_unique<CApplication>(system, ui, store, RegisterCommands);
        if (!app->CreateMainWindow(""))
            return ::testing::AssertionFailure() << "no main window";
        app->MainFrame().BindDevice(0, host->slavePath());
        if (!app->StartProgrammer())
            return ::testing::AssertionFailure() << "the programmer did not start";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Start(const std::string& model) {
        sim::Options options;
        options.model = model;
        return Start(std::move(options));
    }

    // The command lines received so far.
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    // The same, and forgotten: the next call sees only what came after.
    std::vector<std::string> TakeCommands() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(received);
        return out;
    }

    std::unique_ptr<sim::CPtyHost> host;
    CPosixSystem system;
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    std::unique_ptr<CApplication> app;
    std::mutex mutex;
    std::vector<std::string> received;
};
