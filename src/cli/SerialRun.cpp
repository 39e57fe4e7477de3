/*
 * Handles the serial-number side of a batch run: parsing its options, listing the journal,
 * settling numbers left by interrupted runs, and applying new settings. Parsing only fills an
 * options object and checks each value by itself; checks that need the device, the sockets or the
 * stored settings wait until the options are applied. That step works on a copy of the settings,
 * consults the station journal, and stores the copy only when everything has passed. Functions
 * return an exit status and put the reason in a string or on the error stream.
 */
#include "cli/SerialRun.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "catalogue/DeviceContext.h"
#include "common/ExitStatus.h"
#include "common/HexText.h"
#include "common/SettingsStore.h"
#include "serialisation/SerialNumberRun.h"
#include "serialisation/SerialisationCommands.h"
#include "serialisation/SerialisationDlg.h"
#include "serialisation/StationDatabase.h"

const char* const kSerialUsage =
    "  --serialise on|off\n"
    "                    serialisation on or off for this and later runs\n"
    "  --serial-next VALUE\n"
    "                    the next serial number (decimal digits for ascii-dec and\n"
    "                    bcd, hexadecimal for ascii-hex and hex); when the\n"
    "                    station journal holds it (or the stored next value) as\n"
    "                    used, the run goes on from the next free number and\n"
    "                    says so on standard error\n"
    "  --serial-storage ascii-dec|ascii-hex|bcd|hex\n"
    "                    how the number is stored in the device\n"
    "  --serial-bytes N  bytes the number takes: 1-8 (ascii-dec, ascii-hex) or 1-4\n"
    "  --serial-address ADDR[,ADDR...]\n"
    "                    hexadecimal device addresses of the digits, least\n"
    "                    significant first\n"
    "  --serial-placement same|unique|socket:N\n"
    "                    on a programmer with several sockets: every socket the\n"
    "                    same number, every socket its own, or only socket N\n"
    "  --serials [FROM:TO]\n"
    "                    print the serial-number journal (numbers FROM to TO, all\n"
    "                    when not given) as tab-separated lines: number, state,\n"
    "                    socket, device, programmer serial number, time, range,\n"
    "                    station; then, with a person (a terminal or --answer),\n"
    "                    ask for each run whose station is gone whether its\n"
    "                    numbers were used, as that station's start would; then\n"
    "                    exit without connecting\n"
    "  --serials-csv FILE\n"
    "                    write the same journal lines to FILE (-: standard output)\n"
    "                    as CSV, then exit without connecting\n"
    "The serialisation options are stored as the desktop program's settings are,\n"
    "and checked as its Serialisation dialog checks them. The journal is the\n"
    "station database $XDG_DATA_HOME/vantor/station.db.\n";

namespace {

// Base 0 lets the prefix choose the notation: "16" and "0x10" both give 16, while "010" is octal
// and gives 8. errno must be cleared first, as strtoull sets it on overflow but does not reset it.
// A leading minus is refused because strtoull would wrap the number round to a huge one.
bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && text[0] != '-';
}

// Digits are checked one by one because strtoul would also take blanks, a sign or a 0x prefix.
// With at most 8 digits the value fits 32 bits, so the cast loses nothing.
bool ParseHexAddress(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 8)
        return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

std::string StateName(CSerialEntry::State state) {
    return state == CSerialEntry::State::Committed ? "committed" : "reserved";
}

// The range name starts with the storage type, which says how a number reads.
std::string NumberText(const CSerialEntry& entry) {
    // The part before the first slash, or the whole text without one, names the storage type. An
    // unknown name falls back to decimal, so an entry is still listed.
    const auto storage = StorageFromName(entry.range.substr(0, entry.range.find('/')));
    return CSerialSettings::TextOf(storage.value_or(SerialStorage::AsciiDecimal), entry.number);
}

