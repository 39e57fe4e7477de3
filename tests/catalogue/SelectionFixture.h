/*
 * Gives the selection tests a small catalogue of two makers, a device context that points into it,
 * and a scripted programmer in place of a real one. Tests queue commands and replies on the link,
 * with helpers for the long probe sequences, and then run a command object from Commands(), which
 * works on the fixture's own members so that its effects can be checked there.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/DeviceContext.h"
#include "catalogue/DeviceSelection.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/ManufacturerList.h"
#include "catalogue/ResponseLog.h"
#include "catalogue/ResultDlg.h"
#include "common/SettingsStore.h"
#include "operations/StatisticsDlg.h"
#include "resources/StringTable.h"
#include "testing/FakeSystem.h"
#include "testing/Replies.h"
#include "testing/ScriptedLink.h"
#include "testing/ScriptedUserInterface.h"

// The response window as lines of text.
class CRecordingLog : public CResponseLog {
public:
    // Turns the status code into its text, so messages and free text end up in one list in the
    // order they came.
    void AddMessage(StatusCode message, const std::string& suffix) override {
        lines.push_back(LoadString(message) + suffix);
    }
    void AddText(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// A catalogue, a device context over it and a scripted programmer; every test
// ends with the script used up and no command out of order.
class SelectionTest : public ::testing::Test {
protected:
    // The context stores addresses of the fixture's members and the catalogue's entries. Each test
    // starts with 27512-XX as both the current and the previous device.
    SelectionTest() {
        CManufacturer* intel = catalogue.Add("INTEL");
        eprom = intel->AddDevice("27512-XX", "0A1B2C");
        intel->AddDevice("D27512-XX", "0A1B2D");
        wide = intel->AddDevice("27C1024", "0C2000");
        CManufacturer* amd = catalogue.Add("AMD");
        pal = amd->AddDevice("PAL16L8", "5F0001");
        context.catalogue = &catalogue;
        context.ioFormats = &formats;
        context.link = &link;
        context.currentManufacturer = context.previousManufacturer = intel;
        context.currentDevice = context.previousDevice = eprom;
    }

    void TearDown() override {
        EXPECT_THAT(link.protocolErrors, ::testing::IsEmpty());
        // A command that was expected but never sent would otherwise go unnoticed.
        EXPECT_EQ(link.StepsLeft(), 0u) << "scripted commands never sent";
        EXPECT_EQ(busy, 0);
    }

    CDeviceSelection Commands() {
        // The parts are passed by position, so their order must follow the type being filled.
        return CDeviceSelection(
            {ui, link, context, log, statistics, settings, busy, lastStatus, facts});
    }

    // The 21 format probes; accepted: one character per format, '1' accepted.
    void ExpectFormats(const std::string& accepted) {
        // The string must hold at least kCount characters, since it is indexed once per format.
        for (size_t i = 0; i < CIoFormatTable::kCount; ++i) {
            link.Expect(std::string("S1 ") + CIoFormatTable::Code(i) + "\r",
                        StatusReply(accepted[i] == '1' ? "00" : "0A"));
        }
    }
    // The 32 fuse probes with the fuses of mask valid, then mask 0.
    void ExpectFuses(uint32_t valid) {
        // Probe i sends the single bit i in hex: 1 for i = 0, 10 for i = 4, 80000000 for i = 31.
        // The reply is taken from the same bit of valid.
        for (int i = 0; i < 32; ++i) {
            char mask[16];
            std::snprintf(mask, sizeof mask, "%X", 1u << i);
            link.Expect(std::string("S3 ") + mask + "\r",
                        StatusReply((valid >> i) & 1 ? "00" : "0A"));
        }
        link.Expect("S3 00\r", StatusReply("00"));
    }

    // Declared before the link, which takes it in its initialiser; members are built in
    // declaration order.
    CFakeSystem system;
    CScriptedUserInterface ui;
    CScriptedLink link{system};
    CManufacturerList catalogue;
    CIoFormatTable formats;
    CDeviceContext context;
    CRecordingLog log;
    CStatistics statistics;
    CMemorySettingsStore settings;
    int busy = 0;
    StatusCode lastStatus = kSuccess;
    CProgrammerFacts facts;
    // These point to devices in the catalogue, so tests can compare them by address.
    CDevice* eprom;
    CDevice* wide;
    CDevice* pal;
};
