#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "UpdateTestSupport.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceList.h"
#include "catalogue/Manufacturer.h"
#include "cli/UpdateRun.h"
#include "common/ExitStatus.h"
#include "common/SettingsStore.h"
#include "common/System.h"
#include "link/ProgrammerLink.h"
#include "link/SerialLink.h"
#include "registry/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "sim/Models.h"
#include "sim/PtyHost.h"
#include "sim/UpdateImage.h"
#include "testing/ScriptedUserInterface.h"
#include "update/UpdateDlg.h"

namespace {

// Appended to a shipped list, this makes a valid new list that differs from the old one in one
// manufacturer. Finding NEWCO in the catalogue afterwards shows that the new file was read, not
// just copied.
const char* kNewManufacturer = "#NEWCO UPDATED\nNEW1&0710E6;\n.\n";

// The program started on a copy of the shipped data files, its COM1 on a
// simulated programmer, with 27C010-XX saved as the last selection.
struct UpdateProgram {
    ::testing::AssertionResult Start(const std::string& model, const std::string& fault = "") {
        sim::Options options;
        options.model = model;
        options.dataDir = VANTOR_SOURCE_DIR "/data";
        if (!fault.empty()) {
            std::string error;
            if (!sim::ParseFault(fault, options.faults, error))
                return ::testing::AssertionFailure() << error;
        }
        std::string error;
        host = sim::StartInProcess(options, &error);
        if (!host)
            return ::testing::AssertionFailure() << "simulator: " << error;
        data = dir.Make("data");
        distribution = dir.Make("distribution");
        scratch = dir.Make("tmp");
        decoy = dir.Make("decoy");
        work = dir.Make("work");
        WriteFile(decoy + "keep", "decoy");
        ::setenv("TMPDIR", scratch.c_str(), 1);
        if (!Shell("cp '" VANTOR_SOURCE_DIR "/data/'*.DAT '" + data + "'"))
            return ::testing::AssertionFailure() << "no copy of the data files";
        store.WriteString("Files", "DataPath", data);
        store.WriteString("Part", "Manufacturer", "INTEL");
        store.WriteString("Part", "Device", "27C010-XX");
        app = std::make_unique<CApplication>(system, ui, store, RegisterCommands);
        if (!app->CreateMainWindow(""))
            return ::testing::AssertionFailure() << "no main window";
        app->MainFrame().BindDevice(0, host->slavePath());
        if (!app->StartProgrammer())
            return ::testing::AssertionFailure() << "the programmer did not start";
        return ::testing::AssertionSuccess();
    }

    // This body runs before the members are destroyed. TMPDIR belongs to the whole process, so one
    // UpdateProgram must be gone before the next one starts; the tests ensure this with a loop
    // body or a block for each.
    ~UpdateProgram() { ::unsetenv("TMPDIR"); }

    // Asks the programmer over the link instead of trusting the dialog's text, so the answer shows
    // which firmware really arrived.
    std::string Version() {
        std::string version;
        app->MainFrame().Link().QueryVersion(&ui, version);
        return version;
    }

    // Can be null when no device is selected, so check it before use.
    const CDevice* Current() { return app->Document().context.currentDevice; }

