// How an LPT port is opened: the printer device first, then the registers of
// the same port, with the paths of the settings' two entries, --device and
// --parport-device, and Communication Setup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/CommsSetupDlg.h"
#include "app/MainFrame.h"
#include "app/RunOptions.h"
#include "common/Dialog.h"
#include "common/SettingsStore.h"
#include "link/ProgrammerLink.h"
#include "registry/CommandRegistry.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// A transport that is usable or not, as the test says.
class CStubTransport : public CTransport {
public:
    // The port number counts from 0 here, while names shown to a person count from 1: lpt 1 is
    // reported as LPT2.
    CStubTransport(int lpt, bool usable, std::string reason)
        : CTransport("LPT", lpt), m_usable(usable), m_reason(std::move(reason)) {}
    // Zero means connected; a negative code means the port cannot be used. The flags are cleared
    // in both cases, so the caller does not read an unset value.
    int CheckConnection(uint32_t& flags) override {
        flags = 0;
        return m_usable ? 0 : -801;
    }
    std::string LastError() const override { return m_usable ? "" : m_reason; }
    // A usable port has a programmer behind it that knows no command.
    long Write(const uint8_t*, size_t count) override {
        // Replaces whatever was still unread instead of adding to it, so each write is followed by
        // one fresh reply whatever the command was.
        if (m_usable)
            m_pending = "\r\n1F\r\n>";
        // Reports all bytes as written even on an unusable port; only CheckConnection and
        // LastError tell the two kinds apart.
        return static_cast<long>(count);
    }
    // Hands out the pending reply in pieces of at most count bytes and returns 0 once it is used
    // up, without waiting for the timeout. With a count of 4, the 7 byte reply comes as 4, then 3,
    // then 0.
    long Read(CUserInterface*, uint8_t* buffer, size_t count, uint32_t) override {
        const size_t n = std::min(count, m_pending.size());
        std::memcpy(buffer, m_pending.data(), n);
        m_pending.erase(0, n);
        return static_cast<long>(n);
    }

private:
    std::string m_pending;
    bool m_usable;
    std::string m_reason;
};

class ParallelOpenLink : public ::testing::Test {
protected:
    // Called by each test rather than from SetUp, so that a test can first fill the store. The
    // openers are replaced before any test calls OpenLink, which keeps real devices out of it.
    void Create() {
        app = std::make_unique<CApplication>(system, ui, store, RegisterCommands);
        ASSERT_TRUE(app->CreateMainWindow(""));
        CMainFrame& frame = app->MainFrame();
        // Notes the attempt, then returns a stub. The flag is read when the port is opened, not
        // when the opener is installed, so a test may change it at any time before OpenLink.
        frame.openPrinterPort = [this](int lpt, const std::string& path) {
            tried.push_back("printer LPT" + std::to_string(lpt + 1) + " " + path);
            return std::make_unique<CStubTransport>(lpt, printerAnswers, "printer: no");
        };
        frame.openRegisterPort = [this](int lpt, const std::string& parport,
                                        const std::string& fallback) {
            // The configured parport path stands in brackets and the port's usual one after it, so
            // "[]" shows that no path was configured.
            tried.push_back("registers LPT" + std::to_string(lpt + 1) + " [" + parport + "] " +
                            fallback);
            return std::make_unique<CStubTransport>(lpt, registersAnswer, "registers: no");
        };
    }

    CFakeSystem system;
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    std::unique_ptr<CApplication> app;
    std::vector<std::string> tried;
    bool printerAnswers = false;
    bool registersAnswer = false;
};

