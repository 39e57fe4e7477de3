#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedLink.h"
#include "testing/ScriptedUserInterface.h"
#include "update/UpdateCommands.h"
#include "update/UpdateDlg.h"

namespace {

std::string Status(const char* digits) {
    return std::string("\r\n") + digits + "\r\n>";
}
std::string Value(const char* text) {
    return std::string(text) + "\r\n>";
}

// A scripted programmer that also keeps what the image download sent, and can
// refuse a block.
class CImageLink : public CScriptedLink {
public:
    explicit CImageLink(CSystem& system) : CScriptedLink(system) {}
    std::vector<size_t>& blocks = Script().sentBlocks;
    std::string& data = Script().sentData;
    int& failBlock = Script().refuseBlocksFrom;  // the index of the first block refused
};

struct Fixture {
    explicit Fixture(const std::string& code = "101") : link(system) {
        data = dir.Make("data");
        distribution = dir.Make("update");
        modelCode = code;
    }

    CUpdateEnvironment Environment() {
        CUpdateEnvironment env(ui, link, busy);
        env.modelCode = modelCode;
        env.modelName = "VESPERA";
        env.dataFileName = "VESPERA.DAT";
        env.dataDirectory = data;
        env.updateSupported = supported;
        env.addText = [this](const std::string& text) { lines.push_back(text); };
        env.saveSelection = [this] { ++saves; };
        env.reloadCatalogue = [this] {
            ++reloads;
            return reloadSucceeds;
        };
        env.reselectCurrentDevice = [this] { ++reselections; };
        env.quitApplication = [this] { ++quits; };
        return env;
    }

    // The commands before the image: default device, format, RAM limits.
    void ExpectPreparation(const char* ramStop = "100000") {
        link.Expect("S0 06E0E5\r", Status("00"));
        link.Expect("S1 A\r", Status("00"));
        link.Expect("R5\r", Value("0000100000"));
        link.Expect("SR 000000\r", Status("00"));
        link.Expect(std::string("SE ") + ramStop + "\r", Status("00"));
    }