// The backslash is escaped too, so that a real tab and a typed backslash followed by t stay
// distinct. A field therefore cannot break a line or add a column.
std::string TabField(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// Quotes only when a comma, a quote or a line break demands it: the text a"b becomes "a""b".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The order is the listing's column order. It must match the CSV header in ListSerials and the
// --serials help text.
std::vector<std::string> Fields(const CSerialEntry& entry) {
    return {NumberText(entry), StateName(entry.state), std::to_string(entry.socket),
            entry.device,      entry.programmer,       entry.time,
            entry.range,       entry.station};
}

// The digits' addresses of --serial-address: hexadecimal, separated by commas.
bool ParseAddresses(const std::string& value, std::vector<uint32_t>& addresses,
                    std::string& problem) {
    size_t start = 0;
    for (;;) {
        // For "10,2F" the first pass takes "10" and moves start to 3; the second finds no comma
        // and takes the rest. An empty part, as after a trailing comma, is refused as an address.
        const size_t comma = value.find(',', start);
        uint32_t address = 0;
        if (!ParseHexAddress(value.substr(start, comma - start), address)) {
            problem =
                "--serial-address takes up to 8 hexadecimal addresses separated by "
                "commas, not '" +
                value + "'";
            return false;
        }
        addresses.push_back(address);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Addresses fill the digit positions by index when they are applied, so more than kDigits of
    // them must not get through.
    if (addresses.size() > CSerialSettings::kDigits) {
        problem = "--serial-address takes at most 8 addresses";
        return false;
    }
    return true;
}

}  // namespace

// Takes the option at argv[i] if it is one of the serial ones. -1 means it is not and changes
// nothing; 0 means it was taken; kExitUsage comes with a problem text. When a value is used, i is
// moved onto it, so the caller's loop goes on with the argument after it.
int ParseSerialOption(int argc, const char* const* argv, int& i, CSerialOptions& options,
                      std::string& problem) {
    const std::string arg = argv[i];
    if (arg == "--serials") {
        options.list = true;
        // The range is optional, so the next argument is taken only if it does not start with
        // "--". Anything else must be a range: "16:0x20" lists numbers 16 to 32, and a missing end
        // is refused.
        if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
            const std::string range = argv[++i];
            const size_t colon = range.find(':');
            if (colon == std::string::npos ||
                !ParseNumber(range.substr(0, colon), options.listFrom) ||
                !ParseNumber(range.substr(colon + 1), options.listTo) ||
                options.listFrom > options.listTo) {
                problem = "--serials takes FROM:TO with FROM not above TO, not '" + range + "'";
                return kExitUsage;
            }
        }
        return 0;
    }
    static const char* const kValued[] = {
        "--serialise",      "--serial-next",      "--serial-storage", "--serial-bytes",
        "--serial-address", "--serial-placement", "--serials-csv"};
    bool ours = false;
    for (const char* name : kValued)
        ours = ours || arg == name;
    if (!ours)
        return -1;
    if (i + 1 >= argc) {
        problem = "option '" + arg + "' needs a value";
        return kExitUsage;
    }
    const std::string value = argv[++i];
    if (arg == "--serialise") {
        if (value != "on" && value != "off") {
            problem = "--serialise takes on or off, not '" + value + "'";
            return kExitUsage;
        }
        options.serialise = value == "on";
    } else if (arg == "--serial-next") {
        options.next = value;
    } else if (arg == "--serial-storage") {
        options.storage = StorageFromName(value);
        if (!options.storage) {
            problem =
                "--serial-storage takes ascii-dec, ascii-hex, bcd or hex, not '" + value + "'";
            return kExitUsage;
        }
    } else if (arg == "--serial-bytes") {
        uint64_t bytes = 0;
        // Only the widest limit is checked here. The storage type may be given later on the
        // command line or come from the stored settings, so its tighter limit is tested in
        // ApplySerialOptions.
        if (!ParseNumber(value, bytes) || bytes < 1 || bytes > 8) {
            problem = "--serial-bytes takes 1 to 8, not '" + value + "'";
            return kExitUsage;
        }
        options.bytes = static_cast<unsigned>(bytes);
    } else if (arg == "--serial-address") {
        // Parsed into a local list, because ParseAddresses may have added some addresses before it
        // meets a bad one.
        std::vector<uint32_t> addresses;
        if (!ParseAddresses(value, addresses, problem))
            return kExitUsage;
        options.addresses = addresses;
    } else if (arg == "--serial-placement") {
        uint64_t socket = 0;
        if (value == "same") {
            options.placement = SerialPlacement::Same;
        } else if (value == "unique") {
            options.placement = SerialPlacement::Unique;
        } else if (value.rfind("socket:", 0) == 0 && ParseNumber(value.substr(7), socket) &&
                   socket >= 1 && socket <= 8) {
            // The number after "socket:" starts at character 7. It may be 1 to 8 here; whether
            // this programmer has that socket is checked when the options are applied.
            options.placement = SerialPlacement::OneSocket;
            options.socket = static_cast<int>(socket);
        } else {
            problem = "--serial-placement takes same, unique or socket:N, not '" + value + "'";
            return kExitUsage;
        }
    } else {
        if (value.empty()) {
            problem = "--serials-csv needs a file";
            return kExitUsage;
        }
        // "-": standard output, which the listing's own fopen reaches by name.
        options.csvPath = value == "-" ? "/dev/stdout" : value;
    }
    return 0;
}

