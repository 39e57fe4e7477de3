#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "app/AppSettings.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/IoFormatTable.h"
#include "platform/QtSettingsStore.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedLink.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// A port that opens (the script's connection is usable); whether a programmer
// answers on it is the script's.
using COpeningLink = CScriptedLink;

// The main window over a store, with the programmers the next ports get
// (public: the table of cases below drives it).
class SavedSettings : public ::testing::Test {
public:
    void Open(CSettingsStore& store) {
        frame = std::make_unique<CMainFrame>(system, ui, store, settings, document);
        frame->OnCreate();
        document.context.ioFormats = &formats;
        frame->openSerialPort = [this](int port, const std::string&) {
            if (programmers.empty())
                Silent();
            std::unique_ptr<COpeningLink> link = std::move(programmers.front());
            programmers.pop_front();
            link->Script().Rename(PortName(port));
            return std::unique_ptr<CProgrammerLink>(std::move(link));
        };
    }
    void Answering() {
        programmers.push_back(std::make_unique<COpeningLink>(system));
        programmers.back()->Expect("\r", "\r\n1F\r\n>");
    }
    void Silent() {
        programmers.push_back(std::make_unique<COpeningLink>(system));
        for (int i = 0; i < 4; ++i)
            programmers.back()->ExpectNoReply("\r");
    }
    bool ConnectTo(int port, uint32_t baud) {
        settings.portIndex = port;
        settings.baudRate = baud;
        return frame->Connect();
    }

    CFakeSystem system;
    CScriptedUserInterface ui;
    CMemorySettingsStore memory;
    CAppSettings settings;
    CSessionDocument document;
    CIoFormatTable formats;
    std::deque<std::unique_ptr<COpeningLink>> programmers;
    std::unique_ptr<CMainFrame> frame;
};

// A port no programmer answered on (a mistyped --port, an unplugged cable)
// must not become the next run's port; the last one that answered is kept.
TEST_F(SavedSettings, APortIsSavedOnlyOnceAProgrammerAnsweredOnIt) {
    const struct {
        const char* what;
        std::function<void(SavedSettings&)> run;
        const char* com;
        const char* baud;
    } cases[] = {
        {"a parallel port that cannot be opened",
         [](SavedSettings& t) { EXPECT_FALSE(t.ConnectTo(4, 19200)); }, "COM1", "9600"},
        {"a serial port where nobody answers",
         [](SavedSettings& t) {
             t.Silent();
             EXPECT_FALSE(t.ConnectTo(2, 38400));
         },
         "COM1", "9600"},
        {"a programmer that answers",
         [](SavedSettings& t) {
             t.Answering();
             EXPECT_TRUE(t.ConnectTo(1, 19200));
         },
         "COM2", "19200"},
        {"an answer, then another port where nobody answers",
         [](SavedSettings& t) {
             t.Answering();
             EXPECT_TRUE(t.ConnectTo(1, 19200));
             t.Silent();
             EXPECT_FALSE(t.ConnectTo(3, 115200));
         },
         "COM2", "19200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memory = CMemorySettingsStore();
        memory.WriteString("Port", "Com", "COM1");
        memory.WriteString("Port", "Baud", "9600");
        Open(memory);
        c.run(*this);
        EXPECT_EQ(frame->SaveSettings(), FlushResult::Written);
        EXPECT_EQ(memory.GetString("Port", "Com", ""), c.com);
        EXPECT_EQ(memory.GetString("Port", "Baud", ""), c.baud);
        frame.reset();
    }
    EXPECT_TRUE(programmers.empty());
}

// The format index is restored from the store only when the device is selected
// on the programmer; a run that ends before then keeps the stored one.
TEST_F(SavedSettings, TheIoFormatIsKeptUntilItWasRestored) {
    memory.WriteInt("Settings", "IOFormat", 7);
    Open(memory);
    frame->SaveSettings();
    EXPECT_EQ(memory.GetInt("Settings", "IOFormat", -1), 7);

    formats.currentIndex = 3;
    document.context.deviceSelected = 1;
    frame->SaveSettings();
    EXPECT_EQ(memory.GetInt("Settings", "IOFormat", -1), 3);
}

// The layout is written as the window left it, once, under its own keys.
TEST_F(SavedSettings, TheWindowLayoutGoesBackWhereItCameFrom) {
    memory.WriteInt("AppFrame", "R", 900);
    memory.WriteInt("Splitter", "X", -5);
    Open(memory);
    EXPECT_EQ(frame->layout.right, 900);
    EXPECT_EQ(frame->layout.splitterX, -2);
    EXPECT_EQ(frame->layout.splitterY, 240);
    frame->layout.dockState = "AAAA";
    frame->layout.bottom = 700;
    frame->SaveSettings();
    EXPECT_EQ(memory.GetString("DockState", "Layout", ""), "AAAA");
    EXPECT_EQ(memory.GetInt("AppFrame", "R", 0), 900);
    EXPECT_EQ(memory.GetInt("AppFrame", "B", 0), 700);
    EXPECT_EQ(memory.GetInt("Splitter", "Y", 0), 240);
}

// A locked station's read-only file: the person hears of it once, from the
// first save (here the data directory chosen at once), and the exit's save
// tells it apart from a failure.
TEST_F(SavedSettings, AReadOnlyFileIsToldOnceAndIsNoFailure) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vantor-ro-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    const std::filesystem::path file = root / "settings.ini";
    std::ofstream(file) << "[Port]\nCom=COM2\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    auto store = CQtSettingsStore::OpenFile(file.string());
    Open(*store);

    StoreDataPath(ui, *store, "/srv/data/");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "Cannot write the settings file " + file.string() + ": it is read-only.");
    EXPECT_EQ(ui.boxes[0].icon, MsgIcon::Information);
    EXPECT_EQ(frame->SaveAndClose(), FlushResult::ReadOnly);
    EXPECT_EQ(ui.boxes.size(), 1u);

    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);  // a directory where the file should be
    auto blocked = CQtSettingsStore::OpenFile(file.string());
    frame.reset();
    Open(*blocked);
    EXPECT_EQ(frame->SaveSettings(), FlushResult::Failed);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].icon, MsgIcon::Error);
    frame.reset();
    std::filesystem::remove_all(root);
}

