#include "app/RunOptions.h"

#include <strings.h>

#include <cstdio>

#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/Profile.h"
#include "common/ExitStatus.h"
#include "resources/MessageIds.h"
#include "resources/StringTable.h"

namespace {

// Where the help texts start; a longer option and value push theirs to the next line.
constexpr size_t kHelpColumn = 20;

}  // namespace

const char* const kExitStatusHelp =
    "  0    success\n"
    "  1    any other failure (the settings or standard output could not be\n"
    "       written, the programmer refused the device, ...)\n"
    "  2    no programmer answers, the port cannot be used, or the line was lost\n"
    "       (also during an operation or a transfer, or when --timeout passed)\n"
    "  3    the programmer model is not supported, or no usable data file\n"
    "  4    a device operation failed (program, verify, empty, vector, fuse, ID...;\n"
    "       the failing sockets are in the last line on standard error), or\n"
    "       --expect-checksum did not match\n"
    "  5    aborted by the operator or the programmer: an operation abandoned, a\n"
    "       transfer cancelled\n"
    "  6    the batch file is unreadable or holds lines that could not be run\n"
    "  7    the programmer update failed; the last line on standard error says why\n"
    "  8    serial numbers of an interrupted run (reserved in the station journal,\n"
    "       never committed) wait for a decision, and no person is there to take it\n"
    "  64   wrong usage, or a transfer format that cannot be told or that the\n"
    "       device does not take\n"
    "  129  ended by SIGHUP\n"
    "  130  ended by SIGINT (Ctrl-C)\n"
    "  141  ended because standard output was closed (a pipe whose reader left)\n"
    "  143  ended by SIGTERM\n"
    "When several apply, the one that ended the run wins; a run that went to its\n"
    "end reports the worst of 4 and 6, in that order.\n";

void COptionTable::Add(COption option) {
    m_options.push_back(std::move(option));
}

void COptionTable::AddGroup(COptionGroup group) {
    m_groups.push_back(std::move(group));
}

const COption* COptionTable::Find(const std::string& name) const {
    for (const COption& option : m_options) {
        if (option.name == name || (!option.shortName.empty() && option.shortName == name))
            return &option;
    }
    return nullptr;
}

std::string COptionTable::Parse(int argc, const char* const* argv,
                                std::vector<std::string>& operands) const {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty() || arg[0] != '-' || arg == "-") {
            operands.push_back(arg);
            continue;
        }
        const COption* option = Find(arg);
        if (!option) {
            int taken = 0;
            std::string problem;
            for (const COptionGroup& group : m_groups) {
                taken = group.parse(argc, argv, i, problem);
                if (taken != 0)
                    break;
            }
            if (taken < 0)
                return problem;
            if (taken == 0)
                return "unknown option '" + EscapedField(arg) + "'";
            continue;
        }
        std::string value;
        if (!option->valueName.empty()) {
            const bool present = i + 1 < argc && !(option->valueOptional && argv[i + 1][0] == '-');
            if (present)
                value = argv[++i];
            else if (!option->valueOptional)
                return "option '" + arg + "' needs " + option->valueName;
        }
        if (std::string problem = option->take(value); !problem.empty())
            return problem;
    }
    return "";
}

std::string COptionTable::Help() const {
    std::string text;
    for (const COption& option : m_options) {
        std::string head = "  " + option.name;
        if (!option.shortName.empty())
            head = "  " + option.shortName + ", " + option.name;
        if (!option.valueName.empty())
            head += option.valueOptional ? " [" + option.valueName + "]" : " " + option.valueName;
        const std::string indent(kHelpColumn, ' ');
        // Two blanks at least between an option and its text: one alone would read
        // as part of the option.
        if (head.size() + 2 > kHelpColumn)
            text += head + "\n" + indent;
        else
            text += head + std::string(kHelpColumn - head.size(), ' ');
        for (const char c : option.help) {
            text += c;
            if (c == '\n')
                text += indent;
        }
        text += '\n';
    }
    for (const COptionGroup& group : m_groups)
        text += "\n" + group.title + ":\n" + group.help;
    return text;
}