    CTestDir dir;
    std::string data, distribution, scratch, decoy, work;
    std::unique_ptr<sim::CPtyHost> host;
    CPosixSystem system;
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    std::unique_ptr<CApplication> app;
};

// The model must be one that FindModel knows, as the result is dereferenced unchecked. The
// headless test expects the M201 file built here to be 6269 bytes long, so a change to the 6000
// has to be carried over there.
std::string UpdateFile(const char* model, const char* version) {
    const std::vector<uint8_t> bytes = sim::MakeUpdateFile(*sim::FindModel(model), version, 6000);
    return std::string(bytes.begin(), bytes.end());
}

enum class ImageForm { Plain, Zip, SfxAdjusted, SfxUnadjusted };
enum class DataForm { Plain, Compressed, Archive, Absent };

// Puts the image and the data file into the distribution directory in one of
// the forms distribution disks carry, names in the case given.
bool Distribute(UpdateProgram& p, const std::string& t, const char* model, ImageForm image,
                DataForm data, const std::string& imageCase, const std::string& newList) {
    // A staging directory outside the distribution, so that the plain files which get packed are
    // not found next to their archives.
    const std::string parts = p.dir.Make("parts");
    // Only the prefix changes case: "Flash" and "127" give Flash127.tbn, and the archive forms
    // below give Flash127.exe.
    const std::string imageName = imageCase + t + ".tbn";
    WriteFile(parts + imageName, UpdateFile(model, "9.50"));
    if (image == ImageForm::Plain) {
        WriteFile(p.distribution + imageName, ReadFile(parts + imageName));
    } else {
        const std::string zip = p.dir.path + "image.zip";
        if (!Zip(parts, zip, imageName))
            return false;
        std::string archive = p.distribution + imageCase + t + ".exe";
        // The stub stands in for the program part of a self-extracting file. Offsets inside the
        // zip count from the zip's own start, so behind the stub they are 5000 too small.
        // SfxUnadjusted leaves them so, while zip -A rewrites them for SfxAdjusted.
        std::string stub = image == ImageForm::Zip ? "" : std::string(5000, 'S');
        WriteFile(archive, stub + ReadFile(zip));
        if (image == ImageForm::SfxAdjusted && !Shell("zip -q -A '" + archive + "'"))
            return false;
    }
    const std::string dataName = sim::FindModel(model)->dataFile;
    WriteFile(parts + dataName, newList);
    switch (data) {
        case DataForm::Plain:
            WriteFile(p.distribution + dataName, newList);
            break;
        case DataForm::Compressed:
            if (!Shell("cd '" + parts + "' && mscompress " + dataName))
                return false;
            // The compressed bytes go out under the plain name, for example M201.DAT, so only the
            // content tells this form from DataForm::Plain.
            WriteFile(p.distribution + dataName, ReadFile(parts + dataName + "_"));
            break;
        case DataForm::Archive:
            if (!Zip(parts, p.distribution + "dat" + t + ".exe", dataName))
                return false;
            break;
        case DataForm::Absent:
            break;
    }
    return true;
}

// The directory is set after OnInitDialog so that it overrides whatever the initialisation put
// there. The dialog works on p's application, so it must not outlive p.
CUpdateDlg MakeDialog(UpdateProgram& p) {
    CUpdateDlg dialog(p.app->UpdateEnvironment());
    dialog.OnInitDialog(p.ui);
    dialog.directory = p.distribution;
    return dialog;
}

// Both flash orders against the simulator, which takes the image only when it
// is whole and for its model, in every form of distribution: the programmer
// reports the new version, the data file is the new one, the catalogue is read
// again from it and the saved device is selected again.
TEST(UpdateOverPty, FlashesBothOrdersFromEveryDistributionForm) {
    struct Case {
        const char* model;
        const char* t;
        ImageForm image;
        DataForm data;
        const char* imageCase;
    };
    // Not every combination, but each image form and each data form occurs at least once, and both
    // models meet a zip and an unadjusted self-extracting image.
    const Case cases[] = {
        {"M201", "127", ImageForm::Plain, DataForm::Plain, "FLASH"},
        {"M201", "127", ImageForm::Zip, DataForm::Compressed, "flash"},
        {"M201", "127", ImageForm::SfxUnadjusted, DataForm::Archive, "Flash"},
        {"VESPERA", "101", ImageForm::SfxAdjusted, DataForm::Archive, "FLASH"},
        {"VESPERA", "101", ImageForm::SfxUnadjusted, DataForm::Compressed, "flash"},
        {"VESPERA", "101", ImageForm::Zip, DataForm::Absent, "FLASH"},
    };
    for (const Case& c : cases) {
        // The forms appear as enum positions: "M201 image form 3 data form 2" is the row with
        // SfxUnadjusted and Archive.
        SCOPED_TRACE(std::string(c.model) + " image form " + std::to_string(int(c.image)) +
                     " data form " + std::to_string(int(c.data)));
        UpdateProgram p;
        ASSERT_TRUE(p.Start(c.model));
        const std::string dataName = sim::FindModel(c.model)->dataFile;
        // Read before the update, which overwrites this file. The new list extends the old one and
        // so still holds INTEL, without which the saved device could not be selected again.
        const std::string oldList = ReadFile(p.data + dataName);
        const std::string newList = oldList + kNewManufacturer;
        ASSERT_TRUE(Distribute(p, c.t, c.model, c.image, c.data, c.imageCase, newList));
        char cwd[4096];
        ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
        // Running from an empty directory exposes any file written to a relative path. The old
        // directory is restored right after the run, before any check can leave the test, because
        // p removes this one.
        ASSERT_EQ(::chdir(p.work.c_str()), 0);

        CUpdateDlg dialog = MakeDialog(p);
        const bool done = dialog.RunUpdate();
        ASSERT_EQ(::chdir(cwd), 0);
        EXPECT_TRUE(done) << dialog.Status();
        EXPECT_EQ(dialog.resultText, "Update Complete.");
        EXPECT_EQ(dialog.Status(), "Update Complete.");
        EXPECT_FALSE(dialog.restartRequested);
        EXPECT_NE(p.Version().find("9.50"), std::string::npos);

        // Without a data file the update still completes: the firmware is new, but the list and
        // the catalogue stay as they were.
        const bool refreshed = c.data != DataForm::Absent;
        // Compared inside EXPECT_TRUE so that a failure does not print two whole device lists.
        EXPECT_TRUE(ReadFile(p.data + dataName) == (refreshed ? newList : oldList));
        EXPECT_EQ(p.app->catalogue.FindManufacturer("NEWCO") != nullptr, refreshed);
        ASSERT_NE(p.Current(), nullptr);
        EXPECT_EQ(WithoutTrailingBlanks(p.Current()->Name()), "27C010-XX");
        EXPECT_EQ(p.app->MainFrame().busy, 0);
        // The image was extracted, if at all, into a private directory that went
        // with the run; nothing landed in the current directory or elsewhere.
        EXPECT_TRUE(ListTree(p.work).empty());
        EXPECT_TRUE(ListTree(p.scratch).empty());
        EXPECT_EQ(ListTree(p.decoy), std::set<std::string>{"keep"});
        // An equal count means no backup or temporary file stayed beside the lists. Since Start
        // copies only *.DAT, this also relies on the shipped directory holding nothing else.
        EXPECT_EQ(ListTree(p.data).size(), ListTree(VANTOR_SOURCE_DIR "/data/").size());
    }
}

// The menu command end to end: Begin in the dialog, the result line in the
// response window. A data file that no longer holds the default manufacturer
// cannot be reloaded: the program says it closes down, and does.
TEST(UpdateOverPty, TheCommandReportsTheResultAndClosesDownWhenTheCatalogueCannotReturn) {
    UpdateProgram p;
    ASSERT_TRUE(p.Start("M201"));
    ASSERT_TRUE(Distribute(p, "127", "M201", ImageForm::Plain, DataForm::Plain, "FLASH",
                           "#OTHER\nX&0710E6;\n.\n"));
    // Plays the user for the next dialog: enters the directory and answers IDOK. The cast holds
    // only because the update dialog is the first one opened after this.
    p.ui.OnNextDialog([&p](CDialog& dialog) {
        static_cast<CUpdateDlg&>(dialog).directory = p.distribution;
        return IDOK;
    });
    CMainFrame& frame = p.app->MainFrame();
    ASSERT_TRUE(frame.IsEnabled(kCmdUpdateProgrammer));
    frame.OnCommand(kCmdUpdateProgrammer);
    // The flash itself succeeded, so the response window still reports completion; the failed
    // reload shows up only in the message box.
    EXPECT_EQ(p.app->Document().Messages().back(), "Update Complete.");
    ASSERT_FALSE(p.ui.boxes.empty());
    EXPECT_EQ(p.ui.boxes.back().text, "Update Complete, closing down application.");
    EXPECT_TRUE(frame.IsClosed());
}

// The programmer hangs up while the image goes out: neither order claims
// success, and the status and the result both say the download failed.
TEST(UpdateOverPty, AProgrammerThatHangsUpDuringTheImageIsAFailedDownload) {
    struct Case {
        const char* model;
        const char* t;
        const char* status;
        const char* result;
    };
    // The texts are compared exactly, and the two models word the same failure differently.
    const Case cases[] = {
        {"M201", "127", "Error, file download error, flash now currupt!",
         "Update fail - file download error."},
        {"VESPERA", "101", "Data failed to download.", "Update fail, file download error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        UpdateProgram p;
        ASSERT_TRUE(p.Start(c.model, "hangup:3000"));
        const std::string dataName = sim::FindModel(c.model)->dataFile;
        const std::string oldList = ReadFile(p.data + dataName);
        // A new list is on offer here, so an unchanged old list proves that the update stopped
        // early, not that it had nothing to install.
        ASSERT_TRUE(Distribute(p, c.t, c.model, ImageForm::Plain, DataForm::Plain, "FLASH",
                               oldList + kNewManufacturer));
        CUpdateDlg dialog = MakeDialog(p);
        EXPECT_FALSE(dialog.RunUpdate());
        EXPECT_EQ(dialog.Status(), c.status);
        EXPECT_EQ(dialog.resultText, c.result);
        // Nothing after a failed flash: the old device list stays.
        EXPECT_TRUE(ReadFile(p.data + dataName) == oldList);
        EXPECT_EQ(p.app->MainFrame().busy, 0);
    }
}

// Rewinding is needed because the run leaves the position at the end, and C requires a reposition
// between writing and reading a stream. The caller still closes the file.
std::string Contents(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    return text;
}

// Trailing newlines are skipped first, so "a\nb\n\n" gives "b": end is 2, start is 1, and one
// character is taken from index 2. Text without a newline comes back whole, and text of newlines
// only gives an empty string.
std::string LastLine(const std::string& text) {
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return {};
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// vantor-batch --update: what will be sent and the progress on standard error,
// the result in the response window; a failure exits 7 with the result text
// as its one-line reason.
TEST(UpdateOverPty, TheHeadlessRunReportsOnStandardErrorAndExitsWithTheUpdateStatus) {
    {
        UpdateProgram p;
        ASSERT_TRUE(p.Start("M201"));
        const std::string list = ReadFile(p.data + "M201.DAT") + kNewManufacturer;
        ASSERT_TRUE(
            Distribute(p, "127", "M201", ImageForm::Zip, DataForm::Compressed, "FLASH", list));
        std::FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(RunUpdateFromCommandLine(*p.app, p.distribution, err), kExitSuccess);
        const std::string text = Contents(err);
        std::fclose(err);
        EXPECT_NE(text.find("vantor-batch: Expanding update file.\n"), std::string::npos);
        // The name is that of the image inside the zip, not of the FLASH127.exe that carried it.
        EXPECT_NE(text.find("vantor-batch: Update file FLASH127.tbn, 6269 bytes, for the M201.\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("vantor-batch: Sending update data, 32% transferred\n"),
                  std::string::npos);
        EXPECT_EQ(LastLine(text), "vantor-batch: Update Complete.");
        EXPECT_EQ(p.app->Document().Messages().back(), "Update Complete.");
    }
    {
        // Nothing is distributed this time, so the run fails on the empty directory before any
        // image can be sent.
        UpdateProgram p;
        ASSERT_TRUE(p.Start("VESPERA"));
        std::FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(RunUpdateFromCommandLine(*p.app, p.distribution, err), kExitUpdateFailed);
        const std::string text = Contents(err);
        std::fclose(err);
        EXPECT_NE(text.find("vantor-batch: Could not open update file: " + p.distribution +
                            "FLASH101.TBN\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(LastLine(text), "vantor-batch: Update fail - Update file does not exist.");
    }
}

// The whole program, as a line station's script runs it.
TEST(UpdateOverPty, VantorBatchExitsSevenWithTheReasonWhenTheUpdateFails) {
    CTestDir dir;
    // A private, empty configuration directory keeps settings saved by the account running the
    // tests from affecting the result.
    const std::string config = dir.Make("config");
    const std::string empty = dir.Make("empty");
    // With standard input at /dev/null no prompt can wait for a person, and separate files for the
    // two outputs let each be checked by itself.
    const std::string command =
        "XDG_CONFIG_HOME='" + config +
        "' '" VANTOR_BINARY_DIR "/src/cli/vantor-batch' --simulate VESPERA --answer ok --update '" +
        empty + "' </dev/null >'" + dir.path + "out' 2>'" + dir.path + "err'";
    // system returns a wait status, not an exit code, hence the two macros. A shell that cannot
    // find the program exits with 127, which fails the comparison below.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitUpdateFailed);
    EXPECT_EQ(LastLine(ReadFile(dir.path + "err")),
              "vantor-batch: Update fail - Update file does not exist.");
    EXPECT_NE(ReadFile(dir.path + "out").find("Update fail - Update file does not exist."),
              std::string::npos);
}

}  // namespace
