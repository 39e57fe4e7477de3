#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MainFrame.h"
#include "app/RellWinApp.h"
#include "common/SettingsStore.h"
#include "common/System.h"
#include "sim/PtyHost.h"
#include "testing/ScriptedUserInterface.h"

// The program on the shipped demo data, its first serial port on a simulated
// programmer of one model, started as at launch. The simulator outlives the
// program that talks to it.
struct DemoProgram {
    ::testing::AssertionResult Start(const std::string& model) {
        sim::Options options;
        options.model = model;
        std::string error;
        host = sim::StartInProcess(options, &error);
        if (!host)
            return ::testing::AssertionFailure() << "simulator: " << error;
        store.WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data");
        app = std::make_unique<CRellWinApp>(system, ui, store);
        if (!app->CreateMainWindow(""))
            return ::testing::AssertionFailure() << "no main window";
        app->MainFrame().BindDevice(0, host->slavePath());
        if (!app->StartProgrammer())
            return ::testing::AssertionFailure() << "the programmer did not start";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<sim::CPtyHost> host;
    CPosixSystem system;
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    std::unique_ptr<CRellWinApp> app;
};
