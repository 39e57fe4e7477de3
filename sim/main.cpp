// vantor-sim: a programmer simulator on a pseudo-terminal. Prints the device
// path on its first line, then serves until it is killed.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sim/Models.h"
#include "sim/Options.h"
#include "sim/PtyHost.h"
#include "sim/Replay.h"
#include "sim/UpdateImage.h"

#ifndef VANTOR_VERSION
// Turns the command line into one Invocation and then does one of two jobs: it writes a firmware
// update file, or it serves a simulated programmer, either a model or a replayed trace, until a
// signal arrives or serving ends. Arguments pass through SplitArguments, which normalises the
// words, then ParseArguments, which walks them and hands options with a value to ApplyValue. Each
// parsing step returns an empty optional to go on, or the exit status with which the process must
// end. Problems go to standard error through Usage (64) or Fail (1), so that a client reading
// standard output finds the device path on its first line.
#define VANTOR_VERSION "unknown"
#endif

namespace {

// The defaults and exit statuses named here are set elsewhere, for instance 9.99 in Invocation and
// 64 in Usage, so a change there needs the same change in this text.
const char kUsage[] =
    "Usage: vantor-sim [OPTION]...\n"
    "A simulated device programmer on a pseudo-terminal: prints the device path on\n"
    "its first line, then serves until SIGINT, SIGTERM or SIGHUP.\n"
    "\n"
    "  --model NAME      programmer model (default VESPERA); --list-models shows them\n"
    "  --list-models     show the models and exit\n"
    "  --ram SIZE        programmer RAM, e.g. 512K, 2M, 0x8000 (default 1M)\n"
    "  --profiles FILE   device data file with device profiles\n"
    "                    (default: the model's file in the data directory)\n"
    "  --data-dir DIR    where the models' device data files are; DIR must exist\n"
    "  --serial DIGITS   identity answered to R@ (default derived from the model)\n"
    "  --occupied MASK   hex mask of the sockets holding a device (default all)\n"
    "  --fresh-devices   every Program finds blank devices, as when the operator\n"
    "                    puts in a new part each time\n"
    "  --delay CMD=MS    answer CMD (P0, L, V, E, I, U...) after MS ms; repeatable\n"
    "  --baud N          a serial line of N baud, 10 bits per byte, both ways: the\n"
    "                    replies go out and what is sent is read at N/10 bytes a\n"
    "                    second (default: no line rate)\n"
    "  --parallel        stand in for a parallel port's printer device (/dev/lp):\n"
    "                    no line rate; use the path with --port LPTn --device PATH\n"
    "  --rx-buffer N     download receive buffer of N bytes...\n"
    "  --rx-rate BYTES_PER_S\n"
    "                    ...drained at this rate; overflow is a download error\n"
    "  --download-silence MS\n"
    "                    silence that ends a download (default 1000)\n"
    "  --fault FAULT     misbehave on demand; repeatable:\n"
    "                      silence:CMD:N     stop CMD's reply after N bytes\n"
    "                      hangup:N          drop the line N bytes into a transfer\n"
    "                      garbage:CMD[:N]   N stray bytes before CMD's reply\n"
    "                      overlong:CMD[:N]  N bytes (default 9000) before the reply\n"
    "                      status:CMD:XX     refuse CMD with status XX (hex)\n"
    "                      socket-fail:K     socket K fails device operations\n"
    "                      not-empty[:K]     socket K (default all) is not blank\n"
    "                      trickle:MS        one byte every MS ms\n"
    "                      no-answer:CMD,..  stay silent to these commands\n"
    "                      stall:N           stop reading the line N bytes into a\n"
    "                                        download, as a busy programmer holding\n"
    "                                        CTS off would\n"
    "  --log FILE        append every command received, one per line\n"
    "  --write-update-image FILE\n"
    "                    write a firmware update file for the model and exit\n"
    "  --update-version V\n"
    "                    the firmware version of that file (default 9.99)\n"
    "  --replay FILE     answer with the replies of a protocol trace (--trace of\n"
    "                    vantor or vantor-batch) in order, instead of a model;\n"
    "                    what the program sends must be what the trace shows\n"
    "  -h, --help        show this text and exit\n"
    "  --version         show the simulator's version and exit\n"
    "\n"
    "Exit status:\n"
    "  0    success (also when ended by SIGINT, SIGTERM or SIGHUP, its normal end)\n"
    "  1    any other failure (no pseudo-terminal, the update file not written, ...)\n"
    "  64   wrong usage (an unknown option or model, a bad value, a missing\n"
    "       --data-dir)\n";

// Parses the whole of text as an unsigned 32-bit number and leaves value untouched when it returns
// false. Callers rely on that to write straight into an option field.
bool NumberArgument(const char* text, int base, uint32_t& value) {
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number look bad.
    errno = 0;
    unsigned long number = std::strtoul(text, &end, base);
    // An empty text, trailing characters ("12x") and overflow are refused. The explicit limit
    // matters where unsigned long has 64 bits: 4294967296 fits there without an error but not in
    // value. The minus sign needs its own test because strtoul accepts it and negates the result,
    // so with 64 bits "-18446744073709551615" would come back as 1.
    if (*text == '\0' || *end != '\0' || errno != 0 || number > 0xFFFFFFFFul || *text == '-')
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// Wrong usage: one line, the reason last on standard error as in the other two.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "vantor-sim: %s (see 'vantor-sim --help')\n", problem.c_str());
    // The EX_USAGE value of sysexits.h, which lets a script tell a wrong command line from a
    // failure at run time.
    return 64;
}

// For failures after the command line was accepted. It returns the status instead of exiting, so
// callers pass it up to main and their locals are destroyed normally.
int Fail(const std::string& message) {
    std::fprintf(stderr, "vantor-sim: %s\n", message.c_str());
    return 1;
}

// Decides both whether "--name=value" is allowed and whether ParseArguments fetches a following
// word. A new option with a value needs its name here and a branch in ApplyValue: without the name
// it is refused as unknown, and without the branch its value is silently dropped.
bool TakesValue(const std::string& arg) {
    static const char* const kWithValue[] = {
        "--model",
        "--ram",
        "--profiles",
        "--data-dir",
        "--serial",
        "--occupied",
        "--delay",
        "--baud",
        "--rx-buffer",
        "--rx-rate",
        "--download-silence",
        "--fault",
        "--log",
        "--write-update-image",
        "--update-version",
        "--replay",
    };
    for (const char* name : kWithValue) {
        if (arg == name)
            return true;
    }
    return false;
}

// What one run of the simulator was asked to do.
struct Invocation {
    // An empty updateImagePath or replayPath means that job was not asked for; main and Serve
    // choose what to do by testing for it.
    sim::Options options;
    std::string updateImagePath;
    std::string updateVersion = "9.99";
    std::string replayPath;
    // Changes only the hint printed by Serve and the check against a baud rate; the host is
    // started the same way.
    bool parallel = false;
};

// "--name=value" is "--name value"; "--" ends the options, and the simulator
// takes no operand. An exit status when the words are wrong.
std::optional<int> SplitArguments(int argc, char** argv, std::vector<std::string>& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            if (i + 1 < argc)
                return Usage("unexpected argument '" + std::string(argv[i + 1]) + "'");
            break;
        }
        // The first "=" is the separator, so "--delay=P0=250" becomes "--delay" and "P0=250". In
        // the two-word form "P0=250" does not begin with "--" and passes through whole.
        const size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            if (!TakesValue(arg.substr(0, equals)))
                return Usage("option '" + arg.substr(0, equals) + "' takes no value");
            args.push_back(arg.substr(0, equals));
            // With nothing after the "=", an empty word is still pushed, so the option has a value
            // and does not swallow the next argument.
            args.push_back(arg.substr(equals + 1));
        } else {
            args.push_back(arg);
        }
    }
    return std::nullopt;
}