    CTestDir dir;
    std::string data, distribution, modelCode;
    CFakeSystem system;
    CImageLink link;
    CScriptedUserInterface ui;
    int busy = 0;
    bool supported = true;
    bool reloadSucceeds = true;
    std::vector<std::string> lines;
    int saves = 0, reloads = 0, reselections = 0, quits = 0;
};

std::string Bytes(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>(i * 7);
    return s;
}

// The usual order: the image after "I", then "U". The image goes out whole in
// 2048-byte blocks with the percentage on the status line (never 100), and the
// data file is copied before the catalogue is read again.
TEST(RunUpdate, SendsTheImageThenStartsTheUpdateAndRefreshesTheDataFile) {
    Fixture f;
    const std::string image = Bytes(5000);
    WriteFile(f.distribution + "FLASH101.TBN", image);
    WriteFile(f.distribution + "vespera.dat", "#INTEL\n.\n");
    f.ExpectPreparation();
    f.link.Expect("I\r", Status("00"));
    f.link.Expect("U\r", Status("00"));
    CUpdateDlg dialog(f.Environment());
    std::vector<std::string> statuses;
    dialog.statusChanged = [&](const std::string& s) { statuses.push_back(s); };
    dialog.OnInitDialog(f.ui);
    dialog.directory = f.distribution.substr(0, f.distribution.size() - 1);  // no trailing '/'

    EXPECT_TRUE(dialog.RunUpdate());
    EXPECT_TRUE(f.link.protocolErrors.empty());
    EXPECT_EQ(f.link.StepsLeft(), 0u);
    EXPECT_EQ(f.link.data, image);
    EXPECT_EQ(f.link.blocks, (std::vector<size_t>{2048, 2048, 904}));
    EXPECT_EQ(dialog.resultText, "Update Complete.");
    EXPECT_EQ(FileText(f.data + "VESPERA.DAT"), "#INTEL\n.\n");
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(f.reloads, 1);
    EXPECT_FALSE(dialog.restartRequested);
    EXPECT_EQ(f.busy, 0);
    const std::vector<std::string> expected = {
        "Select Path, then Begin.",
        "Update file FLASH101.TBN, 5000 bytes, for the VESPERA.",
        "Sending update data, 0% transferred",
        "Sending update data, 40% transferred",
        "Sending update data, 81% transferred",
        "Sending update data, 99% transferred",
        "Progammer now Updating, please wait...",
        "Update complete, copying " + f.distribution + "vespera.dat. ...",
        "Update Complete.",
    };
    EXPECT_EQ(statuses, expected);
}

// Model code "127" opens the stream with "U" and sends no "I"; a refused "U"
// sends nothing at all.
TEST(RunUpdate, Model127StartsWithTheUpdateCommandAndSendsNoImageWhenRefused) {
    {
        Fixture f("127");
        WriteFile(f.distribution + "FLASH127.TBN", Bytes(100));
        f.ExpectPreparation();
        f.link.Expect("U\r", Status("00") + Status("00"));
        CUpdateDlg dialog(f.Environment());
        dialog.OnInitDialog(f.ui);
        dialog.directory = f.distribution;
        EXPECT_TRUE(dialog.RunUpdate()) << dialog.Status();
        EXPECT_TRUE(f.link.protocolErrors.empty());
        EXPECT_EQ(f.link.data, Bytes(100));
    }
    {
        Fixture f("127");
        WriteFile(f.distribution + "FLASH127.TBN", Bytes(100));
        f.ExpectPreparation();
        f.link.Expect("U\r", Status("0A"));
        CUpdateDlg dialog(f.Environment());
        dialog.OnInitDialog(f.ui);
        dialog.directory = f.distribution;
        EXPECT_FALSE(dialog.RunUpdate());
        EXPECT_EQ(dialog.resultText, "Update fail - Programmer failed to update.");
        EXPECT_TRUE(f.link.blocks.empty());
        EXPECT_TRUE(f.ui.beeps.empty());
        EXPECT_EQ(f.reloads, 0);
    }
}

// Every refusal of the programmer's, step by step, with its status line and
// result; after each, nothing further is sent and nothing reloaded.
TEST(RunUpdate, EachFailureEndsTheRunWithItsTexts) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> script;
        const char* status;
        const char* result;
        bool imageSent;
    };
    auto prepared = [](const char* u) {
        return [u](Fixture& f) {
            f.ExpectPreparation();
            f.link.Expect("I\r", Status("00"));
            f.link.Expect("U\r", Status(u));
        };
    };
    const Case cases[] = {
        {"default device", [](Fixture& f) { f.link.Expect("S0 06E0E5\r", Status("01")); },
         "could not select default device.", "Update fail - could not select default device.",
         false},
        {"format",
         [](Fixture& f) {
             f.link.Expect("S0 06E0E5\r", Status("10"));  // wrong adaptor is accepted
             f.link.Expect("S1 A\r", Status("01"));
         },
         "could not select I/O format.", "Update fail - could not select I/O format.", false},
        {"RAM size unread",
         [](Fixture& f) {
             f.link.Expect("S0 06E0E5\r", Status("00"));
             f.link.Expect("S1 A\r", Status("00"));
             f.link.ExpectNoReply("R5\r");
         },
         "Could not read programmer RAM size.", "Update fail - could not read programmer RAM size.",
         false},
        {"RAM stop",
         [](Fixture& f) {
             f.link.Expect("S0 06E0E5\r", Status("00"));
             f.link.Expect("S1 A\r", Status("00"));
             f.link.Expect("R5\r", Value("0000100000"));
             f.link.Expect("SR 000000\r", Status("01"));  // ignored
             f.link.Expect("SE 100000\r", Status("01"));
         },
         "Could not set ram stop.", "Update fail - could not set ram stop.", false},
        {"download refused",
         [](Fixture& f) {
             f.ExpectPreparation();
             f.link.Expect("I\r", Status("0B"));
         },
         "Data failed to download.", "Update fail, file download error", true},
        {"not supported", prepared("0A"), "Update not supported by programmer.",
         "Update fail - not supported by programmer.", true},
        {"flash failed", prepared("14"), "Error, programmer flash failed.",
         "Update fail - Programmer flash failed.", true},
        {"invalid file", prepared("1A"), "invalid update file",
         "Update fail - invalid update file.", true},
        {"other", prepared("01"), "Update fail, error code ID. 235E",
         "Update fail - reason unknown", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        WriteFile(f.distribution + "FLASH101.TBN", Bytes(3000));
        c.script(f);
        CUpdateDlg dialog(f.Environment());
        dialog.OnInitDialog(f.ui);
        dialog.directory = f.distribution;
        EXPECT_FALSE(dialog.RunUpdate());
        EXPECT_EQ(dialog.Status(), c.status);
        EXPECT_EQ(dialog.resultText, c.result);
        EXPECT_EQ(f.link.StepsLeft(), 0u);
        EXPECT_TRUE(f.link.protocolErrors.empty());
        EXPECT_EQ(f.link.data.empty(), !c.imageSent);
        EXPECT_EQ(f.ui.beeps.size(), 1u);
        EXPECT_EQ(f.reloads, 0);
    }
}

