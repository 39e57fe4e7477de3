#include "cli/BatchOptions.h"

#include <strings.h>

#include <cctype>

#include "cli/TerminalUserInterface.h"
#include "common/UserInterface.h"
#include "sim/Models.h"

namespace {

std::string LowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> SimulatedModels() {
    std::vector<std::string> names;
    for (const sim::ModelInfo& model : sim::Models())
        names.push_back(model.name);
    return names;
}

// The run-log listings, which exit without connecting.
void AddLogListingOptions(COptionTable& table, BatchOptions& options) {
    table.Add({"--log-since", "TIME",
               "print the run-log rows from TIME on (an ISO 8601 date or\n"
               "date-time in UTC: 2026-12-18 or 2026-12-18T10:15:00),\n"
               "tab-separated with the column names first, escaped as\n"
               "--list-devices escapes, and exit without connecting",
               [&options](const std::string& value) -> std::string {
                   options.logListing.since = value;
                   return "";
               }});
    table.Add({"--log-csv", "FILE",
               "write the run-log rows to FILE (-: standard output) as CSV\n"
               "instead (with --log-since the same range, else all of\n"
               "them) and exit without connecting",
               [&options](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--log-csv needs a file";
                   options.logListing.csvPath = value;
                   return "";
               }});
    table.Add({"--yield-since", "TIME",
               "print the devices passed and failed, and the first-pass\n"
               "yield, per station and device from TIME on (as\n"
               "--log-since), tab-separated, and exit without connecting",
               [&options](const std::string& value) -> std::string {
                   options.yield.since = value;
                   return "";
               }});
    table.Add({"--yield-csv", "FILE",
               "write that yield report to FILE as CSV instead (with\n"
               "--yield-since the same range, else the whole log)",
               [&options](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--yield-csv needs a file";
                   options.yield.csvPath = value;
                   return "";
               }});
    table.Add({"--station", "NAME",
               "only the rows and numbers of station NAME (host/profile,\n"
               "or the host name alone) in --log-since, --log-csv,\n"
               "--serials, --serials-csv and the yield report",
               [&options](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--station needs a name";
                   options.logListing.station = options.serial.station = options.yield.station =
                       value;
                   return "";
               }});
}

// The options that ask for steps of the run, each group with its own help.
void AddStepGroups(COptionTable& table, BatchOptions& options) {
    table.AddGroup({"File transfers", TransferUsage(),
                    [&options](int argc, const char* const* argv, int& i, std::string& problem) {
                        CTransferStep step;
                        bool ready = false;
                        const int taken = ParseTransferOption(argc, argv, i, options.transferState,
                                                              step, ready, problem);
                        if (taken == 1 && ready) {
                            options.order.push_back({true, options.transfers.size()});
                            options.transfers.push_back(step);
                        }
                        return taken;
                    }});
    table.AddGroup({"Device operations", kDeviceOperationsUsage,
                    [&options](int argc, const char* const* argv, int& i, std::string& problem) {
                        const size_t steps = options.operations.steps.size();
                        const int taken =
                            ParseDeviceOperationOption(argc, argv, i, options.operations, problem);
                        if (taken == 1 && options.operations.steps.size() > steps)
                            options.order.push_back({false, steps});
                        return taken;
                    }});
    table.AddGroup({"Serial numbers", kSerialUsage,
                    [&options](int argc, const char* const* argv, int& i, std::string& problem) {
                        const int taken = ParseSerialOption(argc, argv, i, options.serial, problem);
                        return taken < 0 ? 0 : taken == 0 ? 1 : -1;
                    }});
}

}  // namespace

COptionTable OptionTable(BatchOptions& options) {
    COptionTable table;
    AddPortOptions(table, options.port, SimulatedModels());
    COption answer("--answer", "BUTTON",
                   "answer every message box with BUTTON where it offers it:\n"
                   "ok, cancel, abort, retry, ignore, yes or no (in any case)",
                   [&options](const std::string& value) -> std::string {
                       const int button = CTerminalUserInterface::ParseButton(value);
                       if (button == 0)
                           return "no button named '" + EscapedField(value) + "'";
                       options.answer = button;
                       return "";
                   });
    for (int button = IDOK; button <= IDNO; ++button)
        answer.choices.push_back(LowerCase(CTerminalUserInterface::ButtonName(button)));
    table.Add(std::move(answer));
    AddDataDirectoryOption(table, options.port);
    table.Add({"--select", "DEVICE",
               "after start-up select DEVICE on the programmer: its code,\n"
               "its name or MANUFACTURER/NAME (ignoring case); one that\n"
               "fits several devices lists them and is wrong usage",
               [&options](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--select needs a device";
                   options.select = value;
                   return "";
               }});
    table.Add({"--list-devices", "TEXT",
               "after start-up print every device whose name contains\n"
               "TEXT, in any case: manufacturer, name and code,\n"
               "tab-separated, with \\n \\t \\r \\\\ and \\xHH for every\n"
               "other byte outside printable ASCII; standard output then\n"
               "holds only this",
               [&options](const std::string& value) -> std::string {
                   options.listDevices = value;
                   return "";
               },
               true});
    AddRecordOptions(table, options.record);
    AddRunLogOptions(table, options.runLog);
    AddLogListingOptions(table, options);
    table.Add({"--update", "DIR",
               "after start-up update the programmer's firmware, and then\n"
               "its device data file, from the distribution files in DIR\n"
               "(FLASHnnn.TBN or the zip FLASHnnn.EXE, the data file plain,\n"
               "LZ-compressed or in DATnnn.EXE; names in any case); the\n"
               "progress goes to standard error",
               [&options](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--update needs a directory";
                   options.updateDirectory = value;
                   return "";
               }});
    table.Add({"--dump", "START:END", kDumpHelp, [&options](const std::string& value) {
                   return ParseDumpRange(value, options.dump);
               }});
    AddStepGroups(table, options);
    COption events("--events", "FORMAT",
                   "the run's events on standard output as FORMAT: text (the\n"
                   "response-window lines, the default) or json (one JSON object\n"
                   "a line: line, box, command, progress, serial and run events)",
                   [&options](const std::string& value) -> std::string {
                       const bool json = strcasecmp(value.c_str(), "json") == 0;
                       if (!json && strcasecmp(value.c_str(), "text") != 0)
                           return "--events takes json or text, not '" + EscapedField(value) + "'";
                       options.jsonEvents = json;
                       return "";
                   });
    events.choices = {"text", "json"};
    table.Add(std::move(events));
    table.Add({"--check", "FILE",
               "read the batch file FILE (-: standard input) without a\n"
               "programmer and name every line that could not run as\n"
               "FILE:LINE: message; status 0 when none, 6 otherwise; no\n"
               "port is opened",
               [&options](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--check needs a batch file";
                   options.checkPath = value;
                   return "";
               }});
    table.Add({"--verbose", "",
               "show the whole exchange on standard error: every message\n"
               "box, its answer and every dialog that needed a person",
               [&options](const std::string&) -> std::string {
                   options.verbose = true;
                   return "";
               },
               false, "-v"});
    AddCompletionOption(table, options.completionShell);
    table.Add({"--help", "", "show this text and exit",
               [&options](const std::string&) -> std::string {
                   options.help = true;
                   return "";
               },
               false, "-h"});
    return table;
}