// Reads the entries once and prints them as tab-separated lines, as CSV, or both, depending on the
// options. A station name in the options narrows the two outputs alike, as the other stations'
// entries are erased first.
int ListSerials(const CSerialOptions& options, CStationDatabase& journal, std::FILE* out,
                std::FILE* err) {
    auto entries = journal.List(options.listFrom, options.listTo);
    if (!entries) {
        std::fprintf(err, "vantor-batch: %s\n", journal.Error().c_str());
        return kExitFailure;
    }
    std::erase_if(*entries, [&options](const CSerialEntry& entry) {
        return !options.station.empty() && entry.station != options.station;
    });
    if (options.list) {
        for (const CSerialEntry& entry : *entries) {
            std::string line;
            for (const std::string& field : Fields(entry))
                line += (line.empty() ? "" : "\t") + TabField(field);
            std::fprintf(out, "%s\n", line.c_str());
        }
        std::fflush(out);
    }
    if (!options.csvPath.empty()) {
        std::FILE* csv = std::fopen(options.csvPath.c_str(), "w");
        if (!csv) {
            std::fprintf(err, "vantor-batch: cannot write %s: %s\n", options.csvPath.c_str(),
                         std::strerror(errno));
            return kExitFailure;
        }
        std::fputs("number,state,socket,device,programmer,time,range,station\n", csv);
        for (const CSerialEntry& entry : *entries) {
            std::string line;
            for (const std::string& field : Fields(entry))
                line += (line.empty() ? "" : ",") + CsvField(field);
            std::fprintf(csv, "%s\n", line.c_str());
        }
        // The error flag is read before fclose, since the stream may not be used afterwards.
        // Closing can fail as well, when the last buffered data is written, so both results count.
        const bool failed = std::ferror(csv) != 0;
        if (std::fclose(csv) != 0 || failed) {
            std::fprintf(err, "vantor-batch: cannot write %s: %s\n", options.csvPath.c_str(),
                         std::strerror(errno));
            return kExitFailure;
        }
    }
    return kExitSuccess;
}

