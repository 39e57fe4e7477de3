#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedLink.h"
#include "testing/ScriptedUserInterface.h"
#include "update/ProgrammerUpdate.h"
#include "update/UpdateCommands.h"
#include "update/UpdateDlg.h"

namespace {

// Status("00") gives "\r\n00\r\n>": the two digits on a line of their own, then the prompt that
// ends a reply.
std::string Status(const char* digits) {
    return std::string("\r\n") + digits + "\r\n>";
}
// Unlike a status, a value starts without a line break: Value("0000100000") gives
// "0000100000\r\n>".
std::string Value(const char* text) {
    return std::string(text) + "\r\n>";
}

// A scripted programmer that also keeps what the image download sent, and can
// refuse a block.
class CImageLink : public CScriptedLink {
public:
    // The members below are references into the base class's script, bound once the base has been
    // built. Setting failBlock therefore changes what the link does, and blocks and data show what
    // it has recorded so far.
    explicit CImageLink(CSystem& system) : CScriptedLink(system) {}
    std::vector<size_t>& blocks = Script().sentBlocks;
    std::string& data = Script().sentData;
    int& failBlock = Script().refuseBlocksFrom;  // the index of the first block refused
};

struct Fixture {
    explicit Fixture(const std::string& code = "101", UpdateOrder order = UpdateOrder::DataFirst)
        : updateOrder(order), link(system) {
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
        env.updateOrder = updateOrder;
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
    // R5 answers the last RAM address, which SE is sent as it is.
    void ExpectPreparation(const char* lastAddress = "0000100000", const char* ramStop = "100000") {
        link.Expect("S0 06E0E5\r", Status("00"));
        link.Expect("S1 A\r", Status("00"));
        link.Expect("R5\r", Value(lastAddress));
        link.Expect("SR 000000\r", Status("00"));
        link.Expect(std::string("SE ") + ramStop + "\r", Status("00"));
    }

    CTestDir dir;
    std::string data, distribution, modelCode;
    UpdateOrder updateOrder;
    CFakeSystem system;
    CImageLink link;
    CScriptedUserInterface ui;
    int busy = 0;
    bool supported = true;
    bool reloadSucceeds = true;
    std::vector<std::string> lines;
    int saves = 0, reloads = 0, reselections = 0, quits = 0;
};

// Since 7 is odd, every run of 256 bytes holds each byte value once (0, 7, 14 ... 252, 3 ...),
// zeros and control characters included, so a link that treated the image as text would show up in
// the comparison.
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
    WriteFile(f.distribution + "vespera.dat", "#INTEL\n2716&0710E6;\n.\n");
    f.ExpectPreparation();
    f.link.Expect("I\r", Status("00"));
    f.link.Expect("U\r", Status("00"));
    CProgrammerUpdate update(f.Environment());
    CUpdateDlg dialog(update);
    std::vector<std::string> statuses;
    dialog.statusChanged = [&](const std::string& s) { statuses.push_back(s); };
    dialog.OnInitDialog(f.ui);
    dialog.directory = f.distribution.substr(0, f.distribution.size() - 1);  // no trailing '/'

