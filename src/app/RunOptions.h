#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CApplication;
enum class StartupOutcome;

// One command-line option: its name, what its value is called in the help (empty
// for a switch), the help text (lines after the first start with "\n"), and what
// taking it does. take returns an empty text, or the problem with the value.
struct COption {
    using Take = std::function<std::string(const std::string& value)>;
    COption(std::string optionName, std::string optionValueName, std::string optionHelp,
            Take optionTake, bool optional = false, std::string optionShortName = "")
        : name(std::move(optionName)),
          valueName(std::move(optionValueName)),
          help(std::move(optionHelp)),
          take(std::move(optionTake)),
          valueOptional(optional),
          shortName(std::move(optionShortName)) {}

    std::string name;
    std::string valueName;
    std::string help;
    Take take;
    // The value may be left out (a following option or the end is not taken for it).
    bool valueOptional = false;
    // Another spelling ("-h", "-v").
    std::string shortName;
    // The values it takes, when they are a few words (for the shells' completion).
    std::vector<std::string> choices;
};

// Options a subsystem reads itself, argv-style (several values, options that
// collect steps in order), with their --help lines as it writes them.
struct COptionGroup {
    // 1: argv[i] was one of its options (i left at its last argument); 0: not one
    // of them; -1: wrong usage, the reason in problem.
    using Parse =
        std::function<int(int argc, const char* const* argv, int& i, std::string& problem)>;
    std::string title;  // the heading of its lines in --help
    std::string help;
    Parse parse;
};

// One option as a shell completes it: the word, what its value is called (empty
// for a switch), and the first line of its help.
struct COptionWord {
    std::string name;
    std::string valueName;
    std::string help;
    std::vector<std::string> choices;  // the values it takes, when they are a list
    bool optional = false;             // the value may be left out
};

// The options of a front end as a table: a subsystem adds its own with one Add
// (or one AddGroup), and --help shows it in the same layout.
class COptionTable {
public:
    void Add(COption option);
    void AddGroup(COptionGroup group);

    // Empty when every argument was taken; else the problem, in one line.
    // Arguments that do not start with "-" are operands, in order.
    std::string Parse(int argc, const char* const* argv, std::vector<std::string>& operands) const;
    // The option lines of --help, two spaces in, the texts in one column.
    std::string Help() const;
    // Every option word, a group's as its help lines name them.
    std::vector<COptionWord> Words() const;

private:
    const COption* Find(const std::string& name) const;
    std::vector<COption> m_options;
    std::vector<COptionGroup> m_groups;
};

// What both front ends take to bind the port of this run.
struct CRunPort {
    std::optional<int> portIndex;  // none: the stored port
    std::string device;            // a device path for this run
    std::string parportDevice;     // an LPT port's parport device for this run
    std::string simulate;          // a simulated programmer's model
    std::string dataDirectory;     // the data directory of this run
};

// --port, --device and --simulate, the same in both front ends; models are the
// simulator's, which --simulate takes in any case (anything else is wrong usage
// that lists them).
void AddPortOptions(COptionTable& table, CRunPort& port, std::vector<std::string> models);

// Where a run keeps its settings and its record of the wire.
struct CRunRecord {
    std::string profile;    // empty: the shared settings file
    std::string tracePath;  // empty: no protocol trace
    bool version = false;   // --version was asked for
    // A line's shared database (a connection string) or a station database
    // file; empty: the setting [Station] Database, else the station's own file.
    std::string stationDatabase;
};
// --profile, --trace, --station-db and --version, the same in both front ends.
void AddRecordOptions(COptionTable& table, CRunRecord& record);
// What --version prints, for the program named: name, package and version,
// the copyright and the licence.
std::string VersionText(const char* program);
// The last lines of --help: where to report faults, and the home page.
std::string HelpEnding(const char* program);
// --data-dir.
void AddDataDirectoryOption(COptionTable& table, CRunPort& port);
// Empty, or why the options taken together are wrong usage.
std::string CheckRunPort(const CRunPort& port);

// Binds the logical port for this run: the port chosen, the data directory, and
// the device it opens (the simulator's pseudo-terminal when simulatorPath is
// given). Nothing of this is stored until a programmer answers.
void BindRunPort(CApplication& app, const CRunPort& port, const std::string& simulatorPath);

// The exit status of a start-up that ended so (0 for a finished one).
int ExitStatusOf(StartupOutcome outcome);

// The exit-status rows of --help and the README, two spaces in. The desktop
// program and the batch runner share every row.
extern const char* const kExitStatusHelp;

// A name, version or argument as one field of a line: \n \t \r \\ and \xHH for
// every other byte outside printable ASCII, so that the text is valid UTF-8 and
// reads back byte for byte.
std::string EscapedField(std::string_view text);

// --shell-completion SHELL: shell receives "bash", "zsh" or "fish".
void AddCompletionOption(COptionTable& table, std::string& shell);
// The completion script of program for shell, made from its option table.
std::string CompletionScript(const COptionTable& table, const std::string& program,
                             const std::string& shell);