// Asks station by station whether the numbers of interrupted runs were used, and reports each
// outcome on err. Numbers reserved by other runs are only mentioned. The status is
// kExitSerialsPending when at least one question stays open, and kExitFailure when the journal
// fails.
int DecideGoneSerials(const CSerialOptions& options, CStationDatabase& journal, CUserInterface& ui,
                      std::FILE* err) {
    // Each query runs only if the one before succeeded. A failure at any point leaves listed
    // empty, so one test covers all three and the journal's error is still that of the failing
    // query.
    const auto own = journal.Interrupted();
    const auto others = own ? journal.InterruptedElsewhere() : std::nullopt;
    const auto listed = others ? journal.List(0, UINT64_MAX) : std::nullopt;
    if (!listed) {
        std::fprintf(err, "vantor-batch: %s\n", journal.Error().c_str());
        return kExitFailure;
    }
    // One question a station, this station's first.
    std::map<std::string, std::vector<CSerialEntry>> stations;
    std::set<int64_t> gone;
    // Entries are grouped by station for the questions, and their run numbers are remembered. The
    // set later separates interrupted runs from live ones, as both are in the reserved state in
    // the journal.
    for (const auto* entries : {&*own, &*others})
        for (const CSerialEntry& entry : *entries) {
            if (options.station.empty() || entry.station == options.station) {
                stations[entry.station].push_back(entry);
                gone.insert(entry.run);
            }
        }
    std::vector<std::vector<CSerialEntry>> asked;
    // This station's group is taken out of the map first so that the loop below does not ask it
    // twice. The contains test is needed because a station filter may have left the group out, and
    // extract would then give an empty handle without a value.
    if (!own->empty() && stations.contains(own->front().station))
        asked.push_back(std::move(stations.extract(own->front().station).mapped()));
    for (auto& [station, entries] : stations)
        asked.push_back(std::move(entries));
    // A run still in progress is its station's own: told, never offered.
    for (const CSerialEntry& entry : *listed)
        if (entry.state == CSerialEntry::State::Reserved && !gone.contains(entry.run) &&
            (options.station.empty() || entry.station == options.station))
            std::fprintf(err,
                         "vantor-batch: serial number %s of station %s is reserved by a run in "
                         "progress: only that station decides it\n",
                         NumberText(entry).c_str(), entry.station.c_str());
    int status = kExitSuccess;
    for (const std::vector<CSerialEntry>& entries : asked) {
        const GoneDecision decision = DecideGoneRuns(ui, journal, entries, true);
        if (decision == GoneDecision::Failed) {
            std::fprintf(err, "vantor-batch: %s\n", journal.Error().c_str());
            return kExitFailure;
        }
        // An open question does not end the loop: the remaining stations are still asked, and the
        // pending status is kept even if they are all decided.
        if (decision == GoneDecision::Undecided) {
            std::fprintf(err,
                         "vantor-batch: serial numbers of an interrupted run await a decision: "
                         "%s\n",
                         DescribeInterrupted(entries).c_str());
            status = kExitSerialsPending;
        } else {
            std::fprintf(err, "vantor-batch: decided: serial numbers %s\n",
                         DescribeInterrupted(entries).c_str());
        }
    }
    return status;
}

namespace {

// The journal's word on the run: an interrupted run decided first, then a next
// value the journal holds already moved on to the next free number (changed then).
int TakeJournalNumbers(CSerialSettings& candidate, CSerialisationState& state, CUserInterface& ui,
                       bool person, bool& changed, std::FILE* err) {
    CStationDatabase* journal = state.Journal();
    if (!journal) {
        std::fprintf(err, "vantor-batch: serialisation refused: %s\n",
                     state.JournalError().c_str());
        return kExitFailure;
    }
    // Another station's interrupted run is told, never reused; this station's
    // own is decided here.
    const auto interrupted = journal->Interrupted();
    if (!interrupted || !ReportInterruptedElsewhere(ui, *journal)) {
        std::fprintf(err, "vantor-batch: %s\n", journal->Error().c_str());
        return kExitFailure;
    }
    // The list was fetched before the question is put, so the message can still describe the
    // undecided numbers. Without a decision the run stops: going on could give a number to two
    // devices.
    if (!interrupted->empty() && !ResolveInterruptedSerials(ui, *journal, person)) {
        std::fprintf(err,
                     "vantor-batch: serial numbers of an interrupted run await a decision: "
                     "%s; run vantor-batch on a terminal or the desktop program to decide "
                     "whether they were used\n",
                     DescribeInterrupted(*interrupted).c_str());
        return kExitSerialsPending;
    }
    // One rule for a next value, given or stored, that the journal holds
    // (another station took it, or a decided interrupted run used it): the
    // run goes on from the next free number and says so.
    std::string error;
    const auto moved = PassUsedNumbers(candidate, *journal, error);
    if (!moved) {
        std::fprintf(err, "vantor-batch: serialisation refused: %s\n", error.c_str());
        return kExitFailure;
    }
    // A text here means the next value was moved. It is told to the user and marked as a change,
    // so that it is stored even when no serial option was given.
    if (!moved->empty()) {
        std::fprintf(err, "vantor-batch: %s\n", moved->c_str());
        changed = true;
    }
    return kExitSuccess;
}

}  // namespace