    EXPECT_TRUE(dialog.OnOK(f.ui));
    EXPECT_TRUE(f.link.protocolErrors.empty());
    EXPECT_EQ(f.link.StepsLeft(), 0u);
    EXPECT_EQ(f.link.data, image);
    EXPECT_EQ(f.link.blocks, (std::vector<size_t>{2048, 2048, 904}));
    EXPECT_EQ(update.ResultText(), "Update Complete.");
    EXPECT_EQ(FileText(f.data + "VESPERA.DAT"), "#INTEL\n2716&0710E6;\n.\n");
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(f.reloads, 1);
    EXPECT_FALSE(update.RestartRequested());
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

// The command-first model opens the stream with "U" and sends no "I"; a refused "U"
// sends nothing at all.
TEST(RunUpdate, CommandFirstModelStartsWithTheUpdateCommandAndSendsNoImageWhenRefused) {
    {
        Fixture f("127", UpdateOrder::CommandFirst);
        WriteFile(f.distribution + "FLASH127.TBN", Bytes(100));
        f.ExpectPreparation();
        f.link.Expect("U\r", Status("00") + Status("00"));
        CProgrammerUpdate update(f.Environment());
        EXPECT_TRUE(update.Run(f.distribution)) << update.Status();
        EXPECT_TRUE(f.link.protocolErrors.empty());
        EXPECT_EQ(f.link.data, Bytes(100));
    }
    {
        Fixture f("127", UpdateOrder::CommandFirst);
        WriteFile(f.distribution + "FLASH127.TBN", Bytes(100));
        f.ExpectPreparation();
        f.link.Expect("U\r", Status("0A"));
        CProgrammerUpdate update(f.Environment());
        EXPECT_FALSE(update.Run(f.distribution));
        EXPECT_EQ(update.ResultText(), "Update fail - Programmer failed to update.");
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
        CProgrammerUpdate update(f.Environment());
        EXPECT_FALSE(update.Run(f.distribution));
        EXPECT_EQ(update.Status(), c.status);
        EXPECT_EQ(update.ResultText(), c.result);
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
        // R5 answers the last address, 100000: the RAM holds 100001 bytes.
        {"larger than RAM", 0x100002, true,
         "Update file larger than the programmer RAM (1048577 bytes).",
         "Update fail - Update file larger than programmer RAM."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.present)
            WriteFile(f.distribution + "FLASH101.TBN", std::string(c.imageSize, 'x'));
        f.ExpectPreparation();
        CProgrammerUpdate update(f.Environment());
        EXPECT_FALSE(update.Run(f.distribution));
        EXPECT_EQ(update.ResultText(), c.result);
        if (*c.status) {
            EXPECT_EQ(update.Status(), c.status);
        }
        EXPECT_TRUE(f.link.blocks.empty());
        EXPECT_EQ(f.link.StepsLeft(), 0u);
    }
    {
        // A 1 MiB image on a programmer whose last address is FFFFF fills it exactly.
        Fixture f;
        WriteFile(f.distribution + "FLASH101.TBN", std::string(0x100000, 'x'));
        f.ExpectPreparation("00000FFFFF", "0fffff");
        f.link.Expect("I\r", Status("00"));
        f.link.Expect("U\r", Status("00"));
        CProgrammerUpdate update(f.Environment());
        EXPECT_TRUE(update.Run(f.distribution)) << update.Status();
        EXPECT_EQ(f.link.data.size(), 0x100000u);
    }
    {
        Fixture f;
        WriteFile(f.distribution + "FLASH101.TBN", Bytes(9000));
        f.ExpectPreparation();
        f.link.Expect("I\r", Status("00"));
        f.link.failBlock = 2;
        CProgrammerUpdate update(f.Environment());
        EXPECT_FALSE(update.Run(f.distribution));
        EXPECT_EQ(f.link.blocks.size(), 3u);
        EXPECT_EQ(update.Status(), "Data failed to download.");
        EXPECT_TRUE(f.link.waits.size() == 5u) << "no wait for the final prompt";
        EXPECT_TRUE(f.link.protocolErrors.empty());
    }
    {
        Fixture f("127", UpdateOrder::CommandFirst);
        WriteFile(f.distribution + "FLASH127.TBN", Bytes(9000));
        f.ExpectPreparation();
        f.link.Expect("U\r", Status("00"));
        f.link.failBlock = 0;
        CProgrammerUpdate update(f.Environment());
        EXPECT_FALSE(update.Run(f.distribution));
        EXPECT_EQ(update.Status(), "Error, file download error, flash now currupt!");
        EXPECT_EQ(update.ResultText(), "Update fail - file download error.");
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
    CProgrammerUpdate update(f.Environment());
    EXPECT_FALSE(update.Run(f.distribution));
    EXPECT_EQ(f.link.data, Bytes(10));
    EXPECT_EQ(update.ResultText(), "Update fail - could not refresh the device data file.");
    EXPECT_EQ(update.Status().rfind("Could not copy " + f.distribution + "VESPERA.DAT", 0), 0u)
        << update.Status();
    EXPECT_EQ(FileText(f.data + "VESPERA.DAT"), "old");
    EXPECT_EQ(f.reloads, 1);
}

// A data file the program could not start from is no update: an LZ file cut
// short, an empty or a random one, or a data archive that also holds an entry
// climbing out. The flash is reported as done but the run as failed, the old
// list stays untouched, and nothing else lands in the data directory.
TEST(RunUpdate, ADataFileThatIsNoDeviceListLeavesTheOldOne) {
    CTestDir work;
    const std::string made = work.Make("made");
    std::string list = "#INTEL\n";
    for (int i = 0; i < 200; ++i)
        list += "27C" + std::to_string(1000 + i) + "&0710E6;\n";
    list += ".\n";
    WriteFile(made + "VESPERA.DAT", list);
    ASSERT_TRUE(Shell("cd '" + made + "' && mscompress VESPERA.DAT"));
    const std::string compressed = FileText(made + "VESPERA.DAT_");
    ASSERT_EQ(compressed.substr(0, 4), "SZDD");
    std::string random;
    uint32_t state = 12345;
    for (int i = 0; i < 4000; ++i) {
        state = state * 1103515245u + 12345u;
        random += static_cast<char>(state >> 24);
    }
    struct Case {
        const char* what;
        std::function<bool(const std::string& distribution)> distribute;
    };
    const Case cases[] = {
        {"LZ file cut short",
         [&](const std::string& d) {
             WriteFile(d + "VESPERA.DAT", compressed.substr(0, compressed.size() / 3));
             return true;
         }},
        {"empty",
         [](const std::string& d) {
             WriteFile(d + "VESPERA.DAT", "");
             return true;
         }},
        {"random",
         [&](const std::string& d) {
             WriteFile(d + "VESPERA.DAT", random);
             return true;
         }},
        {"archive with an entry climbing out",
         [&](const std::string& d) {
             return CraftZip(d + "DAT101.EXE",
                             {{"VESPERA.DAT", list, ""}, {"../evil.DAT", list, ""}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        WriteFile(f.data + "VESPERA.DAT", "#OLD\nX&0710E6;\n.\n");
        WriteFile(f.distribution + "FLASH101.TBN", Bytes(10));
        ASSERT_TRUE(c.distribute(f.distribution));
        f.ExpectPreparation();
        f.link.Expect("I\r", Status("00"));
        f.link.Expect("U\r", Status("00"));
        CProgrammerUpdate update(f.Environment());
        EXPECT_FALSE(update.Run(f.distribution));
        EXPECT_EQ(f.link.data, Bytes(10));
        EXPECT_EQ(update.ResultText(), "Update fail - could not refresh the device data file.");
        EXPECT_EQ(FileText(f.data + "VESPERA.DAT"), "#OLD\nX&0710E6;\n.\n");
        EXPECT_EQ(ListTree(f.data), std::set<std::string>{"VESPERA.DAT"});
        EXPECT_FALSE(Exists(f.dir.path + "evil.DAT"));
    }
}

// A symbolic link by the image's name is said to be one, and nothing is sent.
TEST(RunUpdate, AnImageThatIsASymbolicLinkIsReportedAsOne) {
    Fixture f;
    WriteFile(f.dir.path + "elsewhere.TBN", Bytes(10));
    ASSERT_EQ(::symlink((f.dir.path + "elsewhere.TBN").c_str(),
                        (f.distribution + "FLASH101.TBN").c_str()),
              0);
    f.ExpectPreparation();
    CProgrammerUpdate update(f.Environment());
    EXPECT_FALSE(update.Run(f.distribution));
    EXPECT_EQ(update.Status(), "Could not open update file:\r" + f.distribution +
                                   "FLASH101.TBN is a symbolic link.");
    EXPECT_EQ(update.ResultText(), "Update fail - Update file is a symbolic link.");
    EXPECT_TRUE(f.link.blocks.empty());
    EXPECT_EQ(f.link.StepsLeft(), 0u);
}

// The command: the dialog, then its result line; Cancel after a failure adds
// the result and selects the current device again; the dialog closed without a
// run adds one empty line. A reload that failed closes the application down.
TEST(UpdateCommand, AddsTheResultLineAndClosesDownWhenTheCatalogueCannotBeReloaded) {
    {
        Fixture f;
        CUpdateCommands(f.Environment()).OnUpdateProgrammer();
        // This is a list holding one empty string, not an empty list: closing without a run still
        // adds its line.
        EXPECT_EQ(f.lines, std::vector<std::string>{""});
        EXPECT_EQ(f.ui.dialogsRun, std::vector<int>{6025});
        EXPECT_EQ(f.reselections, 0);
    }
    {
        Fixture f;
        f.link.Expect("S0 06E0E5\r", Status("01"));
        // The cast holds because the dialog this command opens is a CUpdateDlg. OnOK performs the
        // run and adds the result line once; returning IDCANCEL makes the command add it again,
        // which gives the two equal lines below.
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
        // Set before the command runs; the reload callback reads it at the moment it is called.
        f.reloadSucceeds = false;
        WriteFile(f.distribution + "FLASH101.TBN", Bytes(10));
        f.ExpectPreparation();
        f.link.Expect("I\r", Status("00"));
        f.link.Expect("U\r", Status("00"));
        // The handler only fills in the path and answers IDOK, without calling OnOK itself; the
        // "Update Complete." line shows that the run took place.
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
        // With the busy count raised the command stops at once: one beep and no dialog.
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
        CProgrammerUpdate update(f.Environment());
        const bool done = update.Run(f.distribution);
        ASSERT_EQ(::chdir(cwd), 0);
        ::unsetenv("TMPDIR");
        EXPECT_FALSE(done);
        EXPECT_EQ(update.ResultText(), "Update fail - could not expand update file.");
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
