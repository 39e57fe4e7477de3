#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/PtyHost.h"

namespace {

struct BatchRun {
    int status = -1;  // exit status, or -1 when the process did not exit by itself
    std::string out;
    std::string err;
};

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class VantorBatch : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("vantor-batch-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "data");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Runs vantor-batch with a private configuration directory and stdin from
    // /dev/null (nobody at the keyboard), or, given what a person types, from a
    // terminal that already holds those lines.
    BatchRun Batch(const std::vector<std::string>& args,
                   const std::optional<std::string>& typed = std::nullopt) {
        const std::string outPath = (root / "out").string();
        const std::string errPath = (root / "err").string();
        int keyboard = -1;
        int terminal = -1;
        if (typed) {
            keyboard = ::posix_openpt(O_RDWR | O_NOCTTY);
            EXPECT_GE(keyboard, 0);
            EXPECT_EQ(::grantpt(keyboard), 0);
            EXPECT_EQ(::unlockpt(keyboard), 0);
            terminal = ::open(::ptsname(keyboard), O_RDWR | O_NOCTTY);
            EXPECT_GE(terminal, 0);
            EXPECT_EQ(::write(keyboard, typed->data(), typed->size()),
                      static_cast<ssize_t>(typed->size()));
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const int in = typed ? terminal : ::open("/dev/null", O_RDONLY);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // A run that waits for a person who is not there fails here.
            ::alarm(60);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        int wstatus = 0;
        ::waitpid(child, &wstatus, 0);
        if (typed) {
            ::close(terminal);
            ::close(keyboard);
        }
        BatchRun run;
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        run.out = ReadAll(outPath);
        run.err = ReadAll(errPath);
        return run;
    }
    std::string Settings() const {
        return ReadAll(root / "config" / "Tolm International Ltd." / "Vantor 95.ini");
    }
    static std::string LastLine(const std::string& text) {
        const size_t end = text.find_last_not_of('\n');
        if (end == std::string::npos)
            return "";
        const size_t start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1,
                           end - (start == std::string::npos ? 0 : start + 1) + 1);
    }

    std::unique_ptr<sim::CPtyHost> Simulate(const std::string& model) {
        sim::Options options;
        options.model = model;
        std::string error;
        auto host = sim::StartInProcess(options, &error);
        EXPECT_TRUE(host) << error;
        return host;
    }

    std::filesystem::path root;
    std::string program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
};

TEST_F(VantorBatch, HelpListsTheOptionsAndTheExitStatuses) {
    const BatchRun run = Batch({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* text :
         {"--port NAME", "--device PATH", "--simulate MODEL", "--answer BUTTON",
          "  2    no programmer answers", "  3    the programmer model", "  64   wrong usage"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    EXPECT_EQ(run.err, "");
}

TEST_F(VantorBatch, WrongUsageEndsWith64AndTouchesNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "COM5"}, {"--port", "LPT0"},
        {"--port"},         {"--answer", "maybe"},
        {"--bogus"},        {"run.bch"},
        {"--device", ""},   {"--device", "/dev/null", "--simulate", "NIMBO"},
        {"--simulate", ""},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const BatchRun run = Batch(args);
        EXPECT_EQ(run.status, 64);
        EXPECT_NE(run.err.find("vantor-batch: "), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(root / "config" / "Tolm International Ltd."));
}

// The desktop program reads the same options the same way.
TEST_F(VantorBatch, TheDesktopProgramRefusesWrongUsageWith64) {
    program = VANTOR_BINARY_DIR "/src/ui/vantor";
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "COM5"},      {"--device", ""}, {"--simulate", ""},
        {"--simulate", "BOGUS"}, {"--bogus"},      {"run.bch"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const BatchRun run = Batch(args);
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_NE(run.err.find("vantor: "), std::string::npos) << run.err;
    }
}

TEST_F(VantorBatch, APortThatCannotBeOpenedEndsWith2AndSaysWhyInOneLine) {
    const std::string missing = (root / "no-such-tty").string();
    for (const char* answer : {"ok", "cancel", "retry"}) {
        SCOPED_TRACE(answer);
        const BatchRun run = Batch({"--port", "com2", "--device", missing, "--answer", answer});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(LastLine(run.err).rfind("vantor-batch: COM2 (" + missing + ")", 0), 0u)
            << run.err;
        // The person would have seen the error box, then the quit question.
        EXPECT_NE(run.err.find("error: Communication Error with Programmer"), std::string::npos);
        EXPECT_NE(run.err.find("question: Quit application."), std::string::npos);
        EXPECT_NE(run.err.find("dialog 6002 cannot be shown"), std::string::npos);
        EXPECT_EQ(run.out, "Failed to connect with programmer\n");
    }
    // The port choice is kept as a person's would be; the device path was for
    // that run only.
    const std::string settings = Settings();
    EXPECT_NE(settings.find("Com=COM2"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("no-such-tty"), std::string::npos) << settings;
}

TEST_F(VantorBatch, WithoutAnAnswerOrAKeyboardTheDefaultsEndTheRun) {
    const BatchRun run = Batch({"--port", "LPT1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(LastLine(run.err),
              "vantor-batch: LPT1 (/dev/parport0): parallel ports are not supported yet; choose "
              "a COM port");
}

TEST_F(VantorBatch, APersonAtTheTerminalGivesCommunicationSetupTheDeviceThatAnswers) {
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
    EXPECT_NE(run.err.find("  Device of COM2 [" + missing + "]: "), std::string::npos) << run.err;
    EXPECT_NE(LastLine(run.err).find("vantor-batch: NIMBO (version"), std::string::npos) << run.err;
    EXPECT_NE(LastLine(run.err).find(" on COM2 (" + host->slavePath() + ")"), std::string::npos)
        << run.err;
    // The device a programmer answered on is kept for the port.
    EXPECT_NE(Settings().find("COM2=" + host->slavePath()), std::string::npos) << Settings();
}

TEST_F(VantorBatch, APersonAtTheTerminalNamesTheDataDirectoryWhenTheFileIsMissing) {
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
    EXPECT_NE(Settings().find("DataPath=" VANTOR_SOURCE_DIR "/data/"), std::string::npos)
        << Settings();
}

TEST_F(VantorBatch, APersonWhoCancelsCommunicationSetupIsAskedWhetherToQuit) {
    const std::string missing = (root / "no-such-tty").string();
    // Cancel the dialog, then OK to quit.
    const BatchRun run = Batch({"--port", "COM3", "--device", missing}, "\n\n\n\n\nc\n\n");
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
        std::promise<void> asked;
        std::future<void> waiting = asked.get_future();
        sim::Options options;
        options.model = "M500";
        std::string error;
        ASSERT_TRUE(sim::ParseFault(std::string("no-answer:") + c.command, options.faults, error));
        std::atomic<bool> signalled{false};
        options.commandLog = [&](const std::string& line) {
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
            waiting.wait();
            std::filesystem::remove(adapter);
            host.reset();  // the line closes as when the programmer is switched off
        });
        const BatchRun run = Batch({"--port", "COM2", "--device", adapter.string(), "--data-dir",
                                    VANTOR_SOURCE_DIR "/data"});
        if (!signalled.exchange(true))
            asked.set_value();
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
        if (*c.fault) {
            ASSERT_TRUE(sim::ParseFault(c.fault, options.faults, error)) << error;
        }
        auto host = sim::StartInProcess(options, &error);
        ASSERT_TRUE(host) << error;
        const BatchRun run = Batch({"--port", "COM2", "--device", host->slavePath(), "--data-dir",
                                    VANTOR_SOURCE_DIR "/data"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string last = LastLine(run.err);
        EXPECT_EQ(last.rfind("vantor-batch: M500 (version 2.30, ", 0), 0u) << run.err;
        EXPECT_NE(last.find(c.serial), std::string::npos) << run.err;
    }
}

// A small catalogue for the simulated M500, which knows the codes 06E0E5 and
// 06E1E5 and refuses 0F0F0F.
class VantorBatchCatalogue : public VantorBatch {
protected:
    void SetUp() override {
        VantorBatch::SetUp();
        std::ofstream(root / "data" / "M500.DAT")
            << "comment\n#INTEL\n27512-XX& 06E0E5;\nBOGUS& 0F0F0F;\nTWO\nLINES\\& 06E1E5;\n.\n"
               "#AMD\tEU\nA27512& 06E0E5;\n.\n";
    }
    BatchRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--simulate", "M500", "--data-dir", (root / "data").string()});
        return Batch(args);
    }
};

TEST_F(VantorBatchCatalogue, ListDevicesPrintsTheMatchingNamesOneFieldEach) {
    const BatchRun all = Run({"--list-devices"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.out.find("INTEL\t27512-XX\t06E0E5\nINTEL\tBOGUS\t0F0F0F\n"
                           "INTEL\tTWO\\nLINES\\\\\t06E1E5\nAMD\\tEU\tA27512\t06E0E5\n"),
              std::string::npos)
        << all.out;

    const BatchRun some = Run({"--list-devices", "27"});
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_NE(some.out.find("INTEL\t27512-XX\t06E0E5\nAMD\\tEU\tA27512\t06E0E5\n"),
              std::string::npos)
        << some.out;
    EXPECT_EQ(some.out.find("BOGUS"), std::string::npos) << some.out;
}

TEST_F(VantorBatchCatalogue, SelectSucceedsOnlyWhenTheProgrammerTakesTheDevice) {
    struct Case {
        const char* code;
        int status;
        const char* err;  // in standard error
        const char* out;  // in standard output
    };
    const Case cases[] = {
        {"06e1e5", 0, "", "TWO\nLINES\\ Selected\n"},
        {"0F0F0F", 1, "vantor-batch: the programmer did not take the device 0F0F0F",
         "Device Not Supported By Programmer\n"},
        {"123456", 1, "vantor-batch: no device with the code 123456 in ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const BatchRun run = Run({"--select", c.code});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
}

}  // namespace