// Applies the options to a copy of the settings in a fixed order: storage and size, addresses,
// placement, next value, a check of the whole set, the journal, then storing. Wrong values give
// kExitUsage before the journal is consulted; other failures pass on their own status. person is
// handed to the question about an interrupted run, and socketCount bounds the socket choice.
int ApplySerialOptions(const CSerialOptions& options, CSerialisationState& state,
                       CDeviceContext& context, CSettingsStore& store, CUserInterface& ui,
                       bool person, int socketCount, std::FILE* err) {
    // Reasons may contain line breaks; they become blanks so that each refusal is one line on the
    // error stream.
    auto refuse = [err](const std::string& reason) {
        std::string line = reason;
        for (char& c : line)
            if (c == '\n')
                c = ' ';
        std::fprintf(err, "vantor-batch: %s\n", line.c_str());
        return kExitUsage;
    };
    // state.settings stays as it was until every check has passed, so a refusal leaves no
    // half-applied set behind.
    CSerialSettings candidate = state.settings;
    if (options.storage)
        candidate.storage = *options.storage;
    if (options.bytes)
        candidate.bytesUsed = *options.bytes;
    // Tested after both options, on the combined result, so their order on the command line does
    // not matter. Changing only the storage type can fail here too: 8 stored bytes suit ascii-dec,
    // but bcd takes 1 to 4 by the help text.
    if (candidate.bytesUsed > CSerialSettings::MaxBytes(candidate.storage))
        return refuse("serial numbers of type " + std::string(StorageName(candidate.storage)) +
                      " take at most " +
                      std::to_string(CSerialSettings::MaxBytes(candidate.storage)) + " bytes");
    if (options.addresses) {
        const uint32_t last = LastByteAddress(context.currentDevice);
        for (size_t k = 0; k < options.addresses->size(); ++k) {
            // Index 0 is the least significant digit. Without a selected device there is no range
            // to check against, so an address is refused. Positions beyond the given list keep
            // their stored addresses.
            const uint32_t address = (*options.addresses)[k];
            if (!context.currentDevice || address > last)
                return refuse("serial digit " + std::to_string(k) +
                              " address not in device range (last address " + std::to_string(last) +
                              ")");
            candidate.digitAddress[k] = address;
        }
    }
    if (options.placement) {
        // A socket number above the programmer's count is refused; on a programmer with one socket
        // only socket:1 passes. The stored socket number changes only with this placement, so same
        // and unique leave it alone.
        if (*options.placement == SerialPlacement::OneSocket && options.socket > socketCount)
            return refuse("socket " + std::to_string(options.socket) +
                          " is not a socket of this programmer (1 to " +
                          std::to_string(socketCount) + ")");
        candidate.placement = *options.placement;
        if (*options.placement == SerialPlacement::OneSocket)
            candidate.socketNumber = options.socket;
    }
    // An explicit on or off wins; otherwise the state already in the context holds.
    const bool enabled = options.serialise.value_or(context.serialisationEnabled != 0);
    // Set after storage and size because those decide how the text reads: the same digits are
    // decimal for bcd and hexadecimal for hex.
    if (options.next) {
        if (const std::string problem = SetNextValue(candidate, *options.next, nullptr);
            !problem.empty())
            return refuse("serial number '" + *options.next + "' refused: " + problem);
    }
    // The whole set, as the dialog checks it when OK is pressed: a set that
    // cannot serialise is refused before anything is sent.
    if (enabled && options.ChangesSettings()) {
        if (const std::string problem =
                SerialSetupProblem(candidate, context.currentDevice, socketCount);
            !problem.empty())
            return refuse("serialisation refused: " + problem);
    }
    bool changed = options.ChangesSettings();
    // A given next value is checked against the journal even with serialisation off, since it is
    // stored for later runs. With neither, the journal is not needed and cannot stop the run.
    if (enabled || options.next) {
        if (const int status = TakeJournalNumbers(candidate, state, ui, person, changed, err);
            status != kExitSuccess)
            return status;
    }
    // The settings and the on/off flag are taken over in memory and then stored together. If
    // storing fails, the run is reported as failed, although the values in memory have already
    // changed.
    if (changed) {
        state.settings = candidate;
        context.serialisationEnabled = enabled ? 1 : 0;
        std::string error;
        if (!state.Persist(store, context.serialisationEnabled, error)) {
            std::fprintf(err, "vantor-batch: the serialisation settings could not be stored: %s\n",
                         error.c_str());
            return kExitFailure;
        }
    }
    return kExitSuccess;
}
