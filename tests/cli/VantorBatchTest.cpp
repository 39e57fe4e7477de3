#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileText.h"
#include "ProcessRunner.h"
#include "catalogue/IoFormatTable.h"
#include "sim/PtyHost.h"
#include "sim/Replay.h"
#include "transfer/FormatGuess.h"

namespace {

using BatchRun = ProcessResult;

// How a run is started besides its arguments.
struct RunSetup {
    std::optional<std::string> typed;  // a person at a terminal types these lines
    const char* stdinPath = nullptr;   // standard input comes from there
    const char* stdoutPath = nullptr;  // standard output goes there (not to "out")
    bool stdoutClosedPipe = false;     // standard output is a pipe nobody reads
    bool stderrTerminal = false;       // standard error is a terminal ("err" gets it)
    std::vector<std::pair<std::string, std::optional<std::string>>> env;  // none: unset
};

class VantorBatch : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own tree, so that tests in parallel processes do not share settings
        // or output files.
        root = std::filesystem::temp_directory_path() /
               ("vantor-batch-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "data");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Starts the program with a private configuration directory and stdin from
    // /dev/null (nobody at the keyboard), or from a terminal that already holds the
    // lines a person typed.
    pid_t Spawn(const std::vector<std::string>& args, const RunSetup& setup = {}) {
        const std::string outPath = setup.stdoutPath ? setup.stdoutPath : (root / "out").string();
        const std::string errPath = (root / "err").string();
        m_keyboard = m_terminal = m_screen = m_screenSide = -1;
        if (setup.typed) {
            OpenTerminal(m_keyboard, m_terminal);
            EXPECT_EQ(::write(m_keyboard, setup.typed->data(), setup.typed->size()),
                      static_cast<ssize_t>(setup.typed->size()));
        }
        if (setup.stderrTerminal)
            OpenTerminal(m_screen, m_screenSide);
        int pipeEnds[2] = {-1, -1};
        if (setup.stdoutClosedPipe) {
            EXPECT_EQ(::pipe(pipeEnds), 0);
        }
        ProcessSpec launch;
        launch.program = program;
        launch.args = args;
        launch.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
                      {"QT_QPA_PLATFORM", "offscreen"}};
        launch.env.insert(launch.env.end(), setup.env.begin(), setup.env.end());
        launch.in = setup.typed ? m_terminal : -1;
        launch.inPath = setup.stdinPath ? setup.stdinPath : "";
        launch.out = setup.stdoutClosedPipe ? pipeEnds[1] : -1;
        launch.outPath = outPath;
        launch.err = setup.stderrTerminal ? m_screenSide : -1;
        launch.errPath = errPath;
        // The pipe's reading end is opened close-on-exec: only the test holds it.
        if (setup.stdoutClosedPipe)
            ::fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
        const pid_t child = StartProcess(launch);
        if (setup.stdoutClosedPipe) {
            // The reader has left before the first line.
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
        }
        if (m_screenSide >= 0) {
            ::close(m_screenSide);
            m_screenSide = -1;
        }
        return child;
    }

    BatchRun Reap(pid_t child) {
        std::string screen;
        if (m_screen >= 0) {
            // What the terminal showed, until the program's side closes.
            char buffer[4096];
            for (ssize_t n; (n = ::read(m_screen, buffer, sizeof buffer)) > 0;)
                screen.append(buffer, static_cast<size_t>(n));
        }
        const int status = WaitProcess(child);
        for (int* fd : {&m_terminal, &m_keyboard, &m_screen}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        BatchRun run;
        run.status = status;
        run.out = FileText(root / "out");
        run.err = screen.empty() ? FileText(root / "err") : screen;
        return run;
    }

    BatchRun Batch(const std::vector<std::string>& args, const RunSetup& setup = {}) {
        return Reap(Spawn(args, setup));
    }
    // The short form for a person at the keyboard: the typed text is complete before the start and
    // includes the newline of each answer.
    BatchRun Batch(const std::vector<std::string>& args, const std::string& typed) {
        RunSetup setup;
        setup.typed = typed;
        return Batch(args, setup);
    }

    // The master is the test's end and the slave the program's. The slave can be opened only after
    // grantpt and unlockpt, and O_NOCTTY keeps either from becoming the controlling terminal of
    // the test process.
    static void OpenTerminal(int& master, int& slave) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
    }

    std::string Settings() const {
        return FileText(root / "config" / "Tolm International Ltd." / "Vantor 95.ini");
    }
    static std::string LastLine(const std::string& text) {
        const size_t end = text.find_last_not_of('\n');
        if (end == std::string::npos)
            return "";
        const size_t start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1,
                           end - (start == std::string::npos ? 0 : start + 1) + 1);
    }

    // Gives null after a failed start, which the callers assert on. The simulated programmer lasts
    // as long as the returned pointer, so it has to be kept until the run is over.
    std::unique_ptr<sim::CPtyHost> Simulate(const std::string& model) {
        sim::Options options;
        options.model = model;
        std::string error;
        auto host = sim::StartInProcess(options, &error);
        EXPECT_TRUE(host) << error;
        return host;
    }

    std::filesystem::path root;
    // Tests put another binary here to run it through the same helpers.
    std::string program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";

private:
    // m_keyboard and m_screen are the test's ends of the two terminals, m_terminal and
    // m_screenSide the program's. A value of -1 means not open.
    int m_keyboard = -1;
    int m_terminal = -1;
    int m_screen = -1;
    int m_screenSide = -1;
};

// The exit-status rows of --help, each with its continuation lines joined.
std::vector<std::pair<std::string, std::string>> ExitRows(const std::string& help) {
    std::vector<std::pair<std::string, std::string>> rows;
    // If the heading is absent, find gives npos and substr throws, which fails the test instead of
    // returning no rows.
    std::istringstream lines(help.substr(help.find("Exit status:\n")));
    for (std::string line; std::getline(lines, line);) {
        // A row has its number at column 2 and its text at column 7. In "  64   text" the next
        // blank is at 4, so two characters from column 2 give "64". Lines with seven leading
        // blanks continue the row before them and are joined with one blank.
        if (line.size() > 7 && line.compare(0, 2, "  ") == 0 && std::isdigit(line[2]))
            rows.push_back({line.substr(2, line.find(' ', 2) - 2), line.substr(7)});
        else if (line.size() > 7 && line.compare(0, 7, "       ") == 0 && !rows.empty())
            rows.back().second += " " + line.substr(7);
    }
    return rows;
}

TEST_F(VantorBatch, BothProgramsAndTheReadmeShowTheWholeExitTableInTheSameWords) {
    const BatchRun batch = Batch({"--help"});
    EXPECT_EQ(batch.status, 0);
    EXPECT_EQ(batch.err, "");
    program = VANTOR_BINARY_DIR "/src/ui/vantor";
    // Help needs no display.
    RunSetup noDisplay;
    noDisplay.env = {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}};
    const BatchRun window = Batch({"--help"}, noDisplay);
    EXPECT_EQ(window.status, 0);

    const auto rows = ExitRows(batch.out);
    std::vector<std::string> numbers;
    for (const auto& row : rows)
        numbers.push_back(row.first);
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "64",
                                                 "129", "130", "141", "143"}));
    EXPECT_EQ(ExitRows(window.out), rows);
    const std::string readme = FileText(VANTOR_SOURCE_DIR "/README.md");
    for (const auto& [number, meaning] : rows) {
        EXPECT_NE(readme.find("| " + number + " | " + meaning + " |"), std::string::npos)
            << number << " " << meaning;
    }
    for (const char* option : {"--port NAME", "--device PATH", "--simulate MODEL",
                               "--answer BUTTON", "--select DEVICE", "-v, --verbose"}) {
        EXPECT_NE(batch.out.find(option), std::string::npos) << option;
    }
}

// Every option of --help is in the README's table of its program, in the same
// words (the README may say more after them).
TEST_F(VantorBatch, TheReadmeNamesEveryOptionOfBothProgramsInTheWordsOfTheirHelp) {
    std::string readme = FileText(VANTOR_SOURCE_DIR "/README.md");
    std::erase(readme, '`');
    for (const char* binary : {"/src/cli/vantor-batch", "/src/ui/vantor"}) {
        program = std::string(VANTOR_BINARY_DIR) + binary;
        const BatchRun run = Batch({"--help"});
        ASSERT_EQ(run.status, 0);
        // The option lines: from the first "  -" to the next empty line.
        std::vector<std::pair<std::string, std::string>> options;
        std::istringstream lines(run.out.substr(run.out.find("\n  -") + 1));
        for (std::string line; std::getline(lines, line) && !line.empty();) {
            if (line.compare(0, 3, "  -") == 0) {
                const size_t gap = line.find("  ", 2);
                options.push_back({line.substr(2, gap == std::string::npos ? gap : gap - 2),
                                   gap == std::string::npos ? "" : line.substr(20)});
            } else if (!options.empty()) {
                options.back().second +=
                    (options.back().second.empty() ? "" : " ") + line.substr(20);
            }
        }
        EXPECT_GE(options.size(), 4u);
        for (const auto& [option, meaning] : options) {
            EXPECT_NE(readme.find("| " + option + " | " + meaning), std::string::npos)
                << binary << ": " << option << " | " << meaning;
        }
    }
}

