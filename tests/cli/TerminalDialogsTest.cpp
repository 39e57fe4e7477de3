/*
 * Plays a person at a terminal to the text-mode user interface and checks the dialogs, the stop
 * signals and the handling of failed output. Typed lines come from a memory stream, and prompts
 * are collected from another. Each dialog object is filled by RunModal from the answers, so a test
 * compares its fields, the text shown and whatever input was left unread. Signals are tried in a
 * forked child, because the handlers and the noted signal belong to the whole process.
 */
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CommsChoice.h"
#include "app/AppExitDlg.h"
#include "app/AppSettings.h"
#include "app/CommsSetupDlg.h"
#include "cli/TerminalUserInterface.h"

namespace {

// A person at a terminal typing the given lines; what the terminal showed them
// is collected.
class Terminal {
public:
    // Members are initialized in the order of their declaration, not of this list. The text must
    // exist before fmemopen opens its buffer, the buffer pointers must be set to null before
    // open_memstream takes their addresses, and the interface comes last because it is handed all
    // three streams.
    explicit Terminal(const std::string& typed)
        : m_typed(typed),
          m_input(fmemopen(m_typed.data(), m_typed.size(), "r")),
          m_output(open_memstream(&m_outBuffer, &m_outSize)),
          m_errors(open_memstream(&m_errBuffer, &m_errSize)),
          ui(m_input, m_output, m_errors, true, std::nullopt) {}
    ~Terminal() {
        // The streams are closed first, since closing a memory stream can still write to its
        // buffer. After that the buffers belong to the caller and have to be freed.
        std::fclose(m_input);
        std::fclose(m_output);
        std::fclose(m_errors);
        std::free(m_outBuffer);
        std::free(m_errBuffer);
    }
    // The streams hold addresses inside this object, so a copy would share and close them twice.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    std::string Shown() {
        // open_memstream brings the pointer and the size up to date only on a flush or a close.
        // Without the flush the text below could be stale or the pointer null.
        std::fflush(m_errors);
        return std::string(m_errBuffer, m_errSize);
    }
    // What the person had not typed by the end.
    std::string Unread() {
        // Reading uses the input up, so a second call returns an empty string.
        std::string rest;
        for (int c; (c = std::fgetc(m_input)) != EOF;)
            rest += static_cast<char>(c);
        return rest;
    }

private:
    std::string m_typed;
    std::FILE* m_input;
    char* m_outBuffer = nullptr;
    size_t m_outSize = 0;
    std::FILE* m_output;
    char* m_errBuffer = nullptr;
    size_t m_errSize = 0;
    std::FILE* m_errors;

public:
    // Told that a person is there and given no preset answer, so questions are read from the typed
    // text.
    CTerminalUserInterface ui;
};

// The index is the port index of CommsChoice: 0 to 3 are COM1 to COM4, and 4 to 6 are LPT1 to
// LPT3.
std::array<std::string, kPortCount> DefaultPaths() {
    return {"/dev/ttyS0",    "/dev/ttyS1",    "/dev/ttyS2",   "/dev/ttyS3",
            "/dev/parport0", "/dev/parport1", "/dev/parport2"};
}

struct SetupCase {
    const char* name;
    const char* typed;
    int port;
    uint32_t baud;
    char parity;
    int dataBits;
    int stopBits;
    const char* path;  // of the chosen port
};

// From COM2 at 19200, even parity (7 data bits), 2 stop bits, on /dev/ttyS1.
const SetupCase kAccepted[] = {
    {"Enter keeps every value", "\n\n\n\n\n\n", 1, 19200, 'E', 7, 2, "/dev/ttyS1"},
    {"every field typed, any case", "com4\n115200\nn\n1\n/dev/ttyUSB0\nok\n", 3, 115200, 'N', 8, 1,
     "/dev/ttyUSB0"},
    {"a wrong entry is asked again", "COM9\nLPT1\n57600\n2400\n\n\n\n\no\n", 4, 2400, 'E', 7, 2,
     "/dev/parport0"},
    {"odd parity takes 7 data bits", "\n\nO\n\n\n\n", 1, 19200, 'O', 7, 2, "/dev/ttyS1"},
};