// One option that takes a value; an exit status when the value is wrong.
std::optional<int> ApplyValue(const std::string& arg, const char* v, Invocation& run) {
    sim::Options& options = run.options;
    uint32_t number = 0;
    std::string error;
    if (arg == "--model") {
        // Checked while parsing so that a wrong name ends with the usage status and not as a
        // failure to start.
        if (!sim::FindModel(v))
            return Usage(sim::UnknownModelText(v));
        options.model = v;
    } else if (arg == "--ram") {
        if (!sim::ParseSize(v, options.ramSize))
            return Usage(std::string("bad RAM size '") + v + "'");
    } else if (arg == "--profiles") {
        options.profilesPath = v;
    } else if (arg == "--data-dir") {
        // The error_code overload does not throw; a path that cannot be examined gives false and
        // is reported like a missing directory.
        std::error_code dirError;
        if (!std::filesystem::is_directory(v, dirError))
            return Usage(std::string("no directory '") + v + "' for --data-dir");
        options.dataDir = v;
    } else if (arg == "--serial") {
        options.serial = v;
    } else if (arg == "--occupied") {
        // Read as hex with or without "0x", so "0F" gives 15, the four lowest bits. Anything above
        // FF does not fit the eight-bit mask.
        if (!NumberArgument(v, 16, number) || number > 0xFF)
            return Usage(std::string("bad socket mask '") + v + "'");
        options.occupied = static_cast<int>(number);
    } else if (arg == "--delay") {
        std::string text = v;
        size_t eq = text.find('=');
        // For "P0=250", eq is 2, the command is "P0" and the number is 250. A missing "=", an
        // empty command ("=250") and an empty time ("P0=") are all refused. With "=" as the last
        // character, the pointer lands on the terminating null, which NumberArgument rejects.
        if (eq == std::string::npos || eq == 0 ||
            !NumberArgument(text.c_str() + eq + 1, 10, number)) {
            return Usage("bad delay '" + text + "' (expected CMD=MS)");
        }
        // Repeating the option adds further commands; a second delay for the same command replaces
        // the first.
        options.delays[text.substr(0, eq)] = number;
    } else if (arg == "--baud") {
        // Zero is refused because a baud of 0 stands for no line rate, as the check against
        // --parallel also assumes.
        if (!NumberArgument(v, 10, options.baud) || options.baud == 0)
            return Usage(std::string("bad baud rate '") + v + "'");
    } else if (arg == "--rx-buffer") {
        if (!NumberArgument(v, 10, options.rxBuffer))
            return Usage(std::string("bad buffer size '") + v + "'");
    } else if (arg == "--rx-rate") {
        if (!NumberArgument(v, 10, options.rxRate))
            return Usage(std::string("bad rate '") + v + "'");
    } else if (arg == "--download-silence") {
        if (!NumberArgument(v, 10, options.downloadSilenceMs))
            return Usage(std::string("bad time '") + v + "'");
    } else if (arg == "--fault") {
        // Each use adds to the same options.faults, which is what makes the option repeatable;
        // error receives the text for the usage message.
        if (!sim::ParseFault(v, options.faults, error))
            return Usage(error);
    } else if (arg == "--log") {
        options.logPath = v;
    } else if (arg == "--write-update-image") {
        run.updateImagePath = v;
    } else if (arg == "--update-version") {
        run.updateVersion = v;
    } else if (arg == "--replay") {
        run.replayPath = v;
    }
    return std::nullopt;
}