// --help fits 80 columns and ends with where to report faults; --version is
// the GNU form, the same copyright and licence in every program.
TEST_F(VantorBatch, HelpAndVersionHaveTheFormOfOtherLinuxTools) {
    std::vector<std::string> versionTails;
    for (const char* binary : {"src/cli/vantor-batch", "src/ui/vantor", "sim/vantor-sim"}) {
        const std::string name = std::filesystem::path(binary).filename().string();
        SCOPED_TRACE(name);
        program = std::string(VANTOR_BINARY_DIR "/") + binary;
        const BatchRun help = Batch({"--help"});
        EXPECT_EQ(help.status, 0) << help.err;
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
        EXPECT_NE(help.out.find("\n\nReport bugs to: <"), std::string::npos);
        EXPECT_EQ(LastLine(help.out).rfind(name + " home page: <", 0), 0u) << LastLine(help.out);

        const BatchRun version = Batch({"--version"});
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out.rfind(name + " (Vantor 95 for Linux) ", 0), 0u) << version.out;
        const std::string tail = version.out.substr(version.out.find('\n') + 1);
        EXPECT_EQ(tail.rfind("Copyright (C) 2026 Tolm International Ltd.\nLicense: ", 0), 0u)
            << tail;
        versionTails.push_back(tail);
    }
    EXPECT_EQ(versionTails[0], versionTails[1]);
    EXPECT_EQ(versionTails[0], versionTails[2]);

    // The extensions in --help are the guess's own, whatever it is made to guess.
    program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
    const std::string help = Batch({"--help"}).out;
    for (const char* extension : {"hex", "ihx", "bin", "s19"}) {
        const std::optional<size_t> format = GuessFormatFromName(std::string("x.") + extension);
        ASSERT_TRUE(format) << extension;
        const std::string name = CIoFormatTable::Name(*format);
        const size_t entry = help.find(std::string(" .") + extension + " ");
        ASSERT_NE(entry, std::string::npos) << extension;
        // Its format follows it, after any further extensions of the same one.
        const size_t end = help.find_first_of(";\n", entry);
        EXPECT_NE(help.substr(entry, end - entry).find(" " + name), std::string::npos)
            << extension << " -> " << name << ": " << help.substr(entry, end - entry);
    }
}

