/*
 * Drives the application from start-up to exit against scripted serial links, with no hardware. A
 * test queues links with NextLink, scripts the commands each one expects and its replies, then
 * calls Start, which connects, identifies the programmer, loads its device list and selects a
 * device. Boxes and dialogs are answered by the scripted user interface, in the order queued. The
 * main window owns the links it opens, so each one writes its record into logs when it is
 * destroyed, and TearDown checks those records for commands out of script or steps not reached.
 * Tests that read logs themselves reset app first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/AppExitDlg.h"
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/CommsSetupDlg.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "link/ProgrammerLink.h"
#include "registry/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "testing/FakeSystem.h"
#include "testing/Replies.h"
#include "testing/ScriptedLink.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// Status("00") is the text "\r\n00\r\n>", as the test of the stale reply quotes it further down.
std::string Status(const char* digits) {
    return StatusReply(digits);
}
std::string Value(const char* text) {
    return BareValueReply(text);
}

// What one link saw, kept when the main window deletes it.
struct LinkLog {
    int port = -1;
    std::string path;
    std::vector<std::string> written;
    std::vector<std::string> protocolErrors;
    // Steps of the script the program never got to; TearDown wants 0.
    size_t stepsLeft = 0;
    uint32_t baudRate = 0;
    char parity = 0;
    int dataBits = 0;
    int stopBits = 0;
};

// A scripted link that outlives itself as a LinkLog. The main window deletes a link when it opens
// another or goes away, so a test cannot look at the link afterwards; it looks at the copy in
// logs.
class CLoggedLink : public CScriptedLink {
public:
    CLoggedLink(CSystem& system, std::vector<LinkLog>& logs, int usable)
        : CScriptedLink(system), m_logs(logs) {
        // 0 lets the port open; PortsThatCannotBeUsedSayWhyAndAreNotSaved passes -2 for a port
        // that cannot be used.
        Script().connectionError = usable;
    }
    ~CLoggedLink() override {
        // The body of this destructor runs before the base class is destroyed, so the script and
        // the line settings can still be read here. Records are appended in the order links are
        // destroyed, not opened; the two agree as long as each link replaces the one before.
        log.written = written;
        log.protocolErrors = protocolErrors;
        log.stepsLeft = StepsLeft();
        const CLineSettings line = LineSettings();
        log.baudRate = line.baudRate;
        log.parity = line.parity;
        log.dataBits = line.dataBits;
        log.stopBits = line.stopBits;
        m_logs.push_back(log);
    }

    LinkLog log;
    std::string& lost{Script().lastError};  // why the line went, once it has

private:
    std::vector<LinkLog>& m_logs;
};

// A scripted user interface that also records when the splash box is shown and hidden, and in
// which order that falls with the message boxes. It counts menu changes and close requests, and
// can press Ctrl-C at a chosen moment.
class CSplashUserInterface : public CScriptedUserInterface {
public:
    // The person presses Ctrl-C once interruptWhen holds, as the program asks.
    bool InterruptRequested() override {
        // The press is remembered: once interrupt is set, it stays set and interruptWhen is not
        // called again. With no condition set, nothing is pressed.
        if (!interrupt && interruptWhen && interruptWhen())
            interrupt = true;
        return interrupt;
    }
    std::function<bool()> interruptWhen;

    void ShowSplash() override { splash.push_back("show"); }
    void HideSplash() override { splash.push_back("hide"); }
    void MenuChanged() override { ++menuChanges; }
    void CloseMainWindow() override { ++closes; }
    // The splash box is in the way of every box and dialog.
    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton) override {
        // Noted before the box is answered, so "hide" ahead of "box" in the list proves that the
        // splash box was gone when the message came up.
        splash.push_back("box");
        return CScriptedUserInterface::MessageBox(text, caption, buttons, icon, defaultButton);
    }

    std::vector<std::string> splash;
    int menuChanges = 0;
    int closes = 0;
};

// The common ground of the start-up and exit tests: a fresh directory with the data files, an
// in-memory settings store, a queue of links for the ports to come, and the application itself.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // Short: the data-directory dialog takes no more than 80 characters.
        static int serial = 0;
        // The process number keeps test programs running side by side apart, and the counter does
        // the same for the tests within one process.
        root = std::filesystem::temp_directory_path() /
               ("vantor-su-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        // A run that was killed may have left a directory with the same name behind.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "empty");
        // No space before "&": it would belong to the name.
        const char* catalogue = "#INTEL\n27512-XX& 0A1B2C;\n.\n#AMD\nPAL16L8& 5F0001;\n.\n";
        // The lower-case name is deliberate: ConnectsProbesAndIdentifies checks that this file is
        // found all the same.
        std::ofstream(root / "data" / "nimbo1.dat") << catalogue;
        for (const char* name : {"VESPERA.DAT", "LUMEN48.DAT", "M500.DAT", "M501.DAT", "KV20A.DAT"})
            std::ofstream(root / "data" / name) << catalogue;
        store.WriteString("Files", "DataPath", DataDir());
    }
    void TearDown() override {
        // Destroying the application destroys the link it still holds, which puts that link's
        // record into logs. The loop below would miss it otherwise.
        app.reset();
        for (const LinkLog& log : logs) {
            EXPECT_EQ(log.protocolErrors, std::vector<std::string>{}) << "port " << log.port;
            EXPECT_EQ(log.stepsLeft, 0u) << "port " << log.port;
        }
        std::filesystem::remove_all(root);
    }

    std::string DataDir() const { return (root / "data").string() + "/"; }
    std::string EmptyDir() const { return (root / "empty").string() + "/"; }

    // The next port opened gets this programmer.
    CLoggedLink& NextLink(int usable = 0) {
        // The object stays where it is when its unique_ptr moves into the main window, so the
        // returned reference is good until the window deletes the link. Tests use it to extend a
        // script or to watch what has been written.
        pending.push_back(std::make_unique<CLoggedLink>(system, logs, usable));
        return *pending.back();
    }
    // An unanswered probe is sent four times before the port is given up, and each try must find
    // its step in the script.
    static void NoAnswer(CScriptedLink& link) {
        for (int i = 0; i < 4; ++i)
            link.ExpectNoReply("\r");
    }
    static void Answers(CScriptedLink& link) { link.Expect("\r", Status("1F")); }
    // The four questions that identify a programmer, in the order they are sent: emulation,
    // pre-check, identity and version. Pass no preCheck for a programmer that stays silent on that
    // query. The number at the start of version decides the model, as "55-2.10" gives NIMBO and
    // "101-1.0" gives VESPERA.
    static void Probes(CScriptedLink& link, const std::string& emulation,
                       const std::optional<std::string>& preCheck, const std::string& version) {
        link.Expect("M\r", emulation);
        if (preCheck)
            link.Expect("PPR %d \r", *preCheck);
        else
            link.ExpectNoReply("PPR %d \r");
        link.Expect("R@\r", Value("00012345"));
        link.Expect("R6\r", Value(version.c_str()));
    }

    // After identification: the programmer's RAM size, then the default device
    // selected, as a PLD that accepts every format and fuse.
    static void Selects(CScriptedLink& link, bool pldOnly = false) {
        // pldOnly is for the KV20A, which starts on the PAL16L8 instead of the 27512-XX, skips
        // "R9" and "RH", and tries a single fuse.
        link.Expect("R5\r", Value("0000FFFFFF"));
        link.Expect(pldOnly ? "S0 5F0001\r" : "S0 0A1B2C\r", Status("00"));
        if (!pldOnly) {
            link.Expect("R9\r", Status("00"));
            link.Expect("RH\r", Status("00"));
        }
        // 21 formats, so the index of a format is its place in this list: "0" is 0, "A" is 10 and
        // "K" is 20.
        for (const char* format : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A",
                                   "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"})
            link.Expect(std::string("S1 ") + format + "\r", Status("00"));
        for (int fuse = 0; fuse < (pldOnly ? 1 : 32); ++fuse) {
            char mask[16];
            // One bit for each fuse, in hexadecimal without leading zeros: fuse 0 sends "S3 1",
            // fuse 4 "S3 10" and fuse 31 "S3 80000000". The shift needs the unsigned 1u to reach
            // bit 31, and the longest command takes 13 of the 16 bytes with its end mark.
            std::snprintf(mask, sizeof mask, "S3 %X\r", 1u << fuse);
            link.Expect(mask, Status("00"));
        }
        link.Expect(pldOnly ? "S3 0\r" : "S3 00\r", Status("00"));
        // The RAM size is asked for a second time once the device is selected.
        link.Expect("R5\r", Value("0000FFFFFF"));
    }

    // Builds the application without connecting, so a test can still change the document, a
    // command or the settings before it calls StartProgrammer. The port opener has to be replaced
    // here, after the window exists and before anything is opened.
    void Create() {
        app = std::make_unique<CApplication>(system, ui, store, RegisterCommands);
        ASSERT_TRUE(app->CreateMainWindow(""));
        app->MainFrame().openSerialPort = [this](int port, const std::string& path) {
            // A port nobody scripted answers nothing: any command is an error.
            if (pending.empty())
                NextLink();
            std::unique_ptr<CLoggedLink> link = std::move(pending.front());
            pending.pop_front();
            link->log.port = port;
            link->log.path = path;
            // Gives the link the name of the port it was opened as, since the error texts the
            // tests compare begin with it.
            link->Script().Rename(PortName(port));
            return std::unique_ptr<CProgrammerLink>(std::move(link));
        };
    }
    bool Start() {
        Create();
        return app->StartProgrammer();
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : ui.boxes)
            texts.push_back(box.text);
        return texts;
    }

    std::filesystem::path root;
    CFakeSystem system;
    CSplashUserInterface ui;
    CMemorySettingsStore store;
    std::vector<LinkLog> logs;
    // Declared after logs, because a link still waiting here at the end writes its record into
    // logs while it is destroyed.
    std::deque<std::unique_ptr<CLoggedLink>> pending;
    // Declared last, so it is destroyed first; it works on the system, the user interface and the
    // store above.
    std::unique_ptr<CApplication> app;
};

TEST_F(Startup, ConnectsProbesAndIdentifies) {
    CLoggedLink& link = NextLink();
    Answers(link);
    // The emulation reply "10000000" leads to state 2 and the pre-check reply "00000002" to mask
    // 7. Of the version, the model number is cut off and "2.10" is kept.
    Probes(link, Value("10000000"), Value("00000002"), "55-2.10");
    Selects(link);
    ASSERT_TRUE(Start());

    CMainFrame& frame = app->MainFrame();
    EXPECT_EQ(app->outcome, StartupOutcome::Ready);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(ui.splash, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(frame.programmerInfo.modelName, "NIMBO");
    EXPECT_EQ(frame.programmerInfo.version, "2.10");
    EXPECT_EQ(frame.programmerInfo.identity, "00012345");
    EXPECT_EQ(frame.programmerInfo.preCheckMask, 7);
    EXPECT_EQ(frame.programmerInfo.dataDirectory, DataDir());
    // The data file is found although its name is written in lower case.
    EXPECT_EQ(app->dataFilePath, DataDir() + "nimbo1.dat");
    EXPECT_EQ(app->Document().context.emulationState, 2);
    EXPECT_TRUE(frame.HasMenuItem(kCmdEmulation));
    EXPECT_EQ(app->Document().context.link, &frame.Link());
    EXPECT_TRUE(frame.Link().Connected());
    // The record of the link exists only once the link is gone.
    app.reset();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].port, 0);
    EXPECT_EQ(logs[0].path, "/dev/ttyS0");
    // Stops the test here if fewer were sent, since the next check takes the first seven by
    // iterator.
    ASSERT_GE(logs[0].written.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(logs[0].written.begin(), logs[0].written.begin() + 7),
              (std::vector<std::string>{"\r", "M\r", "PPR %d \r", "R@\r", "R6\r", "R5\r",
                                        "S0 0A1B2C\r"}));
}

TEST_F(Startup, EachStepIsShownUntilTheStartUpIsDone) {
    store.WriteString("Devices", "COM1", "/dev/ttyUSB0");
    NoAnswer(NextLink());
    CLoggedLink& second = NextLink();
    Answers(second);
    Probes(second, Value("00000000"), Value("00000001"), "141-7.1");
    Selects(second);
    ui.AnswerNext(IDOK);  // "Communication Error with Programmer"
    // The first port stayed silent, so the Communication Setup dialog follows the error box;
    // choosing entry 1 makes the next attempt open COM2, which is the second queued link.
    ui.OnNextDialog([](CDialog& dialog) {
        static_cast<CCommsSetupDlg&>(dialog).OnSelectPort(1);
        return IDOK;
    });
    ASSERT_TRUE(Start());
    // The trailing empty text is the step being cleared.
    EXPECT_EQ(ui.steps, (std::vector<std::string>{
                            "Connecting to COM1 (/dev/ttyUSB0)", "Connecting to COM2 (/dev/ttyS1)",
                            "Identifying the programmer", "Loading the device list",
                            "Selecting the device", ""}));

    // The Communication Setup command connects the same way, and clears its step.
    ui.steps.clear();
    Answers(NextLink());
    ui.OnNextDialog([](CDialog&) { return IDOK; });
    CMainFrame& frame = app->MainFrame();
    frame.reconnected = [] {};
    frame.OnCommand(kCmdCommsSetup);
    EXPECT_EQ(ui.steps, (std::vector<std::string>{"Connecting to COM2 (/dev/ttyS1)", ""}));
}

TEST_F(Startup, CancellingTheQuitQuestionRunsTheWholeConnectionAgain) {
    NoAnswer(NextLink());
    CLoggedLink& second = NextLink();
    Answers(second);
    Probes(second, Value("00000000"), Value("00000001"), "141-7.1");
    Selects(second);
    ui.AnswerNext(IDOK);      // "Communication Error with Programmer"
    // No handler is queued for the setup dialog, so it comes back cancelled and the quit question
    // follows.
    ui.AnswerNext(IDCANCEL);  // "Quit application."
    ASSERT_TRUE(Start());

    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Communication Error with Programmer",
                                                    "Quit application."}));
    EXPECT_EQ(ui.boxes[0].icon, MsgIcon::Error);
    EXPECT_EQ(ui.boxes[1].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(ui.dialogsRun, std::vector<int>{6002});
    // The splash box makes way for the error box and the dialog.
    EXPECT_EQ(ui.splash, (std::vector<std::string>{"show", "hide", "box", "box", "hide"}));
    const auto& lines = app->Document().Messages();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()),
              (std::vector<std::string>{"Failed to connect with programmer", "27512-XX Selected"}));
    EXPECT_EQ(app->outcome, StartupOutcome::Ready);
    // The model comes from the link of the second round, the first never having got as far as a
    // version.
    EXPECT_EQ(app->MainFrame().programmerInfo.modelName, "M500");
}

TEST_F(Startup, QuitAfterAFailedConnectionSavesTheSettingsAndCloses) {
    store.WriteString("Port", "Com", "COM2");
    store.WriteString("Port", "Baud", "19200");
    NoAnswer(NextLink());
    ui.AnswerNext(IDOK);  // "Communication Error with Programmer"
    ui.AnswerNext(IDOK);  // "Quit application."
    EXPECT_FALSE(Start());

    EXPECT_EQ(app->outcome, StartupOutcome::NoProgrammer);
    EXPECT_TRUE(app->MainFrame().IsClosed());
    EXPECT_EQ(ui.closes, 1);
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(app->Document().context.link, nullptr);
    EXPECT_EQ(store.GetString("Port", "Com", ""), "COM2");
    // The link never connected: the person's baud rate is kept, not the port's default.
    EXPECT_EQ(store.GetString("Port", "Baud", ""), "19200");
    // Nothing was stored for this edge, so 640 is the window's own starting value, written by the
    // save on closing.
    EXPECT_EQ(store.GetInt("AppFrame", "R", 0), 640);
}

TEST_F(Startup, WithoutAPersonTheQuitQuestionEndsTheRunWhateverItsAnswer) {
    struct CAbsent : CSplashUserInterface {
        bool HasPerson() override { return false; }
    };
    // One link is all there is: the run must end without opening a port a second time.
    NoAnswer(NextLink());
    CAbsent absent;
    // Built by hand because Create() would hand the application the fixture's ui, which does have
    // a person.
    app = std::make_unique<CApplication>(system, absent, store, RegisterCommands);
    ASSERT_TRUE(app->CreateMainWindow(""));
    app->MainFrame().openSerialPort = [this](int port, const std::string&) {
        std::unique_ptr<CLoggedLink> link = std::move(pending.front());
        pending.pop_front();
        link->log.port = port;
        return std::unique_ptr<CProgrammerLink>(std::move(link));
    };
    absent.AnswerNext(IDOK);
    absent.AnswerNext(IDCANCEL);  // would try again with a person there
    EXPECT_FALSE(app->StartProgrammer());
    EXPECT_EQ(app->outcome, StartupOutcome::NoProgrammer);
}

TEST_F(Startup, AProgrammerWithoutEmulationLosesTheMenuItem) {
    struct Case {
        std::string reply;
        int state;
        int menuChanges;
    };
    // A status instead of a value, or a value as short as "1", both count as no emulation (state
    // 0) and change the menu once. "00000000" means emulation is there, in state 1, and the menu
    // stays.
    const Case cases[] = {{Status("0A"), 0, 1}, {Value("00000000"), 1, 0}, {Value("1"), 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The same ui serves all cases, so the count starts again for each one.
        ui.menuChanges = 0;
        CLoggedLink& link = NextLink();
        Answers(link);
        Probes(link, c.reply, Value("00000000"), "119-1.0");
        Selects(link);
        Create();
        CMainFrame& frame = app->MainFrame();
        frame.SetCommand(kCmdEmulation, [] {});
        ASSERT_TRUE(app->StartProgrammer());
        EXPECT_EQ(app->Document().context.emulationState, c.state);
        EXPECT_EQ(frame.HasMenuItem(kCmdEmulation), c.state != 0);
        EXPECT_EQ(ui.menuChanges, c.menuChanges);
        // Whatever the device, a missing item cannot be chosen.
        EXPECT_FALSE(c.state == 0 && frame.IsEnabled(kCmdEmulation));
        EXPECT_TRUE(frame.programmerInfo.answersLocalModeOnParallel);
    }
}

// A programmer that stays silent on the pre-check query gets mask 3, and a saved choice of
// kPreCheckEmpty falls back to kPreCheckIllegalBit. A saved kPreCheckNone is left alone.
TEST_F(Startup, UnansweredPreCheckQueryLeavesMaskThreeAndTurnsEmptyCheckIntoIllegalBit) {
    const std::pair<int, int> cases[] = {{kPreCheckEmpty, kPreCheckIllegalBit},
                                         {kPreCheckNone, kPreCheckNone}};
    for (const auto& [saved, expected] : cases) {
        SCOPED_TRACE(saved);
        CLoggedLink& link = NextLink();
        Answers(link);
        Probes(link, Value("00000000"), std::nullopt, "101-1.0");
        Selects(link);
        Create();
        // Set between Create and StartProgrammer: the fallback works on whatever is in the
        // document when the query goes unanswered.
        app->Document().context.preCheck = saved;
        ASSERT_TRUE(app->StartProgrammer());
        EXPECT_EQ(app->MainFrame().programmerInfo.preCheckMask, 3);
        EXPECT_EQ(app->Document().context.preCheck, expected);
    }
}

TEST_F(Startup, ALineLostWhileIdentifyingIsConnectedAgainAndAskedAgain) {
    // Unplugged after the probe answered: nothing it says afterwards counts.
    CLoggedLink& gone = NextLink();
    // The line already has a reason for being lost, yet it answers the probe. The program
    // therefore connects, and the loss shows in the four questions after it, which are all sent
    // and all stay silent.
    gone.lost = "COM1 (/dev/ttyS0) hung up";
    Answers(gone);
    gone.ExpectNoReply("M\r");
    gone.ExpectNoReply("PPR %d \r");
    gone.ExpectNoReply("R@\r");
    gone.ExpectNoReply("R6\r");
    CLoggedLink& back = NextLink();
    Answers(back);
    Probes(back, Value("00000000"), Value("00000002"), "101-1.0");
    Selects(back);
    Create();
    app->Document().context.preCheck = kPreCheckEmpty;
    ASSERT_TRUE(app->StartProgrammer());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(app->MainFrame().programmerInfo.modelName, "VESPERA");
    // Silence on the lost line must not be taken for a programmer without the query. That would
    // give mask 3 and turn the saved empty check into kPreCheckIllegalBit; 7 and the unchanged
    // choice come from the second link.
    EXPECT_EQ(app->MainFrame().programmerInfo.preCheckMask, 7);
    EXPECT_EQ(app->Document().context.preCheck, kPreCheckEmpty);
}

TEST_F(Startup, ASavedPortNameComNineOpensComOne) {
    store.WriteString("Port", "Com", "COM9");
    store.WriteString("Devices", "COM1", "/dev/ttyUSB3");
    CLoggedLink& link = NextLink();
    Answers(link);
    Probes(link, Value("00000000"), Value("00000000"), "101-1.0");
    Selects(link);
    ASSERT_TRUE(Start());
    // The setting keeps index 8 for COM9, while the port actually opened is 0, with the device
    // path stored for COM1.
    EXPECT_EQ(app->settings.portIndex, 8);
    app.reset();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].port, 0);
    EXPECT_EQ(logs[0].path, "/dev/ttyUSB3");
}

// Ctrl-C while the program waits for the programmer: the start-up ends at once,
// sends nothing more, and tells none of a failed step's boxes.
TEST_F(Startup, AnInterruptEndsTheStartUpAtOnceWithoutTheBoxesOfAFailedStep) {
    struct Case {
        const char* during;  // the command whose wait is interrupted
        int probeTries;      // of an unanswered probe, all of them sent
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"\r", 4, {"\r", "\r", "\r", "\r"}},
        {"M\r", 0, {"\r", "M\r"}},
        {"PPR %d \r", 0, {"\r", "M\r", "PPR %d \r"}},
        {"R@\r", 0, {"\r", "M\r", "PPR %d \r", "R@\r"}},
        // Cut short, the version reads as no answer: not "Programmer not supported.".
        {"R6\r", 0, {"\r", "M\r", "PPR %d \r", "R@\r", "R6\r"}},
        {"R5\r", 0, {"\r", "M\r", "PPR %d \r", "R@\r", "R6\r", "R5\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.during);
        // A new object clears the boxes, the steps, the splash list and above all the remembered
        // Ctrl-C, which would otherwise interrupt the next case from its first moment.
        ui = CSplashUserInterface();
        logs.clear();
        CLoggedLink& link = NextLink();
        if (c.probeTries) {
            NoAnswer(link);
        } else {
            Answers(link);
            // Every step up to the interrupted one answers; that one stays silent.
            const std::pair<const char*, std::string> replies[] = {{"M\r", Value("00000000")},
                                                                   {"PPR %d \r", Value("00000000")},
                                                                   {"R@\r", Value("00012345")},
                                                                   {"R6\r", Value("55-2.10")},
                                                                   {"R5\r", Value("0000FFFFFF")}};
            for (const auto& [command, reply] : replies) {
                // The script ends at the interrupted command, so anything sent after it would be
                // an error in the link's record as well as a difference in written.
                if (command == std::string(c.during)) {
                    link.ExpectNoReply(command);
                    break;
                }
                link.Expect(command, reply);
            }
        }
        // Holds once the command in question has been written often enough: four times for the
        // probe, whose tries must all go out, and once for the others, where probeTries is 0 and
        // max makes it 1.
        ui.interruptWhen = [&link, &c] {
            return std::count(link.written.begin(), link.written.end(), c.during) ==
                   std::max(c.probeTries, 1);
        };
        EXPECT_FALSE(Start());
        EXPECT_EQ(app->outcome, StartupOutcome::Interrupted);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
        EXPECT_EQ(ui.dialogsRun, std::vector<int>{});
        // The RAM size reader logs its own failure, as it does on any call.
        EXPECT_EQ(app->Document().Messages().size(), std::string(c.during) == "R5\r" ? 1u : 0u);
        EXPECT_EQ(ui.splash, (std::vector<std::string>{"show", "hide"}));
        EXPECT_EQ(ui.busyDepth, 0);
        ASSERT_FALSE(ui.steps.empty());
        // The step is cleared on this way out too, so no stale text stays on show.
        EXPECT_EQ(ui.steps.back(), "");
        // Settings are saved as at any end of a run.
        EXPECT_TRUE(app->MainFrame().IsClosed());
        app.reset();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].written, c.written);
    }
}

TEST_F(Startup, AnInterruptWhileTheDeviceListLoadsEndsTheStartUp) {
    {
        // The inner block closes the file before the application reads it. The list is made long
        // so that the loader is still at work when it looks for an interrupt.
        std::ofstream out(root / "data" / "nimbo1.dat");
        out << "#INTEL\n";
        for (int i = 0; i < 20000; ++i)
            out << "D" << i << " & 0A1B2C;\n";
        out << "27512-XX & 0A1B2C;\n.\n";
    }
    CLoggedLink& link = NextLink();
    Answers(link);
    Probes(link, Value("00000000"), Value("00000000"), "55-2.10");
    // Pressed once the load is under way, seen by the loader's own look.
    ui.interruptWhen = [this] {
        // Tied to the step's text, so the press cannot come earlier, during the connection or the
        // identification.
        return !ui.steps.empty() && ui.steps.back() == "Loading the device list";
    };
    EXPECT_FALSE(Start());
    EXPECT_EQ(app->outcome, StartupOutcome::Interrupted);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    ASSERT_EQ(app->catalogue.size(), 1u);
    // Fewer devices than the file holds proves that the load was cut short, not finished and then
    // discarded.
    EXPECT_LT(app->catalogue[0]->Devices().size(), 20000u);
    EXPECT_EQ(app->Document().context.currentDevice, nullptr);
}

TEST_F(Startup, AnUnsupportedModelEndsTheRunAfterTwoBoxes) {
    CLoggedLink& link = NextLink();
    Answers(link);
    // No device steps are scripted after the version: model 120 is refused before anything is
    // selected.
    Probes(link, Value("00000000"), Value("00000000"), "120-1.0");
    EXPECT_FALSE(Start());
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Programmer not supported.", "Quit application."}));
    EXPECT_EQ(ui.boxes[0].icon, MsgIcon::Error);
    // The box has OK alone, unlike the question after a failed connection, so there is no way to
    // try again from here.
    EXPECT_EQ(ui.boxes[1].buttons, MsgButtons::Ok);
    EXPECT_EQ(app->outcome, StartupOutcome::NotSupported);
    EXPECT_TRUE(app->MainFrame().IsClosed());
}

TEST_F(Startup, AMissingDataFileAsksForAnotherDirectoryUntilOneHasIt) {
    store.WriteString("Files", "DataPath", EmptyDir());
    CLoggedLink& link = NextLink();
    Answers(link);
    Probes(link, Value("00000000"), Value("00000000"), "20A 3.1");
    Selects(link, true);
    ui.OnNextDialog([this](CDialog& dialog) {
        // Given without the slash at the end; the checks below expect it to be added, both in the
        // programmer's data and in the store.
        static_cast<CDataPathDlg&>(dialog).directory = (root / "data").string();
        return IDOK;
    });
    ASSERT_TRUE(Start());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot Find Device\nData File"});
    EXPECT_EQ(ui.dialogsRun, std::vector<int>{6027});
    EXPECT_EQ(app->dataFilePath, DataDir() + "KV20A.DAT");
    EXPECT_EQ(app->MainFrame().programmerInfo.dataDirectory, DataDir());
    EXPECT_EQ(store.GetString("Files", "DataPath", ""), DataDir());
    // This version text is kept whole, where "55-2.10" loses its model number.
    EXPECT_EQ(app->MainFrame().programmerInfo.version, "20A 3.1");
}

TEST_F(Startup, CancellingTheDataDirectoryEndsTheRun) {
    store.WriteString("Files", "DataPath", EmptyDir());
    CLoggedLink& link = NextLink();
    Answers(link);
    Probes(link, Value("00000000"), Value("00000000"), "136-1.0");
    // The directory dialog has no handler queued and comes back cancelled, so the run ends and the
    // stored directory stays as it was.
    EXPECT_FALSE(Start());
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Cannot Find Device\nData File", "Quit application."}));
    EXPECT_EQ(app->outcome, StartupOutcome::NoDataFile);
    EXPECT_EQ(store.GetString("Files", "DataPath", ""), EmptyDir());
}

TEST_F(Startup, TheSavedSelectionAndFormatAreRestoredSilently) {
    store.WriteString("Part", "Manufacturer", "AMD");
    store.WriteString("Part", "Device", "PAL16L8");
    // Index 20 is the last format, "K".
    store.WriteInt("Settings", "IOFormat", 20);
    CLoggedLink& link = NextLink();
    Answers(link);
    Probes(link, Value("00000000"), Value("00000000"), "55-2.10");
    // Written out step by step because Selects() accepts each format, and this test needs all but
    // one refused. "S0 5F0001" is the saved PAL16L8, sent at once: the default device is not
    // selected first.
    link.Expect("R5\r", Value("0000FFFFFF"));
    link.Expect("S0 5F0001\r", Status("00"));
    link.Expect("R9\r", Status("00"));
    link.Expect("RH\r", Status("00"));
    // Only "K" is accepted: the saved format stays current and is not sent again.
    for (const char* format : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                               "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"})
        link.Expect(std::string("S1 ") + format + "\r", Status("0A"));
    link.Expect("S1 K\r", Status("00"));
    for (int fuse = 0; fuse < 32; ++fuse) {
        char mask[16];
        std::snprintf(mask, sizeof mask, "S3 %X\r", 1u << fuse);
        link.Expect(mask, Status("00"));
    }
    link.Expect("S3 00\r", Status("00"));
    link.Expect("R5\r", Value("0000FFFFFF"));
    ASSERT_TRUE(Start());

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    const CDeviceContext& context = app->Document().context;
    ASSERT_NE(context.currentDevice, nullptr);
    EXPECT_EQ(context.currentDevice->Name(), "PAL16L8");
    EXPECT_EQ(context.previousDevice, context.currentDevice);
    EXPECT_EQ(context.currentManufacturer->Name(), "AMD");
    EXPECT_EQ(app->ioFormats.currentIndex, 20u);
    EXPECT_EQ(context.deviceSelected, 1);
}

TEST_F(Startup, TheDocumentedExampleFileStartsOnItsDefaultDevice) {
    // Written as the file format is documented: the blank before "&" stays in
    // the name, and the default lookup must still find "27512-XX".
    std::ofstream(root / "data" / "nimbo1.dat") << "This first line is a comment.\n"
                                                   "#INTEL\n"
                                                   "27512-XX & 0A1B2C;\n"
                                                   "D27512-XX & 0A1B2D;\n"
                                                   ".\n"
                                                   "#AMD\n"
                                                   "PAL16L8 & 5F0001;\n"
                                                   ".\n";
    // Saved by a run on a file written without the blank.
    store.WriteString("Part", "Manufacturer", "INTEL");
    // The saved name lacks the blank that this file's entry has, so matching by plain equality
    // would not find it.
    store.WriteString("Part", "Device", "27512-XX");
    CLoggedLink& link = NextLink();
    Answers(link);
    Probes(link, Value("00000000"), Value("00000000"), "55-2.10");
    Selects(link);
    ASSERT_TRUE(Start());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    const CDeviceContext& context = app->Document().context;
    ASSERT_NE(context.currentDevice, nullptr);
    EXPECT_EQ(context.currentDevice->Name(), "27512-XX ");
    // The code tells the entry apart from its neighbour D27512-XX, whose code ends in 2D.
    EXPECT_EQ(context.currentDevice->Code(), "0A1B2C");
}

TEST_F(Startup, TheDefaultDeviceIsFoundWrittenEitherWay) {
    for (const char* entry : {"27512-XX & 0A1B2C;", "27512-XX&0A1B2C;", "27512-XX\t& 0A1B2C;"}) {
        SCOPED_TRACE(entry);
        // Each round replaces the whole file; the temporary stream is closed at the end of this
        // statement, before Start reads it.
        std::ofstream(root / "data" / "nimbo1.dat") << "#INTEL\n" << entry << "\n.\n";
        ui.boxes.clear();
        CLoggedLink& link = NextLink();
        Answers(link);
        Probes(link, Value("00000000"), Value("00000000"), "55-2.10");
        Selects(link);  // "S0 0A1B2C\r", not the blank device's "S0 \r"
        ASSERT_TRUE(Start());
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    }
}

TEST_F(Startup, AFileWithoutTheDefaultManufacturerEndsTheRunSelectingNothing) {
    // The device name is there, but under another manufacturer, which is not enough for the
    // default lookup.
    std::ofstream(root / "data" / "nimbo1.dat") << "#ACME\n27512-XX& 0A1B2C;\n.\n";
    CLoggedLink& link = NextLink();
    Answers(link);
    Probes(link, Value("00000000"), Value("00000000"), "55-2.10");
    EXPECT_FALSE(Start());

    // The lookup's own two boxes; the start-up adds no second "Quit application.".
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Data File Invalid", "Quit application."}));
    for (const auto& box : ui.boxes)
        EXPECT_EQ(box.icon, MsgIcon::Information);
    EXPECT_EQ(app->outcome, StartupOutcome::NoDataFile);
    EXPECT_TRUE(app->MainFrame().IsClosed());
    EXPECT_EQ(app->Document().context.currentDevice, nullptr);
    EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(Startup, CommsSetupRetriesUntilCancelThenPutsTheOldSettingsBack) {
    Answers(NextLink());
    // pending.back() is the link the line above has just queued, so the three lines script one
    // programmer.
    Probes(*pending.back(), Value("00000000"), Value("00000000"), "101-1.0");
    Selects(*pending.back());
    ASSERT_TRUE(Start());
    // Three more links: two for the attempts on COM2, which fail, and one for going back to COM1
    // after the dialog is cancelled.
    NoAnswer(NextLink());
    NoAnswer(NextLink());
    Answers(NextLink());
    ui.OnNextDialog([](CDialog& dialog) {
        auto& setup = static_cast<CCommsSetupDlg&>(dialog);
        // The programmer answers now, so there is nothing to explain yet.
        EXPECT_EQ(setup.lastFailure, "");
        setup.OnSelectPort(1);
        setup.OnSelectParity(1);
        setup.OnDevicePathChanged("/dev/ttyUSB7");
        return IDOK;
    });
    ui.OnNextDialog([](CDialog& dialog) {
        auto& setup = static_cast<CCommsSetupDlg&>(dialog);
        // Shown again with the choices that failed.
        EXPECT_EQ(setup.portSelection, 1);
        EXPECT_EQ(setup.paritySelection, 1);
        EXPECT_EQ(setup.DevicePath(), "/dev/ttyUSB7");
        // ... and with the reason, so the person knows what to change.
        EXPECT_EQ(setup.lastFailure, "COM2 (/dev/ttyUSB7): no programmer answers");
        setup.OnSelectBaud(4);
        return IDOK;
    });
    ui.OnNextDialog([](CDialog&) { return IDCANCEL; });

    CMainFrame& frame = app->MainFrame();
    // False although a programmer answers again at the end: the new settings were not taken.
    EXPECT_FALSE(frame.CommsSetup());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(app->settings.portIndex, 0);
    EXPECT_EQ(app->settings.baudRate, 9600u);
    EXPECT_EQ(app->settings.parity, 'N');
    EXPECT_EQ(app->settings.dataBits, 8);
    EXPECT_EQ(frame.DevicePath(1), "/dev/ttyS1");
    // A device path typed for a port that never answered must not reach the store.
    EXPECT_FALSE(store.Contains("Devices", "COM2"));
    EXPECT_EQ(app->Document().context.link, &frame.Link());
    EXPECT_TRUE(frame.Link().Connected());

    app.reset();
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[1].port, 1);
    EXPECT_EQ(logs[1].path, "/dev/ttyUSB7");
    // Entry 1 of the parity list is odd, and picking it also brings the data bits from 8 to 7.
    EXPECT_EQ(logs[1].parity, 'O');
    EXPECT_EQ(logs[1].dataBits, 7);
    // Entry 4 of the baud list, chosen in the second dialog.
    EXPECT_EQ(logs[2].baudRate, 19200u);
    EXPECT_EQ(logs[3].port, 0);
    EXPECT_EQ(logs[3].path, "/dev/ttyS0");
    // The last link shows that the old settings were used for the line as well, not just put back
    // in memory.
    EXPECT_EQ(logs[3].baudRate, 9600u);
    EXPECT_EQ(logs[3].dataBits, 8);
}

TEST_F(Startup, TheCommsCommandKeepsANewDevicePathOnceAProgrammerAnswersOnIt) {
    Answers(NextLink());
    Probes(*pending.back(), Value("00000000"), Value("00000000"), "101-1.0");
    Selects(*pending.back());
    ASSERT_TRUE(Start());
    Answers(NextLink());
    ui.OnNextDialog([](CDialog& dialog) {
        auto& setup = static_cast<CCommsSetupDlg&>(dialog);
        setup.OnSelectPort(1);
        setup.OnDevicePathChanged("/dev/ttyUSB7");
        return IDOK;
    });
    CMainFrame& frame = app->MainFrame();
    int reconnections = 0;
    frame.reconnected = [&] { ++reconnections; };
    frame.OnCommand(kCmdCommsSetup);
    EXPECT_EQ(reconnections, 1);
    EXPECT_EQ(app->settings.portIndex, 1);
    // Stored because a programmer answered there, the opposite of the cancelled attempts in the
    // test above.
    EXPECT_EQ(store.GetString("Devices", "COM2", ""), "/dev/ttyUSB7");
    EXPECT_EQ(app->Document().context.link, &frame.Link());
    // Not identified again.
    EXPECT_EQ(frame.programmerInfo.modelName, "VESPERA");
}

TEST_F(Startup, AfterTheCommsCommandTheRamSizeAndTheDeviceModeAreReadAgain) {
    Answers(NextLink());
    Probes(*pending.back(), Value("00000000"), Value("00000000"), "101-1.0");
    Selects(*pending.back());
    ASSERT_TRUE(Start());
    CDevice& device = *app->Document().context.currentDevice;
    device.dataWidth = 16;
    CLoggedLink& link = NextLink();
    Answers(link);
    // Here reconnected is left alone, so the new link is asked for the RAM size and then, with
    // "RM" and "RB", for the mode of the device that is still selected.
    link.Expect("R5\r", Value("0000FFFFFF"));
    link.Expect("RM\r", Value("010116"));
    link.Expect("RB\r", Value("E\r\n\r\n00"));
    ui.OnNextDialog([](CDialog&) { return IDOK; });
    app->MainFrame().OnCommand(kCmdCommsSetup);

    EXPECT_EQ(device.bitMode, 9177);  // "16 Bit Even"
    EXPECT_EQ(app->Document().context.limits.BytesPerAddress(), 2);
    EXPECT_EQ(app->Document().context.link, &app->MainFrame().Link());
    EXPECT_EQ(app->MainFrame().programmerInfo.modelName, "VESPERA");
}

TEST_F(Startup, PortsThatCannotBeUsedSayWhyAndAreNotSaved) {
    Create();
    CMainFrame& frame = app->MainFrame();
    // Both transports of an LPT port are tried, and both reasons are told.
    frame.BindDevice(5, "/nonexistent/lp1");
    frame.BindParportDevice(5, "/nonexistent/parport1");
    EXPECT_FALSE(frame.OpenLink(5));
    EXPECT_EQ(frame.LastOpenError(),
              "LPT2 (/nonexistent/lp1): No such file or directory; then LPT2 "
              "(/nonexistent/parport1): No such file or directory");
    // The failed port leaves a link object behind that knows its name, so callers can go on using
    // frame.Link().
    EXPECT_EQ(frame.Link().PortName(), "LPT2");
    EXPECT_FALSE(frame.Link().Probe(&ui));  // a null link, not a crash
    // This port does open, but the link reports itself unusable, which gives a different reason
    // from a missing device file.
    NextLink(-2);
    EXPECT_FALSE(frame.OpenLink(3));
    EXPECT_FALSE(frame.Link().Connected());
    EXPECT_EQ(frame.LastOpenError(), "COM4 (/dev/ttyS3): the port cannot be used");
    app->settings.portIndex = 5;
    EXPECT_FALSE(frame.Connect());
    // Never answered on: the stored port stays for the next run.
    store.WriteString("Port", "Com", "COM3");
    frame.SaveSettings();
    EXPECT_EQ(store.GetString("Port", "Com", ""), "COM3");
}

// The probe's reason tells a line set wrong from a programmer still finishing a
// command of a run that was stopped: the one is a setting, the other a wait.
TEST_F(Startup, AnAnswerThatIsNotTheProbesIsNamedForWhatItIs) {
    const struct {
        const char* name;
        std::string reply;
        const char* reason;
    } cases[] = {
        {"a stale status", Status("00"),
         "COM1 (/dev/ttyS0): a stale reply \"\\r\\n00\\r\\n>\" came first (the late answer to a "
         "command of a run that was stopped): run again once the programmer is idle"},
        {"noise", "\xF0\x0F>",
         "COM1 (/dev/ttyS0): the answer \"\\xF0\\x0F>\" is not a programmer's (check the baud "
         "rate and the parity)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Create();
        // One step is enough: an answer of the wrong kind ends the probe at once, whereas silence
        // is tried four times. Control characters and bytes outside plain text appear escaped in
        // the reason.
        NextLink().Expect("\r", c.reply);
        app->settings.portIndex = 0;
        EXPECT_FALSE(app->MainFrame().Connect());
        EXPECT_EQ(app->MainFrame().LastOpenError(), c.reason);
        app.reset();
    }
}

// Starts from a connected application, so each test begins with the question put at closing.
class Exit : public Startup {
protected:
    void Connect(const char* version) {
        CLoggedLink& link = NextLink();
        Answers(link);
        Probes(link, Value("00000000"), Value("00000000"), version);
        // rfind with position 0 matches at the start and nowhere else, so versions beginning with
        // "20A" get the shorter script of the KV20A.
        Selects(link, std::string(version).rfind("20A", 0) == 0);
        ASSERT_TRUE(Start());
    }
};

TEST_F(Exit, TickingReturnToLocalSendsZThenSaves) {
    Connect("101-1.0");
    ui.OnNextDialog([](CDialog& dialog) {
        auto& exit = static_cast<CAppExitDlg&>(dialog);
        EXPECT_TRUE(exit.returnToLocalEnabled);
        EXPECT_FALSE(exit.returnToLocal);
        exit.returnToLocal = true;
        return IDOK;
    });
    // Taken from the window, which has owned the link since it was opened. The script can still
    // grow: the start-up has used up its steps, and "Z\r" is the next.
    auto& link = static_cast<CScriptedLink&>(app->MainFrame().Link());
    link.Expect("Z\r", "");
    EXPECT_TRUE(app->MainFrame().OnClose());
    EXPECT_EQ(ui.dialogsRun, std::vector<int>{6016});
    EXPECT_EQ(link.written.back(), "Z\r");
    // Nothing is left waiting: the program does not expect an answer to its last command.
    EXPECT_FALSE(link.AwaitingReply());
    EXPECT_TRUE(app->MainFrame().IsClosed());
    EXPECT_EQ(store.GetString("Port", "Com", ""), "COM1");
}

TEST_F(Exit, AKv20aCannotBeReturnedToLocalMode) {
    Connect("20A 3.1");
    ui.OnNextDialog([](CDialog& dialog) {
        auto& exit = static_cast<CAppExitDlg&>(dialog);
        EXPECT_FALSE(exit.returnToLocalEnabled);
        exit.returnToLocal = true;  // a window that ignored the disabled state
        return IDOK;
    });
    // Closing goes through, but the tick has no effect, because the script has no step for the
    // command.
    EXPECT_TRUE(app->MainFrame().OnClose());  // "Z\r" would be a protocol error
    EXPECT_TRUE(app->MainFrame().IsClosed());
}

TEST_F(Exit, CancelKeepsTheApplicationRunningAndWritesNothing) {
    Connect("101-1.0");
    // No handler is queued, so the exit dialog comes back cancelled.
    EXPECT_FALSE(app->MainFrame().OnClose());
    EXPECT_FALSE(app->MainFrame().IsClosed());
    EXPECT_EQ(ui.closes, 0);
    EXPECT_FALSE(store.Contains("Port", "Com"));
    // File Exit is the same close request.
    app->MainFrame().OnCommand(kCmdAppExit);
    // The same dialog ran twice, once for each way of asking to close.
    EXPECT_EQ(ui.dialogsRun, (std::vector<int>{6016, 6016}));
}

}  // namespace
