/*
 * Tests how the program's settings travel between a settings store, the settings structures and
 * the data directory dialog. Reading is checked for its fallbacks when a stored value is missing
 * or malformed, writing for the exact keys and their order, and one test writes and reads back to
 * show that the two sides agree. Most tests use a store in memory; the last one opens real files
 * under the temporary directory, because it is about what a second reader finds and what happens
 * when writing fails. Dialogs are answered by handlers queued on the scripted user interface
 * before the call that opens them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/AppSettings.h"
#include "platform/QtSettingsStore.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// Starts from fresh default settings for every case, so a value left by one case cannot hide a
// failure in the next.
CAppSettings ReadPort(CMemorySettingsStore& store) {
    CAppSettings settings;
    ReadPortSettings(store, settings);
    return settings;
}

TEST(ReadPortSettings, PortNameToIndex) {
    // The index is the digit less one, with 4 added for LPT, so LPT3 gives 4 + 2 = 6. A missing,
    // zero or non-numeric digit gives the first port of its kind: 0 for COM, 4 for LPT. COM9 gives
    // 8, which is past the seven ports; PortName answers COM1 for that index.
    const struct {
        const char* stored;
        int index;
    } cases[] = {
        {"COM1", 0}, {"COM4", 3}, {"LPT1", 4}, {"LPT2", 5}, {"LPT3", 6}, {"COMX", 0},
        {"COM9", 8}, {"COM0", 0}, {"", 0},     {"LP", 4},   {"LPTX", 4}, {"LPT0", 4},
    };
    for (const auto& c : cases) {
        CMemorySettingsStore store;
        // The key is spelled COM here and Com where the settings are written, and reading has to
        // find the port under either spelling.
        store.WriteString("Port", "COM", c.stored);
        EXPECT_EQ(ReadPort(store).portIndex, c.index) << c.stored;
    }
}

TEST(ReadPortSettings, LineValues) {
    // Each case stores a single key, so the other three columns must show the defaults 9600, N, 1
    // and 8. Numbers are taken from their leading digits, as in "115200 baud". A rate too large
    // for 32 bits gives the default instead of a wrapped value, and stop or data bits outside the
    // accepted values do the same.
    const struct {
        const char* key;
        const char* stored;
        uint32_t baud;
        char parity;
        int stop;
        int data;
    } cases[] = {
        {"Parity", "e", 9600, 'E', 1, 8},
        {"Parity", "O", 9600, 'O', 1, 8},
        {"Parity", "NONE", 9600, 'N', 1, 8},
        {"Parity", "x", 9600, 'N', 1, 8},
        {"Stop", "2", 9600, 'N', 2, 8},
        {"Stop", "3", 9600, 'N', 1, 8},
        {"Stop", "two", 9600, 'N', 1, 8},
        {"Data", "7", 9600, 'N', 1, 7},
        {"Data", "9", 9600, 'N', 1, 8},
        {"Baud", "19200", 19200, 'N', 1, 8},
        {"Baud", "115200 baud", 115200, 'N', 1, 8},
        {"Baud", "fast", 9600, 'N', 1, 8},
        {"Baud", "99999999999", 9600, 'N', 1, 8},
    };
    for (const auto& c : cases) {
        CMemorySettingsStore store;
        store.WriteString("Port", c.key, c.stored);
        const CAppSettings s = ReadPort(store);
        EXPECT_EQ(s.baudRate, c.baud) << c.key << "=" << c.stored;
        EXPECT_EQ(s.parity, c.parity) << c.key << "=" << c.stored;
        EXPECT_EQ(s.stopBits, c.stop) << c.key << "=" << c.stored;
        EXPECT_EQ(s.dataBits, c.data) << c.key << "=" << c.stored;
    }
}

TEST(ReadPortSettings, ReportsWhetherADefaultWasTaken) {
    CMemorySettingsStore store;
    CAppSettings settings;
    EXPECT_TRUE(ReadPortSettings(store, settings));  // nothing stored at all
    EXPECT_EQ(settings.portIndex, 0);
    EXPECT_EQ(settings.baudRate, 9600u);

    // With all five keys present and valid the result turns to false. Stop and Data are stored as
    // integers here and as text in the cases above, so both forms must be readable.
    store.WriteString("Port", "Com", "LPT2");
    store.WriteString("Port", "Baud", "38400");
    store.WriteInt("Port", "Stop", 2);
    store.WriteString("Port", "Parity", "E");
    store.WriteInt("Port", "Data", 7);
    EXPECT_FALSE(ReadPortSettings(store, settings));
    EXPECT_EQ(settings.portIndex, 5);
    EXPECT_EQ(settings.baudRate, 38400u);
    EXPECT_EQ(settings.stopBits, 2);
    EXPECT_EQ(settings.parity, 'E');
    EXPECT_EQ(settings.dataBits, 7);
}

TEST(ReadDataPath, TrailingSeparatorAndFallbacks) {
    CMemorySettingsStore store;
    CAppSettings settings;

    store.WriteString("Files", "DataPath", "/srv/data");
    // The stored directory wins over the third argument, and gains its separator on reading; the
    // next case shows that one already there is not doubled.
    EXPECT_TRUE(ReadDataPath(store, settings, "/usr/share/vantor/"));
    EXPECT_EQ(settings.dataPath, "/srv/data/");

    store.WriteString("Files", "DataPath", "/srv/Data/");
    ReadDataPath(store, settings, "/usr/share/vantor/");
    EXPECT_EQ(settings.dataPath, "/srv/Data/");  // case kept

    store.WriteString("Files", "DataPath", "");
    ReadDataPath(store, settings, "/usr/share/vantor/");
    // Here the result is the working directory of the test process, not the third argument, so the
    // expected text has to be built at run time.
    EXPECT_EQ(settings.dataPath, std::filesystem::current_path().string() + "/");
}

TEST(ReadDataPath, AlsoReadsThePort) {
    CMemorySettingsStore store;
    store.WriteString("Port", "COM", "LPT3");
    CAppSettings settings;
    // Reading the data path fills the port settings in the same call, so a caller that passes
    // settings already in use gets its port fields overwritten too.
    ReadDataPath(store, settings, "/x/");
    EXPECT_EQ(settings.portIndex, 6);
}

TEST(Ports, NamesAndDevicePaths) {
    const char* names[] = {"COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
    const char* paths[] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3",
                           "/dev/lp0",   "/dev/lp1",   "/dev/lp2"};
    CMemorySettingsStore store;
    for (int i = 0; i < kPortCount; ++i) {
        EXPECT_EQ(PortName(i), names[i]);
        EXPECT_EQ(PortDevicePath(store, i), paths[i]);
    }
    // 8 is past the last port and -1 is before the first; both must give a usable name, since a
    // stored COM9 is read as index 8.
    EXPECT_EQ(PortName(8), "COM1");
    EXPECT_EQ(PortName(-1), "COM1");

    // Paths are kept in the Devices section under the port's name, not its index. The path given
    // to port 6 equals its built-in one, so reading it back holds whether or not it was stored;
    // port 1 shows that setting one port leaves the others alone.
    SetPortDevicePath(store, 0, "/dev/ttyUSB0");
    SetPortDevicePath(store, 6, "/dev/lp2");
    EXPECT_EQ(store.GetString("Devices", "COM1", ""), "/dev/ttyUSB0");
    EXPECT_EQ(PortDevicePath(store, 0), "/dev/ttyUSB0");
    EXPECT_EQ(PortDevicePath(store, 6), "/dev/lp2");
    EXPECT_EQ(PortDevicePath(store, 1), "/dev/ttyS1");

    // From here on port 0 has its built-in path again, in place of the /dev/ttyUSB0 stored above.
    SetPortDevicePath(store, 0, "");
    EXPECT_EQ(PortDevicePath(store, 0), "/dev/ttyS0");
}

// Records the order of writes.
class CRecordingStore : public CMemorySettingsStore {
public:
    // Notes the write before passing it on to the base class, so that values can still be read
    // back from this store.
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override {
        writes.push_back(section + "/" + key + "=" + value);
        CMemorySettingsStore::WriteString(section, key, value);
    }
    // Records the number in the same text form as a string write. The expected list holds each
    // number once, so the base class must not route this through the virtual WriteString, or it
    // would be recorded twice.
    void WriteInt(const std::string& section, const std::string& key, int value) override {
        writes.push_back(section + "/" + key + "=" + std::to_string(value));
        CMemorySettingsStore::WriteInt(section, key, value);
    }
    std::vector<std::string> writes;
};

TEST(WriteSettings, WritesEverythingInOrder) {
    CSavedSettings saved;
    // After the dock layout and the show command the numbers run left, top, right, bottom, then
    // the splitter's X and Y. They are written as L, R, T, B, so 10, 20, 810, 620 appears below as
    // 10, 810, 20, 620.
    saved.layout = {"AAAA", 3, 10, 20, 810, 620, 400, 200};
    saved.deviceSelected = true;
    saved.deviceName = "27C512";
    saved.manufacturerName = "Acme";
    saved.ioFormat = 3;
    saved.messageLimit = 100;
    saved.port = CSavedPort{"LPT1", 115200, 'E', 2, 7};
    saved.highlightLast = true;
    // The checks are stored as numbers, 2 and 1 here, so changing the value of either constant
    // would change the meaning of settings already saved.
    saved.preCheck = kPreCheckEmpty;
    saved.postCheck = kPostCheckChecksum;

    CRecordingStore store;
    WriteSettings(store, saved);
    const std::vector<std::string> expected = {
        "DockState/Layout=AAAA",
        "Part/Device=27C512",
        "Part/Manufacturer=Acme",
        "Settings/IOFormat=3",
        "ResponseWindow/Messages=100",
        "Port/Com=LPT1",
        "Port/Baud=115200",
        "Port/Parity=E",
        "Port/Stop=2",
        "Port/Data=7",
        "ResponseWindow/HighLight=1",
        "Settings/PreProgCheck=2",
        "Settings/PostProgCheck=1",
        "AppFrame/ShowCmd=3",
        "AppFrame/L=10",
        "AppFrame/R=810",
        "AppFrame/T=20",
        "AppFrame/B=620",
        "Splitter/X=400",
        "Splitter/Y=200",
    };
    // Comparing the whole list catches a missing, extra or moved write, not just a wrong value.
    EXPECT_EQ(store.writes, expected);
}

TEST(WriteSettings, NoSelectionLeavesTheStoredOneAndRoundTrips) {
    CRecordingStore store;
    store.WriteString("Part", "Device", "old");
    CSavedSettings saved;
    saved.port = CSavedPort{"COM3", 4800, 'O', 1, 7};
    WriteSettings(store, saved);
    // Without a selected device the Part keys are not written, so the device remembered from an
    // earlier run survives.
    EXPECT_EQ(store.GetString("Part", "Device", ""), "old");
    // The default of -1 tells a written 0 apart from a key that was never written.
    EXPECT_EQ(store.GetInt("Settings", "PreProgCheck", -1), 0);
    EXPECT_EQ(store.GetInt("ResponseWindow", "HighLight", -1), 0);

    CAppSettings settings;
    // False means that no default was needed: WriteSettings wrote all the port keys in a form
    // ReadPortSettings accepts.
    EXPECT_FALSE(ReadPortSettings(store, settings));
    EXPECT_EQ(settings.portIndex, 2);
    EXPECT_EQ(settings.baudRate, 4800u);
    EXPECT_EQ(settings.parity, 'O');
    EXPECT_EQ(settings.dataBits, 7);
}

TEST(DataPathDlg, OkAppendsTheSeparatorAndKeepsCase) {
    // OnOK adds the separator only where it is missing. A relative path is accepted and stays
    // relative.
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"/home/eng/DevFiles", "/home/eng/DevFiles/"},
        {"/home/eng/devfiles/", "/home/eng/devfiles/"},
        {"relative/dir", "relative/dir/"},
    };
    for (const auto& c : cases) {
        CScriptedUserInterface ui;
        CDataPathDlg dialog("/old/");
        dialog.directory = c.typed;
        EXPECT_TRUE(dialog.OnOK(ui));
        EXPECT_EQ(dialog.directory, c.stored);
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST(DataPathDlg, BrowsedPathAndLengthLimit) {
    CScriptedUserInterface ui;
    CDataPathDlg dialog("/old/");
    EXPECT_EQ(dialog.TemplateId(), 6027);
    EXPECT_EQ(dialog.directory, "/old/");

    dialog.TakeBrowsedPath("");  // browser cancelled
    EXPECT_EQ(dialog.directory, "/old/");

    const std::string longPath = "/" + std::string(80, 'd');  // 81 characters
    // The length is judged in OnOK, not here. A path that is too long is refused there with a
    // message and left in the field, so the person can shorten it.
    dialog.TakeBrowsedPath(longPath);
    EXPECT_EQ(dialog.directory, longPath);  // never cut
    EXPECT_FALSE(dialog.OnOK(ui));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Enter no more than 80 characters.");
    EXPECT_EQ(dialog.directory, longPath);

    dialog.TakeBrowsedPath("/" + std::string(78, 'd'));  // 79 + "/" fits exactly
    EXPECT_TRUE(dialog.OnOK(ui));
    EXPECT_EQ(dialog.directory.size(), 80u);
}

TEST(ChooseDataDirectory, OkStoresAndCancelChangesNothing) {
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    std::string directory = "/old/";
    std::string file = "/old/model.dat";

    // The handler plays the person: it edits the field and names the button pressed. The separator
    // missing from "/new/Data" is added only after it returns.
    ui.OnNextDialog([](CDialog& d) {
        auto& dialog = dynamic_cast<CDataPathDlg&>(d);
        EXPECT_EQ(dialog.directory, "/old/");
        dialog.directory = "/new/Data";
        return IDOK;
    });
    EXPECT_EQ(ChooseDataDirectory(ui, store, directory, file, "model.dat"), 1);
    EXPECT_EQ(directory, "/new/Data/");
    EXPECT_EQ(file, "/new/Data/model.dat");
    EXPECT_EQ(store.GetString("Files", "DataPath", ""), "/new/Data/");

    // The field is edited before Cancel, which shows that the edit is dropped: directory, file and
    // store all keep the earlier choice.
    ui.OnNextDialog([](CDialog& d) {
        dynamic_cast<CDataPathDlg&>(d).directory = "/other";
        return IDCANCEL;
    });
    EXPECT_EQ(ChooseDataDirectory(ui, store, directory, file, "model.dat"), 0);
    EXPECT_EQ(directory, "/new/Data/");
    EXPECT_EQ(file, "/new/Data/model.dat");
    EXPECT_EQ(store.GetString("Files", "DataPath", ""), "/new/Data/");
    EXPECT_EQ(ui.dialogsRun, (std::vector<int>{6027, 6027}));
}

// The chosen directory is on disk as soon as OK is pressed, not only when the
// program closes; a store that cannot be written says so and the choice still
// holds for this run.
TEST(ChooseDataDirectory, TheChoiceIsKeptAtOnce) {
    // The process id keeps test runs at the same time apart; the removal below clears what an
    // earlier run with the same id may have left.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vantor-dp-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const auto chooseNew = [](CDialog& d) {
        dynamic_cast<CDataPathDlg&>(d).directory = "/new/Data";
        return IDOK;
    };

    {
        const std::string file = (root / "settings.ini").string();
        auto store = CQtSettingsStore::OpenFile(file);
        CScriptedUserInterface ui;
        std::string directory = "/old/";
        std::string path;
        ui.OnNextDialog(chooseNew);
        EXPECT_EQ(ChooseDataDirectory(ui, *store, directory, path, "model.dat"), 1);
        EXPECT_TRUE(ui.boxes.empty());
        // A second store is opened on the file while the first is still alive, so the value must
        // be visible before the first one is destroyed.
        EXPECT_EQ(CQtSettingsStore::OpenFile(file)->GetString("Files", "DataPath", ""),
                  "/new/Data/");
    }
    {
        // A regular file in the place of the parent directory makes creating settings.ini fail
        // even for root, whom directory permissions would not stop.
        std::ofstream(root / "blocker") << "a file where a directory should be";
        auto store = CQtSettingsStore::OpenFile((root / "blocker" / "settings.ini").string());
        CScriptedUserInterface ui;
        std::string directory = "/old/";
        std::string path;
        ui.OnNextDialog(chooseNew);
        // The result is still 1, as after a successful write: the failure is reported in a box but
        // does not undo the choice.
        EXPECT_EQ(ChooseDataDirectory(ui, *store, directory, path, "model.dat"), 1);
        EXPECT_EQ(directory, "/new/Data/");
        ASSERT_EQ(ui.boxes.size(), 1u);
        // Tests only how the message begins, because the rest may vary with the path and the
        // reason.
        EXPECT_EQ(ui.boxes[0].text.rfind("Cannot write the settings file ", 0), 0u)
            << ui.boxes[0].text;
        EXPECT_EQ(ui.boxes[0].icon, MsgIcon::Error);
    }
    std::filesystem::remove_all(root);
}

}  // namespace