TEST_F(VantorBatch, WrongUsageIsOneLineAndStatus64InAllThreePrograms) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* reason;  // in the only line of standard error
    };
    const Case cases[] = {
        {"src/cli/vantor-batch", {"--port", "COM5"}, "no port named 'COM5'"},
        {"src/cli/vantor-batch", {"--port", "LPT0"}, "no port named 'LPT0'"},
        {"src/cli/vantor-batch", {"--port"}, "option '--port' needs NAME"},
        {"src/cli/vantor-batch", {"--answer", "maybe"}, "no button named 'maybe'"},
        {"src/cli/vantor-batch", {"--bogus"}, "unknown option '--bogus'"},
        {"src/cli/vantor-batch", {"--bogus", "x"}, "unknown option '--bogus'"},
        {"src/cli/vantor-batch", {"a.bch", "b.bch"}, "unexpected argument 'b.bch'"},
        {"src/cli/vantor-batch", {"run.bch", "--program"}, "a batch file cannot be combined"},
        {"src/cli/vantor-batch", {"--check", "a.bch", "b.bch"}, "--check takes no other"},
        {"src/cli/vantor-batch", {"--events", "xml"}, "--events takes json or text"},
        {"src/cli/vantor-batch", {"--device", ""}, "--device needs a path"},
        {"src/cli/vantor-batch", {"--device", "/dev/null", "--simulate", "NIMBO"}, "give one"},
        {"src/cli/vantor-batch", {"--simulate", ""}, "unknown model '' (one of NIMBO, "},
        {"src/cli/vantor-batch", {"--select", ""}, "--select needs a device"},
        {"src/cli/vantor-batch", {"--simulate", "M5OO"}, "unknown model 'M5OO' (one of NIMBO, "},
        {"src/ui/vantor", {"--port", "COM5"}, "no port named 'COM5'"},
        {"src/ui/vantor", {"--device", ""}, "--device needs a path"},
        {"src/ui/vantor", {"--simulate", ""}, "unknown model '' (one of NIMBO, "},
        {"src/ui/vantor", {"--simulate", "BOGUS"}, "unknown model 'BOGUS' (one of NIMBO, "},
        {"src/ui/vantor", {"--bogus"}, "unknown option '--bogus'"},
        {"src/ui/vantor", {"a.bch", "b.bch"}, "unexpected argument 'b.bch'"},
        {"src/ui/vantor", {"--port=COM5"}, "no port named 'COM5'"},
        {"src/ui/vantor", {"--help=all"}, "option '--help' takes no value"},
        // As other tools read a command line: --opt=value, -- and options that
        // could never take effect.
        {"src/cli/vantor-batch", {"--port=COM9"}, "no port named 'COM9'"},
        {"src/cli/vantor-batch", {"--events=xml"}, "--events takes json or text, not 'xml'"},
        {"src/cli/vantor-batch", {"--verbose=yes"}, "option '--verbose' takes no value"},
        {"src/cli/vantor-batch", {"--program=yes"}, "option '--program' takes no value"},
        {"src/cli/vantor-batch", {"--", "a.bch", "-b.bch"}, "unexpected argument '-b.bch'"},
        {"src/cli/vantor-batch", {"--shell-completion", "tcsh"}, "takes bash, zsh or fish"},
        {"src/cli/vantor-batch",
         {"--expect-checksum", "1234"},
         "--expect-checksum applies to a later --program, and none follows it"},
        {"src/cli/vantor-batch",
         {"--expect-checksum=1234", "--program", "--expect-checksum", "99"},
         "--expect-checksum applies to a later --program, and none follows it"},
        {"src/cli/vantor-batch",
         {"--update", "/no/such/dir"},
         "--update /no/such/dir: No such file or directory"},
        {"src/cli/vantor-batch", {"--update", "/dev/null"}, "--update /dev/null: not a directory"},
        {"src/cli/vantor-batch", {"--send", "-", "-"}, "standard input (-) can be only one"},
        {"src/cli/vantor-batch",
         {"--receive", "-", "--events", "json"},
         "--receive - writes standard output"},
        {"sim/vantor-sim", {"--ram=0"}, "bad RAM size '0'"},
        {"sim/vantor-sim", {"--list-models=all"}, "option '--list-models' takes no value"},
        {"sim/vantor-sim", {"--", "x"}, "unexpected argument 'x'"},
        {"sim/vantor-sim", {"--bogus"}, "unknown option '--bogus'"},
        {"sim/vantor-sim", {"--model"}, "option '--model' needs a value"},
        {"sim/vantor-sim", {"--model", "BOGUS"}, "unknown model 'BOGUS' (one of NIMBO, "},
        {"sim/vantor-sim", {"--data-dir", "/no/such/dir"}, "no directory '/no/such/dir'"},
        {"sim/vantor-sim", {"--ram", "0"}, "bad RAM size '0'"},
        {"sim/vantor-sim", {"--fault", "bogus"}, "unknown fault 'bogus'"},
    };
    for (const Case& c : cases) {
        const std::string name = std::filesystem::path(c.program).filename().string();
        SCOPED_TRACE(name + " " + c.args[0]);
        program = std::string(VANTOR_BINARY_DIR "/") + c.program;
        const BatchRun run = Batch(c.args);
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_EQ(run.err.rfind(name + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(root / "config" / "Tolm International Ltd."));
}

TEST_F(VantorBatch, TheDesktopProgramWithoutADisplaySaysSoAndNamesTheHeadlessOne) {
    program = VANTOR_BINARY_DIR "/src/ui/vantor";
    RunSetup noDisplay;
    noDisplay.env = {{"QT_QPA_PLATFORM", std::nullopt},
                     {"WAYLAND_DISPLAY", std::nullopt},
                     {"DISPLAY", std::nullopt}};
    // A display nothing serves: neither its socket file nor the abstract socket
    // of the same name is there (an X server on :97 would open the window).
    const std::string sockets = FileText("/proc/net/unix");
    int free = 97;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(free)) ||
           sockets.find("@/tmp/.X11-unix/X" + std::to_string(free) + "\n") != std::string::npos)
        ++free;
    for (const std::string& display : {std::string(), ":" + std::to_string(free)}) {
        SCOPED_TRACE(display);
        if (!display.empty())
            noDisplay.env.back().second = display;
        const BatchRun run = Batch({"--simulate", "NIMBO"}, noDisplay);
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_EQ(run.err.rfind("vantor: no display to open the window on", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("vantor-batch is the program for a terminal\n"), std::string::npos);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(VantorBatch, APortThatCannotBeOpenedEndsWith2AndSaysWhyInOneLine) {
    const std::string missing = (root / "no-such-tty").string();
    for (const char* answer : {"ok", "cancel", "retry"}) {
        SCOPED_TRACE(answer);
        const BatchRun quiet = Batch({"--port", "com2", "--device", missing, "--answer", answer});
        EXPECT_EQ(quiet.status, 2);
        EXPECT_EQ(quiet.err, "vantor-batch: COM2 (" + missing +
                                 ") does not exist: check that the adapter is plugged in and the "
                                 "device path in Communication Setup\n");
        EXPECT_EQ(quiet.out, "Failed to connect with programmer\n");

        // -v shows the whole exchange, and an answer only where one was given.
        const BatchRun told =
            Batch({"--port", "com2", "--device", missing, "--answer", answer, "-v"});
        EXPECT_EQ(told.status, 2);
        EXPECT_EQ(LastLine(told.err), LastLine(quiet.err));
        EXPECT_NE(told.err.find("error: Communication Error with Programmer"), std::string::npos);
        EXPECT_NE(told.err.find("question: Quit application."), std::string::npos);
        EXPECT_NE(told.err.find("Communication Setup needs a person: give --port and --device\n"),
                  std::string::npos);
        const bool offered = std::string(answer) != "retry";
        EXPECT_EQ(told.err.find("Quit application.\n  -> ") != std::string::npos, offered)
            << told.err;
        EXPECT_EQ(told.err.find("-> Retry"), std::string::npos) << told.err;
    }
    // No programmer answered on the port, so it is not kept; nor is the device
    // path, which was for that run only.
    const std::string settings = Settings();
    EXPECT_EQ(settings.find("Com="), std::string::npos) << settings;
    EXPECT_EQ(settings.find("no-such-tty"), std::string::npos) << settings;
}

TEST_F(VantorBatch, APersonAtTheTerminalGivesCommunicationSetupTheDeviceThatAnswers) {
    // The simulator runs in this process and the program reaches it over a pseudo-terminal, as it
    // would a serial device.
    auto host = Simulate("NIMBO");
    ASSERT_TRUE(host);
    const std::string missing = (root / "no-such-tty").string();
    // Port, baud, parity and stop bits kept; the simulator's device typed; OK.
    const BatchRun run =
        Batch({"--port", "COM2", "--device", missing, "--data-dir", VANTOR_SOURCE_DIR "/data"},
              "\n\n\n\n" + host->slavePath() + "\nok\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("error: Communication Error with Programmer\nCommunication Setup\n"
                           "  Last attempt: COM2 (" +
                           missing +
                           ") does not exist: check that the adapter is plugged in and the "
                           "device path in Communication Setup\n"
                           "  Port (COM1 COM2 COM3 COM4 LPT1 LPT2 LPT3) [COM2]: "),
              std::string::npos)
        << run.err;
    // The prompt offers the path of the failed attempt, so Enter alone would try the same one
    // again.
    EXPECT_NE(run.err.find("  Device of COM2 [" + missing + "]: "), std::string::npos) << run.err;
    EXPECT_NE(LastLine(run.err).find("vantor-batch: NIMBO (version"), std::string::npos) << run.err;
    // The summary names the typed device and not the one from the command line, which shows that
    // the connection was made on the dialog's choice.
    EXPECT_NE(LastLine(run.err).find(" on COM2 (" + host->slavePath() + ")"), std::string::npos)
        << run.err;
    // The device a programmer answered on is kept for the port.
    EXPECT_NE(Settings().find("COM2=" + host->slavePath()), std::string::npos) << Settings();
}

TEST_F(VantorBatch, ABySerialNumberNameIsOpenedAndKeptAsItIsNotAsTheDeviceItPointsTo) {
    auto host = Simulate("NIMBO");
    ASSERT_TRUE(host);
    // What udev makes for an adapter: a link named after maker, product and serial.
    std::filesystem::create_directories(root / "serial/by-id");
    const std::string byId =
        (root / "serial/by-id/usb-FTDI_FT232R_USB_UART_A10K5Q2X-if00-port0").string();
    // The link leads to the simulator's terminal, so either name opens the same line. Only the
    // text that is reported and saved tells which name was kept.
    std::filesystem::create_symlink(host->slavePath(), byId);
    const std::string missing = (root / "no-such-tty").string();

    // In the first run the link comes from the command line, in the second from an answer in the
    // dialog. Only the second checks what is saved.
    BatchRun run =
        Batch({"--port", "COM2", "--device", byId, "--data-dir", VANTOR_SOURCE_DIR "/data"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(LastLine(run.err).find(" on COM2 (" + byId + ")"), std::string::npos) << run.err;

    // Chosen in Communication Setup, the settings keep the by-id name.
    run = Batch({"--port", "COM2", "--device", missing, "--data-dir", VANTOR_SOURCE_DIR "/data"},
                "\n\n\n\n" + byId + "\nok\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(Settings().find("COM2=" + byId), std::string::npos) << Settings();
    // A resolved path would be wrong after the adapter is plugged in again and gets another
    // number; the link would still lead to it.
    EXPECT_EQ(Settings().find(host->slavePath()), std::string::npos) << Settings();
}

// One station, three programmers, three instances at the same time: each keeps
// its own settings file, and none writes into another's or into the shared one.
TEST_F(VantorBatch, ThreeProfilesAtOnceEachKeepOnlyTheirOwnSettings) {
    const struct {
        const char* profile;
        const char* model;
        const char* port;
        const char* manufacturer;
        const char* device;  // selected by name: codes and names recur between makers
    } stations[] = {
        {"left", "NIMBO", "COM2", "INTEL", "2764-XX"},
        {"middle", "M500", "COM3", "INTEL", "27128-XX"},
        {"right", "KV20A", "COM4", "AMD", "PAL16R8"},
    };
    std::vector<pid_t> children;
    for (const auto& s : stations) {
        ProcessSpec launch;
        launch.program = program;
        launch.args = {
            "--profile", s.profile, "--simulate", s.model,
            "--port",    s.port,    "--select",   std::string(s.manufacturer) + "/" + s.device};
        launch.env = {{"XDG_CONFIG_HOME", (root / "config").string()}};
        launch.outPath = (root / (std::string(s.profile) + ".out")).string();
        launch.errPath = (root / (std::string(s.profile) + ".err")).string();
        children.push_back(StartProcess(launch));
    }
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(WaitProcess(children[i]), 0)
            << stations[i].profile << ": "
            << FileText(root / (std::string(stations[i].profile) + ".err"));
    }
    const std::filesystem::path company = root / "config" / "Tolm International Ltd.";
    EXPECT_FALSE(std::filesystem::exists(company / "Vantor 95.ini"));
    for (const auto& s : stations) {
        SCOPED_TRACE(s.profile);
        const std::string settings =
            FileText(company / ("Vantor 95-" + std::string(s.profile) + ".ini"));
        EXPECT_NE(settings.find("Com=" + std::string(s.port) + "\n"), std::string::npos)
            << settings;
        // The demo files keep the blank before "&" in the name.
        EXPECT_NE(settings.find("Device=\"" + std::string(s.device) + " \""), std::string::npos)
            << settings;
        for (const auto& other : stations) {
            if (&other == &s)
                continue;
            EXPECT_EQ(settings.find("Com=" + std::string(other.port)), std::string::npos)
                << settings;
            EXPECT_EQ(settings.find(other.device), std::string::npos) << settings;
        }
    }
}

TEST_F(VantorBatch, AProfileNameThatCouldLeaveTheSettingsDirectoryIsWrongUsage) {
    // The profile becomes part of a file name. The rows try a way up, a subdirectory, a leading
    // dot, nothing at all, a leading dash as of an option, and a letter outside ASCII.
    for (const char* name : {"../escape", "a/b", ".hidden", "", "-x", "caf\xC3\xA9"}) {
        SCOPED_TRACE(name);
        const BatchRun run = Batch({"--profile", name, "--simulate", "NIMBO"});
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_NE(run.err.find("a profile name is 1-64 letters"), std::string::npos) << run.err;
    }
    // Neither the settings directory nor a file beside the configuration may exist after all six
    // runs.
    EXPECT_FALSE(std::filesystem::exists(root / "config" / "Tolm International Ltd."));
    EXPECT_FALSE(std::filesystem::exists(root / "escape.ini"));
}

// The other instance (here a plain process that took the port first) is named.
TEST_F(VantorBatch, APortHeldByAnotherProcessIsRefusedNamingThatProcess) {
    auto host = Simulate("NIMBO");
    ASSERT_TRUE(host);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // The lock stays with the open port across exec.
        const int fd = ::open(host->slavePath().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            ::_exit(1);
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 250 && FileText("/proc/" + std::to_string(holder) + "/comm") != "sleep\n";
         ++i)
        ::usleep(20'000);
    const BatchRun run = Batch({"--device", host->slavePath(), "--answer", "ok"});
    ::kill(holder, SIGTERM);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("(" + host->slavePath() + ") is busy: process " +
                           std::to_string(holder) + " (sleep 30) holds it open"),
              std::string::npos)
        << run.err;
}

// A start-up traced against the simulator and replayed by vantor-sim --replay
// drives the same start-up: the same lines, the same bytes sent, nothing the
// recording did not expect.
TEST_F(VantorBatch, AStartUpTraceReplayedDrivesTheSameStartUpToTheSameLines) {
    const std::string recorded = (root / "recorded.trace").string();
    // The two runs use different profiles. Settings saved by the first, such as its selected
    // device, could otherwise change what the second one sends.
    const BatchRun first = Batch({"--profile", "recorded", "--simulate", "NIMBO", "--data-dir",
                                  VANTOR_SOURCE_DIR "/data", "--trace", recorded});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_NE(first.out.find("Selected"), std::string::npos) << first.out;

    // The replay's two streams are kept apart: standard output gives the device to open, standard
    // error its remarks on the bytes it received.
    int lines[2];
    int errors[2];
    ASSERT_EQ(::pipe(lines), 0);
    ASSERT_EQ(::pipe(errors), 0);
    const pid_t replay = ::fork();
    if (replay == 0) {
        ::dup2(lines[1], 1);
        ::dup2(errors[1], 2);
        ::close(lines[0]);
        ::close(errors[0]);
        const std::string sim = VANTOR_BINARY_DIR "/sim/vantor-sim";
        ::execl(sim.c_str(), sim.c_str(), "--replay", recorded.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(lines[1]);
    ::close(errors[1]);
    std::string device;
    char c = 0;
    // Reading waits until the replay has printed its device, and so until it is ready. One byte at
    // a time takes nothing beyond the newline.
    while (::read(lines[0], &c, 1) == 1 && c != '\n')
        device += c;
    // On a failed start the text would be empty, and the second run would be given no usable
    // device.
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;

    const std::string replayed = (root / "replayed.trace").string();
    // The replay takes the simulator's place through --device, and this run is traced as well, so
    // that both recordings can be compared.
    const BatchRun second = Batch({"--profile", "replayed", "--device", device, "--data-dir",
                                   VANTOR_SOURCE_DIR "/data", "--trace", replayed});
    ::kill(replay, SIGTERM);
    ::waitpid(replay, nullptr, 0);
    std::string told;
    // The end of the stream comes because the parent closed its own write end and the replay, the
    // other holder, has been ended. Before that this loop would block.
    while (::read(errors[0], &c, 1) == 1)
        told += c;
    ::close(lines[0]);
    ::close(errors[0]);

    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(told.find("expected"), std::string::npos) << told;
    // Reaching the end of the recording shows that the second run did not stop halfway, which the
    // absence of "expected" alone would not.
    EXPECT_NE(told.find("replay: the recording ends"), std::string::npos) << told;
    // What the program sent is what it sent the first time, byte for byte.
    const auto sent = [](const std::string& path) {
        // The sent bursts are joined into one string, so a difference in how the bytes were split
        // by time does not count, only their values and order.
        std::vector<sim::TraceBurst> bursts;
        std::string error;
        EXPECT_TRUE(sim::LoadTrace(path, bursts, error)) << error;
        std::string bytes;
        for (const sim::TraceBurst& burst : bursts)
            if (burst.sent)
                bytes.append(burst.bytes.begin(), burst.bytes.end());
        return bytes;
    };
    EXPECT_EQ(sent(replayed), sent(recorded));
    // Two empty strings would be equal as well; this makes sure that the recording holds real
    // commands.
    EXPECT_NE(sent(recorded).find("R@\r"), std::string::npos);
}

TEST_F(VantorBatch, APersonAtTheTerminalNamesTheDataDirectoryWhenTheFileIsMissing) {
    // The data directory exists but is empty. The typed text is the directory to use and one Enter
    // to confirm it.
    const BatchRun run = Batch({"--simulate", "NIMBO", "--data-dir", (root / "data").string()},
                               VANTOR_SOURCE_DIR "/data\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("information: Cannot Find Device Data File\n"
                           "Programmer Data File Options\n"
                           "  Directory of the device data files [" +
                           (root / "data").string() + "/]: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(LastLine(run.err).find("vantor-batch: NIMBO (version"), std::string::npos) << run.err;
    // The typed directory is saved with the slash the dialog adds, so the next run needs neither
    // the option nor the question.
    EXPECT_NE(Settings().find("DataPath=" VANTOR_SOURCE_DIR "/data/"), std::string::npos)
        << Settings();
}

TEST_F(VantorBatch, APersonWhoCancelsCommunicationSetupIsAskedWhetherToQuit) {
    const std::string missing = (root / "no-such-tty").string();
    // Cancel the dialog, then OK to quit.
    const BatchRun run = Batch({"--port", "COM3", "--device", missing}, "\n\n\n\n\nc\n\n");
    // Quitting on request does not turn the failed connection into a success.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("question: Quit application.\n  [O]K / [C]ancel (Enter: OK)? "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("cannot be shown"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "Failed to connect with programmer\n");
}

TEST_F(VantorBatch, AProgrammerLostDuringStartUpEndsWith2NotWithAVerdictOnIt) {
    struct Case {
        const char* command;  // the programmer goes while this one waits for its reply
        const char* reason;   // the last line of standard error
    };
    // While identifying, the port is opened again and is gone; after it, the
    // run only looked finished.
    const Case cases[] = {
        {"M", "does not exist"},
        {"R@", "does not exist"},
        {"R5", "hung up"},
        {"S0", "hung up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The promise tells the unplugging thread that the program has sent the command and is
        // waiting for its reply.
        std::promise<void> asked;
        std::future<void> waiting = asked.get_future();
        sim::Options options;
        options.model = "M500";
        std::string error;
        // The fault makes the simulator stay silent on this one command, which holds the program
        // at a known point of the start-up.
        ASSERT_TRUE(sim::ParseFault(std::string("no-answer:") + c.command, options.faults, error));
        // A promise may be set only once, and the command can be repeated after a timeout. Whoever
        // finds the flag false sets the promise; the others leave it.
        std::atomic<bool> signalled{false};
        options.commandLog = [&](const std::string& line) {
            // The whole first word is compared, so "M" does not match a longer command that begins
            // with the same letter.
            if (line.substr(0, line.find(' ')) == c.command && !signalled.exchange(true))
                asked.set_value();
        };
        auto host = sim::StartInProcess(options, &error);
        ASSERT_TRUE(host) << error;
        // The program reaches the simulator through a device node of its own, which
        // goes with the adapter as a USB one does. The pseudo-terminal's own number
        // may be handed to another test's simulator at once, and must not be
        // reopened.
        const std::filesystem::path adapter = root / "ttyUSB-programmer";
        std::filesystem::create_symlink(host->slavePath(), adapter);
        std::thread unplug([&] {
            // The link is removed before the line closes. In the other order the program could
            // notice the loss and open the port again while the link still stood.
            waiting.wait();
            std::filesystem::remove(adapter);
            host.reset();  // the line closes as when the programmer is switched off
        });
        const BatchRun run = Batch({"--port", "COM2", "--device", adapter.string(), "--data-dir",
                                    VANTOR_SOURCE_DIR "/data"});
        // If the command never came the thread is still waiting, and the join below would hang.
        // Setting the promise here lets it finish, and the checks then report the failure.
        if (!signalled.exchange(true))
            asked.set_value();
        // The thread uses host, adapter and waiting by reference, so it has to end before they
        // leave scope.
        unplug.join();
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err.find("Programmer not supported."), std::string::npos) << run.err;
        EXPECT_NE(LastLine(run.err).find(c.reason), std::string::npos) << run.err;
    }
}

TEST_F(VantorBatch, TheProgrammersIdentityIsPrintedOnOneLineWhateverItHolds) {
    struct Case {
        const char* fault;
        const char* serial;  // as printed
    };
    // A refusal of R@ is no identity: too short for one, whatever it says.
    const Case cases[] = {
        {"status:R@:01", "serial number unknown)"},
        {"", "serial number 21141001)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        sim::Options options;
        options.model = "M500";
        std::string error;
        // An empty text stands for no fault at all and is not given to the parser.
        if (*c.fault) {
            ASSERT_TRUE(sim::ParseFault(c.fault, options.faults, error)) << error;
        }
        auto host = sim::StartInProcess(options, &error);
        ASSERT_TRUE(host) << error;
        const BatchRun run = Batch({"--port", "COM2", "--device", host->slavePath(), "--data-dir",
                                    VANTOR_SOURCE_DIR "/data"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string last = LastLine(run.err);
        // The line begins the same in both rows, so the refused command costs the serial number
        // and not the model or its version.
        EXPECT_EQ(last.rfind("vantor-batch: M500 (version 2.30, ", 0), 0u) << run.err;
        EXPECT_NE(last.find(c.serial), std::string::npos) << run.err;
    }
}

// Commands a simulated programmer received, as they came, for a test to wait on.
class CommandLog {
public:
    // The callback keeps a pointer to this log. The log must therefore outlive the simulator,
    // which the tests ensure by declaring it before the host.
    void Attach(sim::Options& options) {
        options.commandLog = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
            m_arrived.notify_all();
        };
    }
    // True once a command starting with word came, within the time given.
    bool WaitFor(const std::string& word, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The lines already received are looked at before any waiting, so a command that came
        // before this call counts too.
        return m_arrived.wait_for(lock, limit, [&] {
            return std::any_of(m_lines.begin(), m_lines.end(),
                               [&](const std::string& line) { return line.rfind(word, 0) == 0; });
        });
    }
    // Waits until nothing came for quiet.
    void WaitForSilence(std::chrono::milliseconds quiet) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Each arrival starts the quiet time anew: the wait ends on a new line or when the time is
        // up, and the number of lines tells which it was.
        for (size_t seen = m_lines.size();;) {
            m_arrived.wait_for(lock, quiet);
            if (m_lines.size() == seen)
                return;
            seen = m_lines.size();
        }
    }
    // Returns a copy made under the lock, so a test can go through it while the simulator may
    // still be adding lines.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    // Guards m_lines, which is filled by the simulator's callback and read by the test.
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_lines;
};

TEST_F(VantorBatch, ASignalStopsTheRunAtOnceAndSaysOnlyThat) {
    struct Case {
        int signalNumber;
        int status;
        const char* reason;
    };
    // The status is 128 plus the signal number, as shells report it: SIGINT is 2 and gives 130,
    // SIGTERM 15 gives 143, SIGHUP 1 gives 129.
    const Case cases[] = {
        {SIGINT, 130, "vantor-batch: interrupted (SIGINT)\n"},
        {SIGTERM, 143, "vantor-batch: terminated (SIGTERM)\n"},
        {SIGHUP, 129, "vantor-batch: hung up (SIGHUP)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signalNumber);
        sim::Options options;
        options.model = "M500";
        // The identity never comes: the signal arrives while the run waits for it.
        std::string error;
        ASSERT_TRUE(sim::ParseFault("no-answer:R@", options.faults, error));
        CommandLog log;
        log.Attach(options);
        auto host = sim::StartInProcess(options, &error);
        ASSERT_TRUE(host) << error;
        // Spawn is used without Reap because the signal has to arrive while the program is
        // running.
        const pid_t child =
            Spawn({"--port", "COM2", "--device", host->slavePath(), "--data-dir",
                   VANTOR_SOURCE_DIR "/data", "--select", "27C010-XX", "--list-devices"});
        // The signal must not be sent before this command was seen. Earlier, the program might not
        // yet have its handler or its connection.
        ASSERT_TRUE(log.WaitFor("R@", std::chrono::seconds(10)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(child, c.signalNumber);
        const auto sent = std::chrono::steady_clock::now();
        const BatchRun run = Reap(child);
        // The time covers the whole way out, with the last command to the programmer and the
        // saving of the settings. Waiting out the silent command must not be part of it.
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(2500));
        EXPECT_EQ(run.status, c.status) << run.err;
        // Neither a verdict on the programmer nor what --select or the listing
        // would have printed.
        EXPECT_EQ(LastLine(run.err) + "\n", c.reason) << run.err;
        EXPECT_EQ(run.err.find("Programmer not supported."), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // The programmer goes back to local mode, last.
        EXPECT_TRUE(log.WaitFor("Z", std::chrono::seconds(2)));
        const std::vector<std::string> lines = log.Lines();
        // The selection asked for on the command line must not be sent once the run was told to
        // stop.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "S0 0710E6"), 0);
        ASSERT_FALSE(lines.empty());
        // A command after "Z" would take the programmer out of local mode again, so it has to be
        // the very last.
        EXPECT_EQ(lines.back(), "Z") << ::testing::PrintToString(lines) << run.err;
        // The settings are saved on this way out as well.
        EXPECT_NE(Settings().find("[Port]"), std::string::npos);
    }
}

// The --timeout wait sleeps to whichever comes first, the time-out or the
// person: Ctrl-C in it still ends the run at once, and the time-out alone ends
// the operation as a lost line.
TEST_F(VantorBatch, CtrlCDuringATimeoutWaitEndsTheRunAtOnceAndTheTimeOutStillEndsTheWait) {
    const struct {
        const char* timeout;
        int signalNumber;  // 0: none, the time-out ends the wait
        int status;
    } kCases[] = {{"60", SIGINT, 130}, {"1", 0, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.timeout);
        sim::Options options;
        options.model = "VESPERA";
        options.delays["P1"] = 30000;
        CommandLog log;
        log.Attach(options);
        std::string error;
        auto host = sim::StartInProcess(options, &error);
        ASSERT_TRUE(host) << error;
        const pid_t child = Spawn({"--device", host->slavePath(), "--data-dir",
                                   VANTOR_SOURCE_DIR "/data", "--select", "INTEL/27C010-XX",
                                   "--post-check", "none", "--timeout", c.timeout, "--program"});
        ASSERT_TRUE(log.WaitFor("P1", std::chrono::seconds(10)));
        const auto sent = std::chrono::steady_clock::now();
        if (c.signalNumber != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(child, c.signalNumber);
        }
        const BatchRun run = Reap(child);
        // Far below the programmer's 30 s: the wait did not sit it out.
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
        EXPECT_EQ(run.status, c.status) << run.err;
    }
}

TEST_F(VantorBatch, SigtermEndsTheWindowAsFileExitDoesWithoutItsQuestions) {
    program = VANTOR_BINARY_DIR "/src/ui/vantor";
    std::filesystem::create_directories(root / "config" / "Tolm International Ltd.");
    // The window is started without --data-dir, so the directory comes from settings written
    // beforehand. Otherwise the start-up would stop to ask for it, with nobody there to answer.
    std::ofstream(root / "config" / "Tolm International Ltd." / "Vantor 95.ini")
        << "[Files]\nDataPath=" VANTOR_SOURCE_DIR "/data/\n";
    struct Case {
        int signalNumber;
        const char* fault;  // keeps the start-up waiting, or none
    };
    // After the start-up, and while it waits for an identity that never comes.
    const Case cases[] = {{SIGTERM, ""}, {SIGHUP, ""}, {SIGTERM, "no-answer:R@"}};
    for (const Case& c : cases) {
        const int signalNumber = c.signalNumber;
        SCOPED_TRACE(std::to_string(signalNumber) + " " + c.fault);
        sim::Options options;
        options.model = "M500";
        std::string error;
        if (*c.fault) {
            ASSERT_TRUE(sim::ParseFault(c.fault, options.faults, error));
        }
        CommandLog log;
        log.Attach(options);
        auto host = sim::StartInProcess(options, &error);
        ASSERT_TRUE(host) << error;
        const pid_t child = Spawn({"--port", "COM2", "--device", host->slavePath()});
        // The two branches choose when the signal strikes: in the middle of the silent command, or
        // after the start-up has run its course.
        if (*c.fault) {
            ASSERT_TRUE(log.WaitFor("R@", std::chrono::seconds(20)));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } else {
            // The start-up is done once the programmer has heard nothing for a while.
            ASSERT_TRUE(log.WaitFor("S0", std::chrono::seconds(20)));
            log.WaitForSilence(std::chrono::milliseconds(700));
        }
        ::kill(child, signalNumber);
        const BatchRun run = Reap(child);
        // The status follows the signal as in the terminal program: 143 for SIGTERM and 129 for
        // SIGHUP.
        EXPECT_EQ(run.status, 128 + signalNumber) << run.err;
        EXPECT_TRUE(log.WaitFor("Z", std::chrono::seconds(2)));
        const std::vector<std::string> lines = log.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Z");
        const std::string settings = Settings();
        // The directory written before the start is still there, so the settings were updated and
        // not replaced by defaults.
        EXPECT_NE(settings.find("DataPath=" VANTOR_SOURCE_DIR "/data/"), std::string::npos)
            << settings;
        // This section appears when the window saves its own state, which shows that it closed in
        // the regular way even when start-up was not finished.
        EXPECT_NE(settings.find("[AppFrame]"), std::string::npos) << settings;
    }
}

// How many of the commands the programmer heard start with word.
size_t CountOf(const std::vector<std::string>& lines, const std::string& word) {
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(word, 0) == 0; }));
}

// Waits until the programmer heard word at least count times.
bool HeardAtLeast(CommandLog& log, const std::string& word, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CountOf(log.Lines(), word) < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A repeated batch line whose boxes are answered by --answer does not outlast
// a signal: the repetition that is running finishes, the next never starts, and
// the run ends with the signal's status and reason, in the exit status and in
// the run's last JSON event alike.
TEST_F(VantorBatch, ASignalEndsARepeatedBatchLineWhoseBoxesAreAnswered) {
    std::ofstream(root / "verify.bch") << "DS 06E0E5\nMEF 0 FF 00\n1000000 DV\n";
    std::ofstream(root / "checksum.bch") << "DS 06E0E5\n1000000 MH\n";
    struct Case {
        int signalNumber;
        const char* file;
        const char* word;  // what each repetition sends
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {SIGINT, "checksum.bch", "S3", 130, "vantor-batch: interrupted (SIGINT)"},
        // Every Verify fails and its box is answered Ignore.
        {SIGTERM, "verify.bch", "V", 143, "vantor-batch: terminated (SIGTERM)"},
        {SIGHUP, "verify.bch", "V", 129, "vantor-batch: hung up (SIGHUP)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signalNumber);
        sim::Options options;
        options.model = "M500";
        CommandLog log;
        log.Attach(options);
        std::string error;
        auto host = sim::StartInProcess(options, &error);
        ASSERT_TRUE(host) << error;
        const pid_t child = Spawn({"--port", "COM2", "--device", host->slavePath(), "--data-dir",
                                   VANTOR_SOURCE_DIR "/data", "--answer", "ignore", "--events",
                                   "json", (root / c.file).string()});
        // Several repetitions ran: the loop is going.
        ASSERT_TRUE(HeardAtLeast(log, c.word, 5));
        ::kill(child, c.signalNumber);
        const auto sent = std::chrono::steady_clock::now();
        const size_t repetitions = CountOf(log.Lines(), c.word);
        const BatchRun run = Reap(child);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(2500));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(LastLine(run.err), c.reason) << run.err;
        EXPECT_NE(
            LastLine(run.out).find("\"event\":\"run\",\"exitStatus\":" + std::to_string(c.status)),
            std::string::npos)
            << LastLine(run.out);
        // At most the repetition under way finished; the programmer is back
        // in local mode, last.
        EXPECT_TRUE(log.WaitFor("Z", std::chrono::seconds(2)));
        const std::vector<std::string> lines = log.Lines();
        EXPECT_LE(CountOf(lines, c.word), repetitions + 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Z") << ::testing::PrintToString(lines);
    }
}

// The window's batch run alike: SIGTERM while a failed command's Abort/Retry/
// Ignore box waits inside the batch's retry loop ends the program as File Exit
// does, with 143, the programmer back in local mode and nothing run after.
TEST_F(VantorBatch, SigtermEndsTheWindowsBatchRunInsideItsRetryLoop) {
    program = VANTOR_BINARY_DIR "/src/ui/vantor";
    std::filesystem::create_directories(root / "config" / "Tolm International Ltd.");
    std::ofstream(root / "config" / "Tolm International Ltd." / "Vantor 95.ini")
        << "[Files]\nDataPath=" VANTOR_SOURCE_DIR "/data/\n";
    std::ofstream(root / "verify.bch") << "DS 06E0E5\nMEF 0 FF 00\nDV\nMH\n";
    sim::Options options;
    options.model = "M500";
    CommandLog log;
    log.Attach(options);
    std::string error;
    auto host = sim::StartInProcess(options, &error);
    ASSERT_TRUE(host) << error;
    const pid_t child =
        Spawn({"--port", "COM2", "--device", host->slavePath(), (root / "verify.bch").string()});
    ASSERT_TRUE(log.WaitFor("V", std::chrono::seconds(20)));
    // The Verify failed; its box is up, waiting for a person who is not there.
    log.WaitForSilence(std::chrono::milliseconds(700));
    const size_t before = log.Lines().size();
    ::kill(child, SIGTERM);
    const BatchRun run = Reap(child);
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_TRUE(log.WaitFor("Z", std::chrono::seconds(2)));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Z") << ::testing::PrintToString(lines);
    // Only the return to local mode came after the signal: no retry, no MH.
    EXPECT_EQ(lines.size(), before + 1) << ::testing::PrintToString(lines);
}

// A signal inside a step stops the wire at once: the programmer, still busy
// with Program, gets nothing more but the return to local mode (not the bit
// mode, not the socket queries that would follow a Program).
TEST_F(VantorBatch, ASignalDuringProgramsWaitSendsOnlyTheReturnToLocalMode) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        sim::Options options;
        options.model = "M500";
        // Busy long enough for the signal to land inside the wait; the
        // simulator reads what came meanwhile once Program is done.
        options.delays["P1"] = 1500;
        CommandLog log;
        log.Attach(options);
        std::string error;
        auto host = sim::StartInProcess(options, &error);
        ASSERT_TRUE(host) << error;
        const pid_t child =
            Spawn({"--port", "COM2", "--device", host->slavePath(), "--data-dir",
                   VANTOR_SOURCE_DIR "/data", "--select", "INTEL/27C010-XX", "--program"});
        ASSERT_TRUE(log.WaitFor("P1", std::chrono::seconds(20)));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const size_t before = log.Lines().size();
        ::kill(child, signalNumber);
        const BatchRun run = Reap(child);
        EXPECT_EQ(run.status, 128 + signalNumber) << run.err;
        EXPECT_TRUE(log.WaitFor("Z", std::chrono::seconds(5)));
        log.WaitForSilence(std::chrono::milliseconds(500));
        const std::vector<std::string> lines = log.Lines();
        ASSERT_GE(lines.size(), before);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
                  std::vector<std::string>{"Z"})
            << ::testing::PrintToString(lines);
    }
}

// The KV20A has no local mode to go back to: on a signal neither front end
// sends "Z" to it, and nothing else goes out after the signal either.
TEST_F(VantorBatch, ASignalLeavesTheKv20aInRemoteModeInBothFrontEnds) {
    std::filesystem::create_directories(root / "config" / "Tolm International Ltd.");
    std::ofstream(root / "config" / "Tolm International Ltd." / "Vantor 95.ini")
        << "[Files]\nDataPath=" VANTOR_SOURCE_DIR "/data/\n";
    const std::string headless = program;
    struct Case {
        std::string program;
        const char* fault;  // the command the run is left waiting in, or none
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {headless, "no-answer:R7", {"--checksum"}},
        {VANTOR_BINARY_DIR "/src/ui/vantor", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        program = c.program;
        sim::Options options;
        options.model = "KV20A";
        std::string error;
        if (*c.fault) {
            ASSERT_TRUE(sim::ParseFault(c.fault, options.faults, error));
        }
        CommandLog log;
        log.Attach(options);
        auto host = sim::StartInProcess(options, &error);
        ASSERT_TRUE(host) << error;
        std::vector<std::string> arguments = {"--port",     "COM2",
                                              "--device",   host->slavePath(),
                                              "--data-dir", VANTOR_SOURCE_DIR "/data"};
        if (!*c.fault)
            arguments = {"--port", "COM2", "--device", host->slavePath()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const pid_t child = Spawn(arguments);
        if (*c.fault) {
            ASSERT_TRUE(log.WaitFor("R7", std::chrono::seconds(20)));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } else {
            ASSERT_TRUE(log.WaitFor("R@", std::chrono::seconds(20)));
            log.WaitForSilence(std::chrono::milliseconds(700));
        }
        const size_t before = log.Lines().size();
        ::kill(child, SIGTERM);
        const BatchRun run = Reap(child);
        EXPECT_EQ(run.status, 143) << run.err;
        log.WaitForSilence(std::chrono::milliseconds(300));
        const std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(lines.size(), before) << ::testing::PrintToString(lines);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Z"), 0)
            << ::testing::PrintToString(lines);
    }
}

// A small catalogue for the simulated M500, which knows the codes 06E0E5 and
// 06E1E5 and refuses 0F0F0F.
class VantorBatchCatalogue : public VantorBatch {
protected:
    void SetUp() override {
        // The base has to come first: it empties the tree and creates the data directory that the
        // file below goes into.
        VantorBatch::SetUp();
        // The entries are picked for their edges: one code under two makers, a name with a newline
        // and a backslash, a maker with a tab, and names with bytes above 0x7F. The text before
        // the first "#" belongs to no maker.
        std::ofstream(root / "data" / "M500.DAT")
            << "comment\n#INTEL\n27512-XX& 06E0E5;\nBOGUS& 0F0F0F;\nTWO\nLINES\\& 06E1E5;\n.\n"
               "#AMD\tEU\nA27512& 06E0E5;\n.\n#LATIN\nM\xB5P-12& 06E2E5;\nC1\x85& 06E3E5;\n.\n";
    }
    BatchRun Run(std::vector<std::string> args, const RunSetup& setup = {}) {
        // These options go in front, so a test passes only what it is about. The run also restores
        // the device saved by an earlier run of the same test.
        args.insert(args.begin(), {"--simulate", "M500", "--data-dir", (root / "data").string()});
        return Batch(args, setup);
    }
};

TEST_F(VantorBatchCatalogue, ListDevicesPrintsOnlyTheListingEscapedToPrintableAscii) {
    const BatchRun all = Run({"--list-devices"});
    EXPECT_EQ(all.status, 0) << all.err;
    // Standard output holds the listing and nothing else; the response lines
    // went to standard error.
    EXPECT_EQ(all.out,
              "INTEL\t27512-XX\t06E0E5\nINTEL\tBOGUS\t0F0F0F\n"
              "INTEL\tTWO\\nLINES\\\\\t06E1E5\nAMD\\tEU\tA27512\t06E0E5\n"
              "LATIN\tM\\xB5P-12\t06E2E5\nLATIN\tC1\\x85\t06E3E5\n");
    EXPECT_NE(all.err.find("27512-XX Selected\n"), std::string::npos) << all.err;
    // Printable ASCII only: valid UTF-8 whatever the data file's bytes.
    EXPECT_TRUE(std::all_of(all.out.begin(), all.out.end(), [](char c) {
        return c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F);
    }));

    // The filter matches anywhere in a name: "27" finds A27512 as well as 27512-XX.
    const BatchRun some = Run({"--list-devices", "27"});
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_EQ(some.out, "INTEL\t27512-XX\t06E0E5\nAMD\\tEU\tA27512\t06E0E5\n");
}

TEST_F(VantorBatchCatalogue, SelectTakesACodeOrANameAndListsTheCandidatesOfAnAmbiguousOne) {
    struct Case {
        const char* wanted;
        int status;
        const char* err;  // the last line of standard error
        const char* out;  // in standard output
    };
    const Case cases[] = {
        // Text mode escapes the name's control bytes as the listing does.
        {"06e1e5", 0, "", "TWO\\nLINES\\\\ Selected\n"},
        {"a27512", 0, "", "A27512 Selected\n"},
        {"intel/27512-xx", 0, "", "27512-XX Selected\n"},
        {"AMD\tEU/A27512", 0, "", "A27512 Selected\n"},
        {"06E0E5", 64,
         "vantor-batch: --select 06E0E5 fits 2 devices (listed above): give MANUFACTURER/NAME", ""},
        {"0F0F0F", 1, "vantor-batch: the programmer did not take the device INTEL/BOGUS (0F0F0F)",
         "Device Not Supported By Programmer\n"},
        {"123456", 1, "vantor-batch: no device with the code or name 123456 in ", ""},
        {"\xB5\x1B[2J", 1, "vantor-batch: no device with the code or name \\xB5\\x1B[2J in ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        const BatchRun run = Run({"--select", c.wanted});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (*c.err) {
            EXPECT_EQ(LastLine(run.err).rfind(c.err, 0), 0u) << run.err;
        }
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    const BatchRun ambiguous = Run({"--select", "06e0e5"});
    EXPECT_NE(ambiguous.err.find("  INTEL/27512-XX (06E0E5)\n  AMD\\tEU/A27512 (06E0E5)\n"),
              std::string::npos)
        << ambiguous.err;
    // Nothing was sent for it: only the restored device was selected.
    EXPECT_EQ(ambiguous.out, "A27512 Selected\n");
}

// The common failures as a person reads them: one line on standard error, the
// reason, and nothing else.
TEST_F(VantorBatchCatalogue, TheCommonFailuresEndWithOneLineThatSaysWhatToDo) {
    const std::string missing = (root / "no-such-tty").string();
    const std::string empty = (root / "empty").string();
    std::filesystem::create_directories(empty);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        // Both named: the dialog could only offer them again, so it is not mentioned.
        {"no programmer on the port named",
         {"--port", "COM3", "--device", missing},
         2,
         "vantor-batch: COM3 (" + missing +
             ") does not exist: check that the adapter is plugged in and the device path in "
             "Communication Setup\n"},
        {"no programmer on the stored port",
         {"--device", missing},
         2,
         "vantor-batch: COM1 (" + missing +
             ") does not exist: check that the adapter is plugged in and the device path in "
             "Communication Setup; Communication Setup needs a person: give --port and --device\n"},
        {"no data file",
         {"--simulate", "M500", "--data-dir", empty},
         3,
         "vantor-batch: no device data file M500.DAT for the M500 in " + empty +
             "/; give --data-dir\n"},
        {"no device",
         {"--port", "COM1", "--simulate", "M500", "--data-dir", (root / "data").string(),
          "--select", "27C256"},
         1,
         "vantor-batch: M500 (version 2.30, serial number 21141001) on COM1 (SIM)\n"
         "vantor-batch: no device with the code or name 27C256 in " +
             (root / "data" / "M500.DAT").string() + " (see --list-devices)\n"},
        {"a device near another",
         {"--port", "COM1", "--simulate", "M500", "--data-dir", (root / "data").string(),
          "--select", "27c512"},
         1,
         "vantor-batch: M500 (version 2.30, serial number 21141001) on COM1 (SIM)\n"
         "vantor-batch: no device with the code or name 27c512 in " +
             (root / "data" / "M500.DAT").string() +
             "; nearest: INTEL/27512-XX (06E0E5), AMD\\tEU/A27512 (06E0E5) (see --list-devices)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRun run = Batch(c.args);
        // The simulator's pseudo-terminal differs from run to run.
        if (const size_t at = run.err.find("(/dev/pts/"); at != std::string::npos)
            run.err.replace(at + 1, run.err.find(')', at) - at - 1, "SIM");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(VantorBatchCatalogue, StandardOutputThatCannotBeWrittenEndsTheRun) {
    // A full disk: the reason, status 1.
    RunSetup full;
    // Opening this device works and writing to it fails with ENOSPC, so the program meets the
    // error only when it prints.
    full.stdoutPath = "/dev/full";
    const BatchRun failed = Run({"--list-devices"}, full);
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_EQ(LastLine(failed.err),
              "vantor-batch: cannot write to standard output: No space left on device");
    program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
    const BatchRun help = Batch({"--help"}, full);
    // Help is printed before any programmer is involved, and even there a failed write must not
    // end with status 0.
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "vantor-batch: cannot write to standard output: No space left on device\n");

    // A reader that left: quietly, status 141, the settings saved as at a normal end.
    RunSetup closed;
    closed.stdoutClosedPipe = true;
    // The run above has already saved settings. They are removed so that the check at the end can
    // find only what the next run saves.
    std::filesystem::remove_all(root / "config");
    const BatchRun piped = Run({"--list-devices"}, closed);
    // 141 is 128 plus 13, the number of SIGPIPE, as a shell reports a program whose reader has
    // left. Since it is an exit status and not -1, the program caught the failure and ended by
    // itself.
    EXPECT_EQ(piped.status, 141) << piped.err;
    // The last line is the usual summary, so no error is told for a reader that left.
    EXPECT_EQ(LastLine(piped.err).rfind("vantor-batch: M500 (version 2.30", 0), 0u) << piped.err;
    EXPECT_NE(Settings().find("Device=27512-XX"), std::string::npos) << Settings();
}

// The command line as other tools read it: --opt=value, --, words in any case,
// and "-" for standard input and output, data only on standard output.
TEST_F(VantorBatchCatalogue, TheCommandLineReadsAsOtherLinuxToolsDo) {
    std::string image(4096, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + i / 256);
    std::ofstream(root / "image.bin", std::ios::binary) << image;
    std::ofstream(root / "run.bch") << "DS 06E0E5\n";
    std::ofstream(root / "bad.bch") << "XX\n";
    const std::string input = (root / "image.bin").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string stdinPath;  // empty: /dev/null
        int status;
        std::string out;  // the whole of standard output, or in it when partOfOut
        bool partOfOut;
        const char* err;  // in standard error
    };
    const Case cases[] = {
        {"--opt=value and words in any case",
         {"--events=JSON", "--select=INTEL/27512-xx"},
         "",
         0,
         "{\"event\":\"line\",\"text\":\"27512-XX Selected\"}",
         true,
         ""},
        {"a listing in any case",
         {"--list-devices=27512-xx"},
         "",
         0,
         "INTEL\t27512-XX\t06E0E5\n",
         false,
         ""},
        {"-- ends the options",
         {"--", "-x.bch"},
         "",
         6,
         "",
         true,
         "-x.bch: the batch file cannot be read"},
        {"standard input sent, standard output received",
         {"--select", "a27512", "--format", "binary", "--send", "-", "--format", "BINARY",
          "--ram-stop", "FFF", "--receive", "-"},
         input,
         0,
         image,
         false,
         "4096 Bytes From 'stdin' Sent Correctly"},
        {"a batch file on standard input",
         {"-"},
         (root / "run.bch").string(),
         0,
         "27512-XX Selected",
         true,
         ""},
        {"--check of standard input",
         {"--check", "-"},
         (root / "bad.bch").string(),
         6,
         "standard input:1: unknown command 'XX'\n",
         false,
         ""},
        {"--check that cannot open its file",
         {"--check", (root / "none.bch").string()},
         "",
         6,
         (root / "none.bch").string() + ": cannot be opened: No such file or directory\n",
         false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        if (!c.stdinPath.empty())
            setup.stdinPath = c.stdinPath.c_str();
        setup.env = {{"XDG_DATA_HOME", (root / "data-home").string()}};
        const BatchRun run = c.args[0] == "--check" ? Batch(c.args, setup) : Run(c.args, setup);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.partOfOut)
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        else
            EXPECT_TRUE(run.out == c.out) << run.out.substr(0, 400);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    // The run log to standard output: its rows, not a file named "-".
    RunSetup setup;
    setup.env = {{"XDG_DATA_HOME", (root / "data-home").string()}};
    const BatchRun log = Batch({"--log-csv", "-"}, setup);
    EXPECT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(log.out.rfind("time,kind,", 0), 0u) << log.out;
    EXPECT_NE(log.out.find("27512-XX Selected"), std::string::npos);
    const BatchRun serials = Batch({"--serials-csv=-"}, setup);
    EXPECT_EQ(serials.status, 0) << serials.err;
    EXPECT_EQ(serials.out, "number,state,socket,device,programmer,time,range,station\n");
    EXPECT_FALSE(std::filesystem::exists("-"));
}

// A failed step's reason is its own box, never the response line before it.
TEST_F(VantorBatchCatalogue, AFailedTransferOrBatchEndsWithTheWordsOfItsOwnFailure) {
    std::ofstream(root / "empty.bin");
    std::ofstream(root / "verify.bch") << "DS 06E0E5\nMEF 0 FF 00\nDV\n";
    const std::string missing = (root / "missing.bin").string();
    const std::string empty = (root / "empty.bin").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string last;  // the last line of standard error
    };
    const Case cases[] = {
        {{"--select", "a27512", "--format", "binary", "--send", missing},
         1,
         "vantor-batch: --send " + missing + ": The File '" + missing + "' Does Not Exist"},
        {{"--select", "a27512", "--format", "binary", "--send", empty},
         1,
         "vantor-batch: --send " + empty + ": The File '" + empty + "' Is Empty"},
        {{"--select", "a27512", "--send", root.string() + "/image"},
         64,
         "vantor-batch: cannot tell the format of " + root.string() +
             "/image from its content or name; name it with --format"},
        {{"--answer", "ignore", (root / "verify.bch").string()},
         4,
         "vantor-batch: the batch file ended: Device verify error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const BatchRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(LastLine(run.err), c.last) << run.err;
    }
}

// A reader that leaves ends the run quietly: status 141 and nothing said after
// it, not the error of the command the stop cut short.
TEST_F(VantorBatchCatalogue, AReaderThatLeavesADumpEndsItWithoutAWord) {
    RunSetup closed;
    closed.stdoutClosedPipe = true;
    const BatchRun run = Run({"--select", "a27512", "--dump", "0:FFFF"}, closed);
    EXPECT_EQ(run.status, 141) << run.err;
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
    EXPECT_EQ(LastLine(run.err), "A27512 Selected") << run.err;
}

TEST_F(VantorBatchCatalogue, OnATerminalTheStepIsShownOnOneStatusLineAndOnAPipeNot) {
    RunSetup terminal;
    terminal.stderrTerminal = true;
    const BatchRun shown = Run({"--select", "a27512"}, terminal);
    EXPECT_EQ(shown.status, 0) << shown.err;
    // Replaced in place, and cleared before the summary line.
    EXPECT_NE(shown.err.find("\r\033[KSelecting A27512\r\033[K"), std::string::npos) << shown.err;
    const BatchRun piped = Run({"--select", "a27512"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Here standard error is a plain file. Control characters would end up in a log, so neither of
    // the two may appear.
    EXPECT_EQ(piped.err.find('\033'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
}

}  // namespace

namespace {

// A batch file headless, as a line station runs it: the exit status tells how
// the run went, and a line that could not run is named on standard error.
TEST_F(VantorBatch, ABatchFileRunsAfterStartUpAndItsStatusTellsHowItWent) {
    struct Case {
        const char* text;
        std::vector<std::string> more;  // options besides the port
        int status;
        const char* err;  // in standard error
    };
    const Case cases[] = {
        {"DS 2210C1\nDE\n", {}, 0, ""},
        {"DS 2210C1\nMEF 0 1FFF 00\nDV\nOP BIT\n", {"--answer", "ignore"}, 4, ""},
        {"DS 2210C1\nMEF 0 1FFF 00\nDV\nOP BIT\n", {}, 5, ""},
        {"DS 2210C1\nMEF 0 1FFF 00\nDV\nOP BIT\n", {"--answer", "retry"}, 5, ""},
        {"DS 2210C1\nDX\nOP BIT\n", {}, 6, "run.bch:2: unknown command: DX\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(root / "run.bch") << c.text;
        std::vector<std::string> args{"--simulate", "M500"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        args.push_back((root / "run.bch").string());
        const BatchRun run = Batch(args);
        EXPECT_EQ(run.status, c.status) << c.text << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("batch process file"), std::string::npos) << run.out;
    }
    // Retry without a person: the same line at most four times in all.
    std::ofstream(root / "run.bch") << "DS 2210C1\nMEF 0 1FFF 00\nDV\n";
    const BatchRun retried =
        Batch({"--simulate", "M500", "--answer", "retry", (root / "run.bch").string()});
    size_t verifies = 0;
    for (size_t at = 0; (at = retried.out.find("Verify Fail", at)) != std::string::npos; ++at)
        ++verifies;
    EXPECT_EQ(verifies, 4u);

    std::ofstream(root / "bad.bch") << "DS 2210C1\nME 1000000 A5\n";
    const BatchRun checked = Batch({"--check", (root / "bad.bch").string()});
    EXPECT_EQ(checked.status, 6);
    EXPECT_EQ(checked.out,
              (root / "bad.bch").string() +
                  ":2: argument 1 has more than 6 hexadecimal digits (ME hex6 data: write bytes "
                  "into RAM at an address)\n");
}

}  // namespace