TEST_F(ParallelOpenLink, ThePrinterDeviceFirstThenTheRegistersOfTheSamePort) {
    struct Case {
        bool printer;
        bool registers;
        bool opened;
        std::vector<std::string> tried;
        const char* reason;
    };
    // Port index 5 is LPT2, hence /dev/lp1 and /dev/parport1. A printer device that works ends the
    // search, so the first case lists one attempt although the registers would answer too.
    const Case cases[] = {
        {true, true, true, {"printer LPT2 /dev/lp1"}, ""},
        {false, true, true, {"printer LPT2 /dev/lp1", "registers LPT2 [] /dev/parport1"}, ""},
        {false,
         false,
         false,
         {"printer LPT2 /dev/lp1", "registers LPT2 [] /dev/parport1"},
         "printer: no; then registers: no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        tried.clear();
        printerAnswers = c.printer;
        registersAnswer = c.registers;
        // Builds a new application for each case, so no open link or error text carries over from
        // the one before.
        Create();
        EXPECT_EQ(app->MainFrame().OpenLink(5), c.opened);
        EXPECT_EQ(tried, c.tried);
        // When both attempts fail, the two reasons are joined in the order tried; a success on the
        // second leaves no trace of the first failure.
        EXPECT_EQ(app->MainFrame().LastOpenError(), c.reason);
        // The link is named after the requested port even when nothing could be opened.
        EXPECT_EQ(app->MainFrame().Link().PortName(), "LPT2");
        EXPECT_EQ(app->MainFrame().Link().Connected(), c.opened);
    }
}

TEST_F(ParallelOpenLink, PathsComeFromTheTwoEntriesOrFromTheRunsOptions) {
    SetPortDevicePath(store, 4, "/dev/usblp0");
    SetParportDevicePath(store, 4, "/dev/parport3");
    Create();
    // Both stubs refuse by default, which makes OpenLink go through both attempts and so reveal
    // both paths.
    app->MainFrame().OpenLink(4);
    EXPECT_EQ(tried, (std::vector<std::string>{"printer LPT1 /dev/usblp0",
                                               "registers LPT1 [/dev/parport3] /dev/parport0"}));

    // --port LPT1 --device /dev/parport0: a parport device can only be driven at
    // its registers, so the printer device is not tried with it.
    CRunPort port;
    port.portIndex = 4;
    port.device = "/dev/parport0";
    port.parportDevice = "";
    // Clears the stored entry, so that the parport path seen below can only have come from the
    // run's device option.
    SetParportDevicePath(store, 4, "");
    BindRunPort(*app, port, "");
    tried.clear();
    app->MainFrame().OpenLink(4);
    EXPECT_EQ(tried, std::vector<std::string>{"registers LPT1 [/dev/parport0] /dev/parport0"});

    // With a printer device and a parport device both given, the two attempts are back, each with
    // its own path.
    port.device = "/dev/lp2";
    port.parportDevice = "/dev/parport2";
    BindRunPort(*app, port, "");
    tried.clear();
    app->MainFrame().OpenLink(4);
    EXPECT_EQ(tried, (std::vector<std::string>{"printer LPT1 /dev/lp2",
                                               "registers LPT1 [/dev/parport2] /dev/parport0"}));
    // Bound for the run only.
    EXPECT_EQ(PortDevicePath(store, 4), "/dev/usblp0");
    // Still empty as the test left it above, so /dev/parport2 was used without being stored.
    EXPECT_EQ(ParportDevicePath(store, 4), "");
}

TEST_F(ParallelOpenLink, CommunicationSetupShowsAndKeepsBothEntriesOfAnLptPort) {
    // The printer device goes on refusing, so the setup can succeed only through the registers,
    // with the path typed into the dialog.
    registersAnswer = true;
    Create();
    std::vector<std::string> shown;
    ui.OnNextDialog([&](CDialog& dialog) {
        // A cast to a reference throws when another dialog opens first, which fails the test at
        // once.
        auto& setup = dynamic_cast<CCommsSetupDlg&>(dialog);
        setup.OnSelectPort(6);
        // Read between selecting the port and changing the path, so these are the values the
        // dialog shows for LPT3 before any edit.
        shown = {setup.DevicePath(), *setup.ParportPath()};
        setup.OnParportPathChanged("/dev/parport5");
        return IDOK;
    });
    EXPECT_TRUE(app->MainFrame().CommsSetup());
    EXPECT_EQ(shown, (std::vector<std::string>{"/dev/lp2", ""}));
    // Index 6 is LPT3: the edited path appears in brackets, beside the port's usual /dev/parport2.
    EXPECT_EQ(tried, (std::vector<std::string>{"printer LPT3 /dev/lp2",
                                               "registers LPT3 [/dev/parport5] /dev/parport2"}));
    // A programmer answered on it: kept in the settings.
    EXPECT_EQ(ParportDevicePath(store, 6), "/dev/parport5");
    EXPECT_EQ(PortDevicePath(store, 6), "/dev/lp2");
}

}  // namespace