// The image is looked at before anything is sent: missing, empty, or larger
// than the programmer's RAM. A block the link refuses ends the download at
// once; nothing waits for a prompt and "U" is never sent.
TEST(RunUpdate, RefusesABadImageBeforeSendingAndStopsAtAFailedBlock) {
    struct Case {
        const char* what;
        size_t imageSize;  // 0 with no file: missing
        bool present;
        const char* status;
        const char* result;
    };
    const Case cases[] = {
        {"missing", 0, false, "", "Update fail - Update file does not exist."},
        {"empty", 0, true, "", "Update fail - Update file is empty."},
        {"larger than RAM", 0x100001, true,
         "Update file larger than the programmer RAM (1048576 bytes).",
         "Update fail - Update file larger than programmer RAM."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.present)
            WriteFile(f.distribution + "FLASH101.TBN", std::string(c.imageSize, 'x'));
        f.ExpectPreparation();
        CUpdateDlg dialog(f.Environment());
        dialog.OnInitDialog(f.ui);
        dialog.directory = f.distribution;
        EXPECT_FALSE(dialog.RunUpdate());
        EXPECT_EQ(dialog.resultText, c.result);
        if (*c.status) {
            EXPECT_EQ(dialog.Status(), c.status);
        }
        EXPECT_TRUE(f.link.blocks.empty());
        EXPECT_EQ(f.link.StepsLeft(), 0u);
    }
    {
        Fixture f;
        WriteFile(f.distribution + "FLASH101.TBN", Bytes(9000));
        f.ExpectPreparation();
        f.link.Expect("I\r", Status("00"));
        f.link.failBlock = 2;
        CUpdateDlg dialog(f.Environment());
        dialog.OnInitDialog(f.ui);
        dialog.directory = f.distribution;
        EXPECT_FALSE(dialog.RunUpdate());
        EXPECT_EQ(f.link.blocks.size(), 3u);
        EXPECT_EQ(dialog.Status(), "Data failed to download.");
        EXPECT_TRUE(f.link.waits.size() == 5u) << "no wait for the final prompt";
        EXPECT_TRUE(f.link.protocolErrors.empty());
    }
    {
        Fixture f("127");
        WriteFile(f.distribution + "FLASH127.TBN", Bytes(9000));
        f.ExpectPreparation();
        f.link.Expect("U\r", Status("00"));
        f.link.failBlock = 0;
        CUpdateDlg dialog(f.Environment());
        dialog.OnInitDialog(f.ui);
        dialog.directory = f.distribution;
        EXPECT_FALSE(dialog.RunUpdate());
        EXPECT_EQ(dialog.Status(), "Error, file download error, flash now currupt!");
        EXPECT_EQ(dialog.resultText, "Update fail - file download error.");
    }
}

// "055" names FLASH55.TBN; a run whose data file fails to copy is reported,
// although the flash went through, and the old file stays.
TEST(RunUpdate, DropsOneLeadingZeroAndReportsADataFileThatCouldNotBeCopied) {
    Fixture f("055");
    WriteFile(f.distribution + "flash55.tbn", Bytes(10));
    WriteFile(f.data + "VESPERA.DAT", "old");
    // A compressed file cut inside its header cannot be expanded.
    WriteFile(f.distribution + "VESPERA.DAT", std::string("SZDD\x88\xF0\x27\x33\x41", 9));
    f.ExpectPreparation();
    f.link.Expect("I\r", Status("00"));
    f.link.Expect("U\r", Status("00"));
    CUpdateDlg dialog(f.Environment());
    dialog.OnInitDialog(f.ui);
    dialog.directory = f.distribution;
    EXPECT_FALSE(dialog.RunUpdate());
    EXPECT_EQ(f.link.data, Bytes(10));
    EXPECT_EQ(dialog.resultText, "Update fail - could not refresh the device data file.");
    EXPECT_EQ(dialog.Status().rfind("Could not copy " + f.distribution + "VESPERA.DAT", 0), 0u)
        << dialog.Status();
    EXPECT_EQ(FileText(f.data + "VESPERA.DAT"), "old");
    EXPECT_EQ(f.reloads, 1);
}