TEST(TerminalCommsSetup, FillsTheDialogFromWhatThePersonTypes) {
    // The number of typed lines matters as much as their content. In the third row COM9 and 57600
    // are refused and asked again, LPT1 and 2400 are taken, four Enters keep parity, stop bits,
    // device and registers, and "o" confirms. A COM port has no registers question and needs one
    // line less.
    for (const SetupCase& row : kAccepted) {
        SCOPED_TRACE(row.name);
        Terminal terminal(row.typed);
        CCommsSetupDlg dialog(CommsChoice(1, 19200, 7, 2, 'E'), DefaultPaths(), {});
        EXPECT_EQ(terminal.ui.RunModal(dialog), IDOK);
        EXPECT_EQ(dialog.choice.portIndex, row.port);
        EXPECT_EQ(dialog.choice.baudRate, row.baud);
        EXPECT_EQ(dialog.choice.parity, row.parity);
        EXPECT_EQ(dialog.choice.dataBits, row.dataBits);
        EXPECT_EQ(dialog.choice.stopBits, row.stopBits);
        EXPECT_EQ(dialog.DevicePath(), row.path);
        // Input left over would mean that a question was not asked; one question too many would
        // have run into the end of the input and cancelled.
        EXPECT_EQ(terminal.Unread(), "");
        EXPECT_TRUE(terminal.ui.HasPerson());
    }
}

TEST(TerminalCommsSetup, AParallelPortAlsoAsksForItsRegistersAndACommPortDoesNot) {
    // After the port, three Enters keep baud, parity and stop bits; then come the device, the
    // registers and the confirmation.
    Terminal terminal("LPT2\n\n\n\n/dev/lp1\n/dev/parport1\nok\n");
    CCommsSetupDlg dialog(CommsChoice(0, 9600, 8, 1, 'N'), DefaultPaths(), {});
    EXPECT_EQ(terminal.ui.RunModal(dialog), IDOK);
    EXPECT_EQ(dialog.choice.portIndex, 5);
    EXPECT_EQ(dialog.DevicePath(), "/dev/lp1");
    // The register paths are counted from LPT1, so LPT2 is element 1 here while its port index is
    // 5.
    EXPECT_EQ(dialog.parportPaths[1], "/dev/parport1");
    EXPECT_NE(terminal.Shown().find("  Registers of LPT2 (empty: search) []: "), std::string::npos)
        << terminal.Shown();

    Terminal serial("\n\n\n\n\nok\n");
    CCommsSetupDlg comm(CommsChoice(0, 9600, 8, 1, 'N'), DefaultPaths(), {});
    EXPECT_EQ(serial.ui.RunModal(comm), IDOK);
    EXPECT_EQ(serial.Shown().find("Registers"), std::string::npos);
}

TEST(TerminalCommsSetup, ShowsTheCurrentValuesTheEntriesAndTheDevicesFound) {
    // 57600 is not in the list: the dialog shows (and keeps) the first entry.
    Terminal terminal("\n\n\n\n\n\n");
    CCommsSetupDlg dialog(CommsChoice(0, 57600, 8, 1, 'N'), DefaultPaths(),
                          {"/dev/ttyACM0", "/dev/ttyUSB0"});
    EXPECT_EQ(terminal.ui.RunModal(dialog), IDOK);
    EXPECT_EQ(dialog.choice.baudRate, 1200u);
    const std::string shown = terminal.Shown();
    // Data bits are shown without a prompt because they follow from the parity: 8 for N, 7 for E
    // and O.
    for (const char* text : {
             "Communication Setup\n",
             "  Port (COM1 COM2 COM3 COM4 LPT1 LPT2 LPT3) [COM1]: ",
             "  Baud (1200 2400 4800 9600 19200 38400 115200) [1200]: ",
             "  Parity (N O E) [N]: ",
             "  Data bits: 8",
             "  Stop Bits (1 2) [1]: ",
             "  Serial devices found: /dev/ttyACM0, /dev/ttyUSB0\n",
             "  Device of COM1 [/dev/ttyS0]: ",
             "  COM1 (/dev/ttyS0), 1200 baud, parity N, 8 data bits, 1 stop bit\n",
             "[O]K / [C]ancel (Enter: OK)? ",
         })
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\nin:\n" << shown;
}