void AddPortOptions(COptionTable& table, CRunPort& port) {
    table.Add({"--port", "NAME", "use the logical port NAME: COM1-COM4 or LPT1-LPT3",
               [&port](const std::string& value) -> std::string {
                   for (int index = 0; index < kPortCount; ++index) {
                       if (strcasecmp(PortName(index).c_str(), value.c_str()) == 0) {
                           port.portIndex = index;
                           return "";
                       }
                   }
                   return "no port named '" + EscapedField(value) + "' (COM1-COM4, LPT1-LPT3)";
               }});
    table.Add({"--device", "PATH",
               "the port opens PATH for this run (e.g. /dev/ttyUSB0;\n"
               "for LPT1-LPT3 the printer device, e.g. /dev/lp0)",
               [&port](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--device needs a path";
                   port.device = value;
                   return "";
               }});
    table.Add({"--parport-device", "PATH",
               "an LPT port drives its registers through the parport\n"
               "device PATH for this run when its printer device gets no\n"
               "answer (default: the parport at 0x378, 0x278 or 0x3BC\n"
               "whose programmer answers)",
               [&port](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--parport-device needs a path";
                   port.parportDevice = value;
                   return "";
               }});
    table.Add({"--simulate", "MODEL",
               "bind the port to a simulated programmer of MODEL\n"
               "(e.g. NIMBO, M500, KV20A) served on a pseudo-terminal",
               [&port](const std::string& value) -> std::string {
                   // An empty model would quietly drive whatever is on the real port.
                   if (value.empty())
                       return "--simulate needs a model";
                   port.simulate = value;
                   return "";
               }});
}

void AddDataDirectoryOption(COptionTable& table, CRunPort& port) {
    table.Add({"--data-dir", "DIR",
               "read the device data files from DIR for this run only\n"
               "(with --simulate and no stored directory: the demo files)",
               [&port](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--data-dir needs a directory";
                   port.dataDirectory = value;
                   return "";
               }});
}

std::string CheckRunPort(const CRunPort& port) {
    if (!port.device.empty() && !port.simulate.empty())
        return "--device and --simulate both name the port's device; give one";
    if (!port.parportDevice.empty() && !port.simulate.empty())
        return "--parport-device and --simulate both name the port's device; give one";
    return "";
}

void BindRunPort(CApplication& app, const CRunPort& port, const std::string& simulatorPath) {
    // Neither the directory nor the device is stored: the desktop program keeps
    // its own.
    app.UseRunDataDirectory(port.dataDirectory, !port.simulate.empty());
    if (port.portIndex)
        app.settings.portIndex = *port.portIndex;
    const int opened = OpenedPort(app.settings.portIndex);
    if (!simulatorPath.empty())
        app.MainFrame().BindDevice(opened, simulatorPath);
    else if (!port.device.empty())
        app.MainFrame().BindDevice(opened, port.device);
    if (!port.parportDevice.empty() && simulatorPath.empty())
        app.MainFrame().BindParportDevice(opened, port.parportDevice);
}

int ExitStatusOf(StartupOutcome outcome) {
    switch (outcome) {
        case StartupOutcome::Ready:
            return kExitSuccess;
        case StartupOutcome::NoProgrammer:
            return kExitNoProgrammer;
        case StartupOutcome::NotSupported:
        case StartupOutcome::NoDataFile:
            return kExitNotSupported;
        case StartupOutcome::Interrupted:
            return kExitInterrupted;
        case StartupOutcome::NotStarted:
        case StartupOutcome::TitleMissing:
            break;
    }
    return kExitFailure;
}

std::string EscapedField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

void AddRecordOptions(COptionTable& table, CRunRecord& record) {
    table.Add({"--profile", "NAME",
               "keep all settings in \"Vantor 95-NAME.ini\" instead of the\n"
               "shared file, one profile per programmer of a station\n"
               "(NAME: letters, digits, . _ -)",
               [&record](const std::string& value) -> std::string {
                   // The name becomes part of a file name: nothing in it may
                   // lead out of the settings directory.
                   if (!IsValidProfileName(value))
                       return "profile '" + EscapedField(value) +
                              "': a profile name is 1-64 letters, digits, '.', '_' or '-', not "
                              "starting with '.' or '-'";
                   record.profile = value;
                   return "";
               }});
    table.Add({"--trace", "FILE",
               "write every byte sent to and received from the programmer\n"
               "to FILE, one line per burst with its time in microseconds",
               [&record](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--trace needs a file";
                   record.tracePath = value;
                   return "";
               }});
    table.Add({"--station-db", "URL",
               "keep the serial-number journal and the run log in the\n"
               "PostgreSQL database URL names (postgresql://user@host/db\n"
               "or key=value ...; a password goes in ~/.pgpass, never\n"
               "here) or in the SQLite file URL; default: the setting\n"
               "[Station] Database, else the station's own file",
               [&record](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--station-db needs a connection string or a file";
                   record.stationDatabase = value;
                   return "";
               }});
    table.Add({"--version", "", "show the program's version and exit",
               [&record](const std::string&) -> std::string {
                   record.version = true;
                   return "";
               }});
}

std::string VersionText(const char* program) {
    return std::string(program) + " (Vantor 95 for Linux) " + LoadString(kVersionString) + "\n";
}