// The ten devices last chosen come back after a restart: written at exit into
// the settings file, newest first, each once, the oldest past ten dropped; a
// shorter list later leaves none of the older keys behind.
TEST_F(SavedSettings, TheRecentlySelectedDevicesAreKeptAcrossRestarts) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("vantor-recent-" + std::to_string(::getpid()) + ".ini");
    std::filesystem::remove(file);
    std::vector<std::string> expected;
    {
        auto store = CQtSettingsStore::OpenFile(file.string());
        Open(*store);
        for (int i = 1; i <= 12; ++i)
            document.context.RememberRecentDevice("Maker, Inc.", "PART " + std::to_string(i));
        // Chosen again while still listed: back to the top, not twice, and 3 stays.
        document.context.RememberRecentDevice("Maker, Inc.", "PART 5");
        expected = {"Maker, Inc.\tPART 5"};
        for (int i = 12; i >= 3; --i)
            if (i != 5)
                expected.push_back("Maker, Inc.\tPART " + std::to_string(i));
        EXPECT_EQ(document.context.recentDevices, expected);
        EXPECT_EQ(frame->SaveAndClose(), FlushResult::Written);
        frame.reset();
    }
    auto reopened = CQtSettingsStore::OpenFile(file.string());
    CDeviceContext restarted;
    restarted.Reinitialise(*reopened);
    EXPECT_EQ(restarted.recentDevices, expected);

    restarted.recentDevices.resize(2);
    restarted.SaveRecentDevices(*reopened);
    std::string error;
    ASSERT_TRUE(reopened->Flush(error)) << error;
    CDeviceContext again;
    again.Reinitialise(*CQtSettingsStore::OpenFile(file.string()));
    EXPECT_EQ(again.recentDevices,
              (std::vector<std::string>{"Maker, Inc.\tPART 5", "Maker, Inc.\tPART 12"}));
    std::filesystem::remove(file);
}

}  // namespace
