// vantor-sim: a programmer simulator on a pseudo-terminal. Prints the device
// path on its first line, then serves until it is killed.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/Models.h"
#include "sim/PtyHost.h"
#include "sim/UpdateImage.h"

namespace {

const char kUsage[] =
    "usage: vantor-sim [options]\n"
    "  --model NAME           programmer model (default VESPERA); --list-models shows them\n"
    "  --ram SIZE             programmer RAM, e.g. 512K, 2M, 0x8000 (default 1M)\n"
    "  --profiles FILE        device data file with device profiles\n"
    "                         (default: the model's file in the data directory)\n"
    "  --data-dir DIR         where the models' device data files are\n"
    "  --serial DIGITS        identity answered to R@ (default derived from the model)\n"
    "  --occupied MASK        hex mask of the sockets holding a device (default all)\n"
    "  --delay CMD=MS         answer CMD (P0, L, V, E, I, U...) after MS ms; repeatable\n"
    "  --baud N               pace output at N baud, 10 bits per byte\n"
    "  --rx-buffer N          download receive buffer of N bytes...\n"
    "  --rx-rate BYTES_PER_S  ...drained at this rate; overflow is a download error\n"
    "  --download-silence MS  silence that ends a download (default 1000)\n"
    "  --fault FAULT           misbehave on demand; repeatable:\n"
    "                           silence:CMD:N     stop CMD's reply after N bytes\n"
    "                           hangup:N          drop the line N bytes into a transfer\n"
    "                           garbage:CMD[:N]   N stray bytes before CMD's reply\n"
    "                           overlong:CMD[:N]  N bytes (default 9000) before the reply\n"
    "                           status:CMD:XX     refuse CMD with status XX (hex)\n"
    "                           socket-fail:K     socket K fails device operations\n"
    "                           not-empty[:K]     socket K (default all) is not blank\n"
    "                           trickle:MS        one byte every MS ms\n"
    "                           no-answer:CMD,..  stay silent to these commands\n"
    "                           stall:N           stop reading the line N bytes into\n"
    "                                             a download, as a busy programmer\n"
    "                                             holding CTS off would\n"
    "  --log FILE             append every command received, one per line\n"
    "  --write-update-image FILE [--update-version V]\n"
    "                         write a firmware update file for the model and exit\n";

bool NumberArgument(const char* text, int base, uint32_t& value) {
    char* end = nullptr;
    errno = 0;
    unsigned long number = std::strtoul(text, &end, base);
    if (*text == '\0' || *end != '\0' || errno != 0 || number > 0xFFFFFFFFul)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "vantor-sim: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sim::Options options;
    std::string updateImagePath;
    std::string updateVersion = "9.99";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--list-models") {
            for (const sim::ModelInfo& model : sim::Models()) {
                std::printf("%-8s %s, %d socket%s, %s\n", model.name,
                            sim::VersionText(model, model.version).c_str(), model.sockets,
                            model.sockets == 1 ? "" : "s", model.dataFile);
            }
            return 0;
        }
        const char* v = value();
        if (!v)
            return Fail("option " + arg + " needs a value\n" + kUsage);
        uint32_t number = 0;
        std::string error;
        if (arg == "--model") {
            options.model = v;
        } else if (arg == "--ram") {
            if (!sim::ParseSize(v, options.ramSize))
                return Fail(std::string("bad RAM size '") + v + "'");
        } else if (arg == "--profiles") {
            options.profilesPath = v;
        } else if (arg == "--data-dir") {
            options.dataDir = v;
        } else if (arg == "--serial") {
            options.serial = v;
        } else if (arg == "--occupied") {
            if (!NumberArgument(v, 16, number) || number > 0xFF)
                return Fail(std::string("bad socket mask '") + v + "'");
            options.occupied = static_cast<int>(number);
        } else if (arg == "--delay") {
            std::string text = v;
            size_t eq = text.find('=');
            if (eq == std::string::npos || eq == 0 ||
                !NumberArgument(text.c_str() + eq + 1, 10, number)) {
                return Fail("bad delay '" + text + "' (expected CMD=MS)");
            }
            options.delays[text.substr(0, eq)] = number;
        } else if (arg == "--baud") {
            if (!NumberArgument(v, 10, options.baud) || options.baud == 0)
                return Fail(std::string("bad baud rate '") + v + "'");
        } else if (arg == "--rx-buffer") {
            if (!NumberArgument(v, 10, options.rxBuffer))
                return Fail(std::string("bad buffer size '") + v + "'");
        } else if (arg == "--rx-rate") {
            if (!NumberArgument(v, 10, options.rxRate))
                return Fail(std::string("bad rate '") + v + "'");
        } else if (arg == "--download-silence") {
            if (!NumberArgument(v, 10, options.downloadSilenceMs))
                return Fail(std::string("bad time '") + v + "'");
        } else if (arg == "--fault") {
            if (!sim::ParseFault(v, options.faults, error))
                return Fail(error);
        } else if (arg == "--log") {
            options.logPath = v;
        } else if (arg == "--write-update-image") {
            updateImagePath = v;
        } else if (arg == "--update-version") {
            updateVersion = v;
        } else {
            return Fail("unknown option " + arg + "\n" + kUsage);
        }
    }
    if (options.rxBuffer > 0 && options.rxRate == 0)
        return Fail("--rx-buffer needs --rx-rate");

    if (!updateImagePath.empty()) {
        const sim::ModelInfo* model = sim::FindModel(options.model);
        if (!model)
            return Fail("unknown programmer model '" + options.model + "'");
        std::vector<uint8_t> file = sim::MakeUpdateFile(*model, updateVersion, 4096);
        std::ofstream out(updateImagePath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        if (!out)
            return Fail("cannot write '" + updateImagePath + "': " + std::strerror(errno));
        return 0;
    }

    // The signals are taken by sigtimedwait below, not by handlers.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    std::unique_ptr<sim::CPtyHost> host = sim::CPtyHost::Start(options, error);
    if (!host)
        return Fail(error);
    std::printf("%s\n", host->slavePath().c_str());
    std::fflush(stdout);

    timespec tick{0, 200'000'000};
    while (host->running()) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0)
            break;
    }
    host->stop();
    return 0;
}