// The options in run; an exit status when the run ends here (help, version, the
// model list, wrong usage).
std::optional<int> ParseArguments(int argc, char** argv, Invocation& run) {
    std::vector<std::string> args;
    // All words are split before any is acted on, so a malformed word such as "--help=x" is
    // reported even when a valid --help stands before it.
    if (const std::optional<int> wrong = SplitArguments(argc, argv, args))
        return wrong;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Steps i forward as it fetches the value, so the loop does not look at that word again as
        // an option. The pointer stays valid because args is not changed after the split.
        auto value = [&]() -> const char* {
            return i + 1 < args.size() ? args[++i].c_str() : nullptr;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            // Both macros must be string literals, since they are joined to their neighbours at
            // compile time. fputs prints them as they are, so a percent sign in them does no harm.
            std::fputs("\nReport bugs to: <" VANTOR_BUG_ADDRESS
                       ">\n"
                       "vantor-sim home page: <" VANTOR_HOME_PAGE ">\n",
                       stdout);
            // Words are handled from left to right, so a wrong option before this one is reported
            // instead, and those after it are not examined.
            return 0;
        }
        if (arg == "--parallel") {
            run.parallel = true;
            continue;
        }
        if (arg == "--version") {
            std::printf(
                "vantor-sim (Vantor 95 for Linux) %s\n"
                "Copyright (C) 2026 Tolm International Ltd.\n"
                "License: proprietary; all rights reserved. Distributed by Tolm "
                "International\n"
                "Ltd. to the users of its device programmers.\n",
                VANTOR_VERSION);
            return 0;
        }
        if (arg == "--fresh-devices") {
            run.options.freshDevices = true;
            continue;
        }
        if (arg == "--list-models") {
            for (const sim::ModelInfo& model : sim::Models()) {
                std::printf("%-8s %s, %d socket%s, %s\n", model.name,
                            sim::VersionText(model, model.version).c_str(), model.sockets,
                            model.sockets == 1 ? "" : "s", model.dataFile);
            }
            return 0;
        }
        if (!TakesValue(arg))
            return Usage("unknown option '" + arg + "'");
        const char* v = value();
        if (!v)
            return Usage("option '" + arg + "' needs a value");
        if (const std::optional<int> wrong = ApplyValue(arg, v, run))
            return wrong;
    }
    // Checked after the loop so that the two options may come in either order.
    if (run.options.rxBuffer > 0 && run.options.rxRate == 0)
        return Usage("--rx-buffer needs --rx-rate");
    // A printer port has no baud rate to pace by.
    if (run.parallel && run.options.baud != 0)
        return Usage("--baud is a serial line's; a parallel port has no baud rate");
    return std::nullopt;
}