// Both ways out give IDCANCEL, but they differ afterwards: a typed cancel leaves the person there
// for later questions, while the end of input marks the keyboard as gone.
TEST(TerminalCommsSetup, CancelOrTheEndOfInputCancelsTheDialog) {
    const struct {
        const char* name;
        const char* typed;
        bool personLeft;
    } cases[] = {
        {"Cancel at the end", "COM3\n\n\n\n\ncancel\n", false},
        {"input ends in a field", "COM3\n4800", true},
        {"input ends before the last question", "\n\n\n\n\n", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Terminal terminal(row.typed);
        CCommsSetupDlg dialog(CommsChoice(0, 9600, 8, 1, 'N'), DefaultPaths(), {});
        EXPECT_EQ(terminal.ui.RunModal(dialog), IDCANCEL);
        EXPECT_EQ(terminal.ui.HasPerson(), !row.personLeft);
        // Nobody is asked again once the keyboard is gone.
        if (row.personLeft) {
            CCommsSetupDlg again(CommsChoice(0, 9600, 8, 1, 'N'), DefaultPaths(), {});
            EXPECT_EQ(terminal.ui.RunModal(again), IDCANCEL);
            // What was asked is the run's reason, not a line of its own.
            EXPECT_EQ(terminal.ui.UnaskedDialog(),
                      "Communication Setup needs a person: give --port and --device");
        }
    }
}

TEST(TerminalDataPath, TheDirectoryTypedIsCheckedByTheDialog) {
    // One character over the limit, the shortest text that must be refused.
    const std::string tooLong(CDataPathDlg::kMaxDirectoryLength + 1, 'd');
    const struct {
        const char* name;
        std::string typed;
        int result;
        std::string directory;
    } cases[] = {
        {"Enter keeps the directory", "\n\n", IDOK, "/srv/dat/"},
        {"a new directory gets its slash", "/home/lab/Data Files\nOK\n", IDOK,
         "/home/lab/Data Files/"},
        {"too long: told why, asked again from it", tooLong + "\n\n/opt/dat\n\n", IDOK,
         "/opt/dat/"},
        {"Cancel", "/opt/dat\nc\n", IDCANCEL, "/srv/dat/"},
        {"end of input", "/opt/dat\n", IDCANCEL, "/srv/dat/"},
    };
    // In the row with the long text the first Enter confirms it, and only then is the length
    // refused. The directory is asked for again, /opt/dat is typed and the last Enter confirms
    // that.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Terminal terminal(row.typed);
        CDataPathDlg dialog("/srv/dat/");
        const int result = terminal.ui.RunModal(dialog);
        EXPECT_EQ(result, row.result);
        if (result == IDOK) {
            EXPECT_EQ(dialog.directory, row.directory);
        }
        const std::string shown = terminal.Shown();
        EXPECT_NE(shown.find("Programmer Data File Options\n  Directory of the device data "
                             "files [/srv/dat/]: "),
                  std::string::npos)
            << shown;
        // The warning must appear in the row that types the long text and in no other.
        EXPECT_EQ(shown.find("warning: Enter no more than 80 characters.") != std::string::npos,
                  row.typed.starts_with(tooLong));
        EXPECT_EQ(terminal.Unread(), "");
    }
}

