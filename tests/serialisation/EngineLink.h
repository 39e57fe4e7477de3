// The programmer link on a simulator engine in the test's own process and on
// the test's own clock: the protocol is the real one, the RAM and the sockets
// can be looked at after every step, and a 24-hour device operation takes no time.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/DeviceSelection.h"
#include "catalogue/ResponseLog.h"
#include "common/SettingsStore.h"
#include "link/ProgrammerLink.h"
#include "operations/StatisticsDlg.h"
#include "serialisation/SerialNumberRun.h"
#include "sim/Engine.h"
#include "testing/EngineTransport.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"

// The protocol over the simulator's engine in this process.
class CEngineLink : public CProgrammerLink {
public:
    // The transport is made here and passed on as a raw pointer, because the private constructor
    // needs it twice: to hand it to the base and to bind the references below.
    CEngineLink(CSystem& system, sim::CEngine& engine)
        : CEngineLink(system, new CEngineTransport(engine)) {}

private:
    // The base is initialised first and takes ownership; the raw pointer still names the same
    // transport, so the references stay good only while the base keeps it.
    CEngineLink(CSystem& system, CEngineTransport* transport)
        : CProgrammerLink(system, std::unique_ptr<CTransport>(transport)),
          written(transport->written),
          sentData(transport->sentData),
          failSendData(transport->failSendData) {}

public:
    std::vector<std::string>& written;
    std::vector<uint8_t>& sentData;
    // A reference into the transport, so setting it here changes the transport itself.
    bool& failSendData;
};

struct CLinesLog : CResponseLog {
    void AddMessage(StatusCode message, const std::string& suffix) override {
        // No separator is put between number and suffix: 12 with "abc" is kept as "12abc".
        lines.push_back(std::to_string(message) + suffix);
    }
    void AddText(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// A simulated programmer of a model with one device selected on it, and the
// serialised path of Program as Program walks it.
struct CSerialBench {
    ::testing::AssertionResult Start(const std::string& model, const std::string& name,
                                     const std::string& code, uint32_t ramSize = 0x100000) {
        sim::Options options;
        options.model = model;
        options.dataDir = VANTOR_SOURCE_DIR "/data";
        options.ramSize = ramSize;
        std::string error;
        engine = sim::CEngine::Create(options, error);
        if (!engine)
            return ::testing::AssertionFailure() << error;
        link = std::make_unique<CEngineLink>(system, *engine);
        device = std::make_unique<CDevice>(name, code);
        // The context gets plain pointers; the bench keeps ownership of both the device and the
        // link.
        context.currentDevice = device.get();
        context.deviceSelected = 1;
        context.link = link.get();
        facts.socketCount = engine->Model().sockets;
        facts.modelNumber = engine->Model().number;
        Selection().SelectDeviceOnProgrammer(code);
        // A top address still at 0 after the selection is taken as its failure.
        if (device->topAddress == 0)
            return ::testing::AssertionFailure() << "the device was not selected";
        return ::testing::AssertionSuccess();
    }

    // Built anew from the bench's members on each call. It dereferences link, so Start must have
    // succeeded first.
    CDeviceSelection Selection() {
        return CDeviceSelection(
            {ui, *link, context, log, statistics, store, busy, lastStatus, facts});
    }

    // The callbacks capture this bench, so the environment must not outlive it.
    CSerialEnvironment Environment() {
        CSerialEnvironment env{ui, *link, context, log, settings, journal, 1, {}, {}, {}, {}};
        env.socketCount = facts.socketCount;
        env.programmerSerial = "00000001";
        env.ramSize = [this] { return Selection().GetProgrammerRamSize(); };
        env.applyLimits = [this] {
            // The limits are read when the callback runs, not when the environment is built. The
            // first send that fails skips the rest and gives 0.
            const CMemoryLimits& limits = context.limits;
            return link->SendRamStart(&ui, limits.RamStart()) == kSuccess &&
                           link->SendRamStop(&ui, limits.RamStop()) == kSuccess &&
                           link->SendDeviceStart(&ui, limits.DeviceStart()) == kSuccess
                       ? 1
                       : 0;
        };
        env.persist = [this] { ++persisted; };
        return env;
    }

    // Program's serialised steps 3 to 11; false where Program would stop before
    // programming.
    bool Program() {
        const CSerialEnvironment env = Environment();
        // A failed Reserve returns without Abort; every later stop before programming goes through
        // Abort.
        if (!run.Reserve(env))
            return false;
        if (!run.DownloadSerialNumber(env)) {
            run.Abort(env);
            return false;
        }
        const int lane = run.ChooseLane(env);
        if (lane < 0) {
            run.Abort(env);
            return false;
        }
        // Model 55 is sent the lane plus one, so lane 0 goes out as socket 1; other models get the
        // lane as it is.
        link->SendSocket(&ui, lane + (facts.modelNumber == 55 ? 1 : 0));
        const StatusCode status = link->ProgramDevice(&ui, 1);
        // The bit mode is sent again whether or not programming succeeded, and before the lane
        // moves on.
        Selection().SendBitMode(device->bitMode);
        if (status == kSuccess)
            AdvanceLane();
        // Called after a failure too, with the outcome as its flag; on success the lane has
        // already advanced.
        run.AfterProgram(env, status == kSuccess);
        return status == kSuccess;
    }

    // Moves to the next lane of a set. A device of at most 8 bits in mode 9178 goes 0, 1, 2, 3, 0;
    // the two-lane modes alternate 0 and 1. Any other pairing of width and mode, such as 9175 on a
    // wider device, returns to 0.
    void AdvanceLane() {
        const uint16_t mode = device->bitMode;
        const bool narrow = device->dataWidth <= 8;
        int& lane = context.deviceLane;
        if (narrow && mode == 9175)
            lane = lane ? 0 : 1;
        else if (narrow && mode == 9178)
            lane = (lane + 1) % 4;
        else if (!narrow && (mode == 9179 || mode == 9180))
            lane = lane ? 0 : 1;
        else
            lane = 0;
    }

    // Bytes of RAM or of a socket's device at the digit addresses from base.
    std::vector<uint8_t> Digits(const std::vector<uint8_t>& image, uint32_t base = 0) const {
        // Bytes come out in the order of digitAddress: base 0x100 and address 4 read image[0x104].
        // An address past the image throws from at().
        std::vector<uint8_t> out;
        for (unsigned k = 0; k < settings.bytesUsed; ++k)
            out.push_back(image.at(base + settings.digitAddress[k]));
        return out;
    }

    CFakeSystem system;
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    CLinesLog log;
    CStatistics statistics;
    CDeviceContext context;
    CProgrammerFacts facts;
    int busy = 0;
    StatusCode lastStatus = kSuccess;
    // Declared before link, so that link, which refers to the engine, is destroyed first.
    std::unique_ptr<sim::CEngine> engine;
    std::unique_ptr<CEngineLink> link;
    std::unique_ptr<CDevice> device;
    CSerialSettings settings;
    // Stays null unless a test sets it; Environment passes on the value it has at that moment.
    CStationDatabase* journal = nullptr;
    CSerialNumberRun run;
    // Counts the calls of the persist callback, which saves nothing itself.
    int persisted = 0;
};