int WriteUpdateImage(const Invocation& run) {
    // ApplyValue checks only a name given with --model; this lookup also covers the default name
    // in Options.
    const sim::ModelInfo* model = sim::FindModel(run.options.model);
    if (!model)
        return Usage(sim::UnknownModelText(run.options.model));
    // The last argument is the payload size in bytes; the image header and CRC, and the record
    // framing, come on top of it.
    std::vector<uint8_t> file = sim::MakeUpdateFile(*model, run.updateVersion, 4096);
    std::ofstream out(run.updateImagePath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    // A failed open leaves the stream in a failed state and write then does nothing, so this one
    // test covers an unopenable path too.
    if (!out)
        return Fail("cannot write '" + run.updateImagePath + "': " + std::strerror(errno));
    return 0;
}

int Serve(const Invocation& run) {
    // The signals are taken by sigtimedwait below, not by handlers.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Must come before the host starts: a new thread inherits the signal mask, and a serving
    // thread with these signals unblocked could take one and end the process by its default
    // action.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    std::unique_ptr<sim::CPtyHost> host;
    // A replay is built from the trace alone. run.options is not passed on, so the model, fault,
    // delay and baud settings have no effect on it.
    if (!run.replayPath.empty()) {
        std::vector<sim::TraceBurst> bursts;
        if (!sim::LoadTrace(run.replayPath, bursts, error))
            return Fail(error);
        // Told on standard error as it happens; the host thread is the only writer.
        host = sim::CPtyHost::Start(std::make_unique<sim::CReplayPeer>(
                                        std::move(bursts),
                                        [](const std::string& line) {
                                            std::fprintf(stderr, "vantor-sim: %s\n", line.c_str());
                                        }),
                                    error);
    } else {
        host = sim::CPtyHost::Start(run.options, error);
    }
    if (!host)
        return Fail(error);
    std::printf("%s\n", host->slavePath().c_str());
    // Standard output is buffered in full when it is a pipe, so without the flush a parent process
    // waiting for the path would not see it while the simulator serves.
    std::fflush(stdout);
    if (run.parallel)
        std::fprintf(stderr, "vantor-sim: serving LPT: vantor --port LPT1 --device %s\n",
                     host->slavePath().c_str());

    // 200,000,000 ns is 0.2 seconds, about the longest it takes to notice that serving ended by
    // itself.
    timespec tick{0, 200'000'000};
    while (host->running()) {
        // A positive result is the signal taken. A timeout gives -1, and the loop goes round to
        // test running() again.
        if (sigtimedwait(&signals, nullptr, &tick) > 0)
            break;
    }
    // Reached after a signal and also when serving ended by itself; stop() may be called in both
    // cases, and both exit with 0.
    host->stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Invocation run;
    if (const std::optional<int> ended = ParseArguments(argc, argv, run))
        return *ended;
    // Writing the update file wins over serving: with both options given, --replay is ignored and
    // no pseudo-terminal is opened.
    if (!run.updateImagePath.empty())
        return WriteUpdateImage(run);
    return Serve(run);
}