TEST(TerminalDialogs, OtherDialogsAndAbsentPeopleGetACancelAndNothingIsRead) {
    {
        Terminal terminal("y\n");
        // The terminal has no question form for this dialog, so it is cancelled with a note and
        // the typed "y" stays in the input for whoever reads next.
        CAppExitDlg exit(true);
        EXPECT_EQ(terminal.ui.RunModal(exit), IDCANCEL);
        EXPECT_NE(terminal.Shown().find("dialog 6016 cannot be asked on a terminal: cancelled"),
                  std::string::npos);
        EXPECT_EQ(terminal.Unread(), "y\n");
    }
    {
        const std::string typed = "COM2\n\n\n\n\n\n";
        std::FILE* input = fmemopen(const_cast<char*>(typed.data()), typed.size(), "r");
        std::FILE* sink = std::fopen("/dev/null", "w");
        // Nobody is there, yet IDOK is given as the preset answer. It must not confirm a dialog
        // with fields to fill in.
        CTerminalUserInterface nobody(input, sink, sink, false, IDOK);
        CCommsSetupDlg dialog(CommsChoice(0, 9600, 8, 1, 'N'), DefaultPaths(), {});
        EXPECT_EQ(nobody.RunModal(dialog), IDCANCEL);
        EXPECT_EQ(dialog.choice.portIndex, 0);
        // The first typed character is still in the stream, so the dialog did not read ahead.
        EXPECT_EQ(std::fgetc(input), 'C');
        EXPECT_EQ(nobody.UnaskedDialog(),
                  "Communication Setup needs a person: give --port and --device");
        CDataPathDlg dataPath("/srv/dat/");
        // The reason now names this dialog: UnaskedDialog tells of the latest one that could not
        // be asked.
        EXPECT_EQ(nobody.RunModal(dataPath), IDCANCEL);
        EXPECT_EQ(nobody.UnaskedDialog(),
                  "Programmer Data File Options needs a person: give --data-dir");
        std::fclose(input);
        std::fclose(sink);
    }
}

// The link waits in one poll() on the line and this descriptor; a signal must
// wake it, and keep waking every later wait.
TEST(TerminalSignals, EachStopSignalMakesTheDescriptorReadableForGood) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        // A child for each signal keeps the handlers and the noted signal out of the test process
        // and out of the next round. If a signal were not caught, only the child would die.
        const pid_t child = ::fork();
        if (child == 0) {
            CTerminalUserInterface::CatchInterrupt();
            CTerminalUserInterface ui(stdin, stdout, stderr, false, std::nullopt);
            pollfd wait{ui.InterruptDescriptor(), POLLIN, 0};
            // With a timeout of 0 poll only looks, so this shows that the descriptor is not
            // readable before a signal came.
            const bool quietBefore = ::poll(&wait, 1, 0) == 0 && !ui.InterruptRequested();
            ::raise(signalNumber);
            // The second poll must succeed too: readiness that one wait used up would let the next
            // wait sleep on after the signal.
            const bool woken = ::poll(&wait, 1, 0) == 1 && ::poll(&wait, 1, 0) == 1;
            const bool ok = quietBefore && woken && ui.InterruptRequested() &&
                            CTerminalUserInterface::InterruptSignal() == signalNumber &&
                            !ui.NeedsIdleSlices();
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << "the signal ended the process";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A reader that left is seen at the first write: the run is asked to stop.
TEST(TerminalOutput, AFailedWriteIsKeptAndStopsTheRun) {
    // This device opens normally and fails each write with ENOSPC, as a full disk does.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE* sink = std::fopen("/dev/null", "w");
    CTerminalUserInterface ui(stdin, full, sink, false, std::nullopt);
    EXPECT_FALSE(ui.InterruptRequested());
    // The failure has to be known when the call returns. Left in the stream's buffer, the short
    // line would fail only at fclose, too late to stop the run.
    EXPECT_FALSE(ui.WriteOutput("INTEL\t27512-XX\t06E0E5\n"));
    EXPECT_EQ(ui.OutputError(), ENOSPC);
    // A failed write raises the same request as a signal, so loops that watch for an interrupt
    // also end on it.
    EXPECT_TRUE(ui.InterruptRequested());
    std::fclose(full);
    std::fclose(sink);
}

}  // namespace