// The command: the dialog, then its result line; Cancel after a failure adds
// the result and selects the current device again; the dialog closed without a
// run adds one empty line. A reload that failed closes the application down.
TEST(UpdateCommand, AddsTheResultLineAndClosesDownWhenTheCatalogueCannotBeReloaded) {
    {
        Fixture f;
        CUpdateCommands(f.Environment()).OnUpdateProgrammer();
        EXPECT_EQ(f.lines, std::vector<std::string>{""});
        EXPECT_EQ(f.ui.dialogsRun, std::vector<int>{6025});
        EXPECT_EQ(f.reselections, 0);
    }
    {
        Fixture f;
        f.link.Expect("S0 06E0E5\r", Status("01"));
        f.ui.OnNextDialog([&f](CDialog& d) {
            auto& dialog = static_cast<CUpdateDlg&>(d);
            dialog.directory = f.distribution;
            EXPECT_FALSE(dialog.OnOK(f.ui));  // stays open after the failure
            return IDCANCEL;
        });
        CUpdateCommands(f.Environment()).OnUpdateProgrammer();
        const std::string result = "Update fail - could not select default device.";
        EXPECT_EQ(f.lines, (std::vector<std::string>{result, result}));
        EXPECT_EQ(f.reselections, 1);
    }
    {
        Fixture f;
        f.reloadSucceeds = false;
        WriteFile(f.distribution + "FLASH101.TBN", Bytes(10));
        f.ExpectPreparation();
        f.link.Expect("I\r", Status("00"));
        f.link.Expect("U\r", Status("00"));
        f.ui.OnNextDialog([&f](CDialog& d) {
            static_cast<CUpdateDlg&>(d).directory = f.distribution;
            return IDOK;
        });
        CUpdateCommands(f.Environment()).OnUpdateProgrammer();
        EXPECT_EQ(f.lines, std::vector<std::string>{"Update Complete."});
        ASSERT_EQ(f.ui.boxes.size(), 1u);
        EXPECT_EQ(f.ui.boxes[0].text, "Update Complete, closing down application.");
        EXPECT_EQ(f.quits, 1);
    }
    {
        Fixture f;
        f.busy = 1;
        CUpdateCommands(f.Environment()).OnUpdateProgrammer();
        EXPECT_TRUE(f.ui.dialogsRun.empty());
        EXPECT_EQ(f.ui.beeps.size(), 1u);
    }
}

// An image archive that tries to write outside: the unzip box with the mapped
// message, the run ends before anything is flashed, and nothing is left in the
// private temporary directory, the current directory or a decoy beside them.
TEST(RunUpdate, ACraftedImageArchiveIsRefusedAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::vector<CraftedEntry> entries;
        const char* message;
    };
    const Case cases[] = {
        {"climbs out", {{"../FLASH101.TBN", "evil", ""}}, "Unzip Error - Operation skipped"},
        {"absolute", {{"/tmp/FLASH101.TBN", "evil", ""}}, "Unzip Error - Operation skipped"},
        {"link", {{"FLASH101.TBN", "", "/etc/passwd"}}, "Unzip Error - Operation skipped"},
        {"wrong name", {{"FLASH102.TBN", "other", ""}}, "Unzip Error - No file to extract"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const std::string scratch = f.dir.Make("tmp");
        const std::string work = f.dir.Make("work");
        const std::string decoy = f.dir.Make("decoy");
        ASSERT_TRUE(CraftZip(f.distribution + "flash101.exe", c.entries));
        ::setenv("TMPDIR", scratch.c_str(), 1);
        char cwd[4096];
        ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
        ASSERT_EQ(::chdir(work.c_str()), 0);
        f.ExpectPreparation();
        CUpdateDlg dialog(f.Environment());
        dialog.OnInitDialog(f.ui);
        dialog.directory = f.distribution;
        const bool done = dialog.RunUpdate();
        ASSERT_EQ(::chdir(cwd), 0);
        ::unsetenv("TMPDIR");
        EXPECT_FALSE(done);
        EXPECT_EQ(dialog.resultText, "Update fail - could not expand update file.");
        ASSERT_EQ(f.ui.boxes.size(), 1u);
        EXPECT_EQ(f.ui.boxes[0].text, c.message);
        EXPECT_TRUE(f.ui.beeps.empty());
        EXPECT_TRUE(f.link.blocks.empty());
        EXPECT_TRUE(ListTree(scratch).empty());
        EXPECT_TRUE(ListTree(work).empty());
        EXPECT_TRUE(ListTree(decoy).empty());
        EXPECT_EQ(ListTree(f.distribution), std::set<std::string>{"flash101.exe"});
        EXPECT_FALSE(Exists(f.dir.path + "FLASH101.TBN"));
    }
    EXPECT_FALSE(Exists("/tmp/FLASH101.TBN"));
}

}  // namespace
