/*
 * Builds the command line shared by the programs that include it: one option table is filled by
 * the Add... functions, and parsing, help text and shell completion scripts all read that table.
 * Parse hands each value to the closure its option was added with, which checks it and writes it
 * into a CRunPort, CRunRecord or string held by reference, so those objects have to outlive the
 * table's use. CheckRunPort then looks for options that contradict each other, and BindRunPort
 * carries the result into the application. Closures and Parse report a problem as text, with an
 * empty string for success. Words reduces the table and the help of the option groups to plain
 * records, from which the bash, zsh and fish scripts are written.
 */
#include "app/RunOptions.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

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

// A help text as the shells show it beside a word: one line, to its first
// aside ("; ..." or " (...").
std::string Summary(const std::string& text) {
    // Lines are joined with one blank and lose their indentation, so an aside that starts a new
    // line is still found by the search for " (" below.
    std::string line;
    std::istringstream lines(text);
    for (std::string piece; std::getline(lines, piece);) {
        const size_t start = piece.find_first_not_of(' ');
        if (start != std::string::npos)
            line += (line.empty() ? "" : " ") + piece.substr(start);
    }
    // With neither mark present both searches give npos and the whole line stays. The help of
    // --data-dir ends at "for this run only", because its second line opens with a parenthesis.
    return line.substr(0, std::min(line.find("; "), line.find(" (")));
}

}  // namespace

// The numbers are typed by hand while ExitStatusOf returns named constants, so a changed or added
// status has to be edited here as well.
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
    "       or the person cancelled it\n"
    "  64   wrong usage, or a transfer format that cannot be told or that the\n"
    "       device does not take\n"
    "  129  ended by SIGHUP\n"
    "  130  ended by SIGINT (Ctrl-C)\n"
    "  141  ended because standard output was closed (a pipe whose reader left)\n"
    "  143  ended by SIGTERM\n"
    "When several apply, the one that ended the run wins; a run that went to its\n"
    "end reports the worst of 4 and 6, in that order.\n";

// The order of adding is the order of the help and of the completion words. Adding can move the
// stored options, so a pointer got from Find does not survive it.
void COptionTable::Add(COption option) {
    m_options.push_back(std::move(option));
}

// Groups are asked in the order they were added, and only for an option the table itself does not
// know.
void COptionTable::AddGroup(COptionGroup group) {
    m_groups.push_back(std::move(group));
}

// Names match exactly, with their dashes and in their case. Of two options with the same name the
// first one added is found. The pointer belongs to the table.
const COption* COptionTable::Find(const std::string& name) const {
    for (const COption& option : m_options) {
        if (option.name == name || (!option.shortName.empty() && option.shortName == name))
            return &option;
    }
    return nullptr;
}

// Walks the arguments from left to right, skipping argv[0], and returns "" or the first problem.
// Options act as soon as they are met, so on a problem the earlier ones have already stored their
// values and operands may be partly filled.
std::string COptionTable::Parse(int argc, const char* const* argv,
                                std::vector<std::string>& operands) const {
    // A working copy, so that "--name=value" can become "--name" "value" where it
    // is met: a subsystem's options then read the value as the next argument.
    std::vector<std::string> args(argv, argv + argc);
    // Runs parallel to args: true marks a value cut off from "--name=value". Split inserts into
    // both vectors at the same place, or the marks would belong to the wrong arguments.
    std::vector<bool> attached(args.size(), false);
    std::vector<const char*> view;
    // Cuts at the first '=' only: "--station-db=host=db1" becomes "--station-db" and "host=db1".
    // An argument with a single dash is left whole.
    const auto Split = [&](size_t at) {
        const size_t equals = args[at].find('=');
        if (args[at].rfind("--", 0) != 0 || equals == std::string::npos)
            return;
        // The value has to be copied out before the resize below cuts it off the name.
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                    args[at].substr(equals + 1));
        attached.insert(attached.begin() + static_cast<std::ptrdiff_t>(at) + 1, true);
        args[at].resize(equals);
    };
    for (size_t i = 1; i < args.size(); ++i) {
        // After "--" the rest are operands as they stand, even those that start with a dash.
        if (args[i] == "--") {
            operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            args.end());
            return "";
        }
        // A lone "-" and an empty argument count as operands, not as options.
        if (args[i].empty() || args[i][0] != '-' || args[i] == "-") {
            operands.push_back(args[i]);
            continue;
        }
        Split(i);
        const std::string arg = args[i];
        // Remembers where the option stood. If i has not moved by the end of the round, nothing
        // took a value, and an attached one must be refused; otherwise the "1" of "--version=1"
        // would pass for an operand.
        const size_t first = i;
        const COption* option = Find(arg);
        if (!option) {
            // Rebuilt for each option that goes to the groups, since an insertion by Split can
            // move the strings and leave older pointers dangling. No null pointer ends the list,
            // so a group has to go by the count it is given.
            view.clear();
            for (const std::string& a : args)
                view.push_back(a.c_str());
            int index = static_cast<int>(i);
            int taken = 0;
            std::string problem;
            // A group answers 0 for an option that is not its own, which passes it to the next
            // group; a negative answer stops the parse with the group's problem text.
            for (const COptionGroup& group : m_groups) {
                taken = group.parse(static_cast<int>(view.size()), view.data(), index, problem);
                if (taken != 0)
                    break;
            }
            if (taken < 0)
                return problem;
            if (taken == 0)
                return "unknown option '" + EscapedField(arg) + "'";
            // The group leaves index on the last argument it used; the loop's own step then goes
            // on to the one after it.
            i = static_cast<size_t>(index);
        } else {
            std::string value;
            if (!option->valueName.empty()) {
                // A required value is whatever comes next, even with a leading dash. An optional
                // one leaves such an argument alone, as it is probably the next option, unless it
                // was attached with '='. So "--name=-5" gives "-5" in both cases, while "--name
                // -5" does so only for a required value.
                const bool present =
                    i + 1 < args.size() &&
                    (attached[i + 1] ||
                     !(option->valueOptional && !args[i + 1].empty() && args[i + 1][0] == '-'));
                if (present)
                    value = args[++i];
                else if (!option->valueOptional)
                    return "option '" + arg + "' needs " + option->valueName;
            }
            // An option without a value, or with an optional one left out, gets "" here, just as
            // it does for "--name=". A closure that needs a text therefore checks for empty
            // itself.
            if (std::string problem = option->take(value); !problem.empty())
                return problem;
        }
        // "--verbose=yes": a value given to an option that takes none.
        if (i == first && i + 1 < args.size() && attached[i + 1])
            return "option '" + EscapedField(arg) + "' takes no value";
    }
    return "";
}

// Returns one record per spelling: an option with a short name gives two, alike but for the name.
// Group options have no records of their own, so theirs are read back out of the help text, which
// makes the layout of that text matter.
std::vector<COptionWord> COptionTable::Words() const {
    std::vector<COptionWord> words;
    for (const COption& option : m_options) {
        words.push_back({option.name, option.valueName, Summary(option.help), option.choices,
                         option.valueOptional});
        if (!option.shortName.empty())
            words.push_back({option.shortName, option.valueName, Summary(option.help),
                             option.choices, option.valueOptional});
    }
    // A group's options are the lines of its help that start with an option.
    const size_t tableWords = words.size();
    // A line "  --mode on|off  switch it" gives the name "--mode", the value "on|off", the choices
    // "on" and "off" and the help "switch it". Lines that start with neither four blanks nor two
    // blanks and "--" are passed over.
    for (const COptionGroup& group : m_groups) {
        size_t start = 0;
        while (start < group.help.size()) {
            size_t end = group.help.find('\n', start);
            if (end == std::string::npos)
                end = group.help.size();
            const std::string line = group.help.substr(start, end - start);
            start = end + 1;
            // A deeper line goes on with the help of the option above it.
            if (line.rfind("    ", 0) == 0 && !words.empty() && words.size() > tableWords) {
                // The count kept in tableWords stops a deeper line that comes before the first
                // group option from being added to an option of the table.
                words.back().help += "\n" + line;
                continue;
            }
            if (line.rfind("  --", 0) != 0)
                continue;
            std::istringstream fields(line);
            COptionWord word;
            fields >> word.name;
            // What follows the option is its value when it holds no small letter
            // (FILE, [FROM:TO]) or is a list of choices (on|off); else the help.
            std::string next;
            fields >> next;
            // In "  --beep  sound at the end" the next word is "sound": it has small letters and
            // no '|', so it belongs to the help and is put back in front of the rest below.
            const bool value =
                !next.empty() && (next.find('|') != std::string::npos ||
                                  std::none_of(next.begin(), next.end(), [](char c) {
                                      return std::islower(static_cast<unsigned char>(c));
                                  }));
            std::string rest;
            std::getline(fields, rest);
            const size_t text = rest.find_first_not_of(' ');
            rest = text == std::string::npos ? "" : rest.substr(text);
            if (value) {
                word.valueName = next;
                word.help = rest;
            } else {
                word.help = next.empty() ? rest : rest.empty() ? next : next + " " + rest;
            }
            if (word.valueName.find('|') != std::string::npos) {
                std::istringstream choices(word.valueName);
                for (std::string choice; std::getline(choices, choice, '|');)
                    word.choices.push_back(choice);
            }
            words.push_back(word);
        }
    }
    // Shortened only now, when the deeper lines have been added, since an aside may begin on any
    // of them. The table's own words went through Summary when they were made.
    for (size_t i = tableWords; i < words.size(); ++i)
        words[i].help = Summary(words[i].help);
    return words;
}

std::string COptionTable::Help() const {
    std::string text;
    for (const COption& option : m_options) {
        // "  --simulate MODEL" is 18 characters long and just fits, with two blanks up to column
        // 20. "  --parport-device PATH" has 23, so its text starts on the next line.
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
        // Help texts carry bare newlines; the indent after each one keeps the following lines in
        // the same column.
        for (const char c : option.help) {
            text += c;
            if (c == '\n')
                text += indent;
        }
        text += '\n';
    }
    // A group's help is copied unchanged, so it brings its own indentation and final newline.
    // Words reads the same text.
    for (const COptionGroup& group : m_groups)
        text += "\n" + group.title + ":\n" + group.help;
    return text;
}

// The closures keep a reference to port, which has to live until parsing is done. The models are
// passed by value because the closure and the list of choices each need their own copy.
void AddPortOptions(COptionTable& table, CRunPort& port, std::vector<std::string> models) {
    COption portOption("--port", "NAME", "use the logical port NAME: COM1-COM4 or LPT1-LPT3",
                       [&port](const std::string& value) -> std::string {
                           // Case does not matter, so "com2" finds COM2. What is stored is the
                           // index, and it stays unset when the option is not given, which
                           // BindRunPort tells apart from index 0.
                           for (int index = 0; index < kPortCount; ++index) {
                               if (strcasecmp(PortName(index).c_str(), value.c_str()) == 0) {
                                   port.portIndex = index;
                                   return "";
                               }
                           }
                           return "no port named '" + EscapedField(value) +
                                  "' (COM1-COM4, LPT1-LPT3)";
                       });
    for (int index = 0; index < kPortCount; ++index)
        portOption.choices.push_back(PortName(index));
    table.Add(std::move(portOption));
    table.Add({"--device", "PATH",
               "the port opens PATH for this run (e.g. /dev/ttyUSB0;\n"
               "for LPT1-LPT3 the printer device, e.g. /dev/lp0)",
               [&port](const std::string& value) -> std::string {
                   // BindRunPort takes an empty device for one that was not given, so "--device="
                   // would be ignored without a word if it were accepted here.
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
    COption simulate("--simulate", "MODEL",
                     "bind the port to a simulated programmer of MODEL\n"
                     "(e.g. NIMBO, M500, KV20A) served on a pseudo-terminal",
                     [&port, models](const std::string& value) -> std::string {
                         // Stores the list's own spelling rather than the one typed, so later code
                         // sees one form of the name.
                         for (const std::string& model : models) {
                             if (strcasecmp(model.c_str(), value.c_str()) == 0) {
                                 port.simulate = model;
                                 return "";
                             }
                         }
                         // An empty model would quietly drive whatever is on the real port.
                         std::string known;
                         for (const std::string& model : models)
                             known += (known.empty() ? "" : ", ") + model;
                         return "unknown model '" + EscapedField(value) + "' (one of " + known +
                                ")";
                     });
    // Moving is fine at this point: the closure took its copy of models when it was made above.
    simulate.choices = std::move(models);
    table.Add(std::move(simulate));
}

void AddDataDirectoryOption(COptionTable& table, CRunPort& port) {
    table.Add({"--data-dir", "DIR",
               "read the device data files from DIR for this run only\n"
               "(with --simulate and no stored directory: the demo files)",
               [&port](const std::string& value) -> std::string {
                   // An empty directory stands for the option not given, so it is refused here as
                   // with --device.
                   if (value.empty())
                       return "--data-dir needs a directory";
                   port.dataDirectory = value;
                   return "";
               }});
}

// To be called after Parse, since the options may come in either order and no single closure sees
// both. --device and --parport-device may go together, as the parport serves only when the printer
// device gets no answer.
std::string CheckRunPort(const CRunPort& port) {
    if (!port.device.empty() && !port.simulate.empty())
        return "--device and --simulate both name the port's device; give one";
    if (!port.parportDevice.empty() && !port.simulate.empty())
        return "--parport-device and --simulate both name the port's device; give one";
    return "";
}

// simulatorPath is the device of the simulated programmer, or "" when none is served. It goes
// before --device and also rules out the parport, so that a simulated run is not bound to real
// hardware.
void BindRunPort(CApplication& app, const CRunPort& port, const std::string& simulatorPath) {
    // Neither the directory nor the device is stored: the desktop program keeps
    // its own.
    app.UseRunDataDirectory(port.dataDirectory, !port.simulate.empty());
    // Without --port the index already in the settings stays in force.
    if (port.portIndex)
        app.settings.portIndex = *port.portIndex;
    // Has to follow the change of the index above, or the device would be bound to the port chosen
    // before this run.
    const int opened = OpenedPort(app.settings.portIndex);
    if (!simulatorPath.empty())
        app.MainFrame().BindDevice(opened, simulatorPath);
    else if (!port.device.empty())
        app.MainFrame().BindDevice(opened, port.device);
    if (!port.parportDevice.empty() && simulatorPath.empty())
        app.MainFrame().BindParportDevice(opened, port.parportDevice);
}

// NotStarted and TitleMissing leave the switch for the general failure, as would a value outside
// the enumeration. With no default label, a compiler can warn when a new outcome is not handled.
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

// Gives one line of printable ASCII whatever the input, so that a mistyped argument cannot break
// up a message or send control codes to the terminal. The backslash is doubled to keep a typed
// "\n" apart from a real newline.
std::string EscapedField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Plain char may be signed; without the cast bytes from 0x80 up could be negative and
        // print as more than two digits. A UTF-8 "é" comes out as \xC3\xA9.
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

// Like the port options, these write through a reference, so record has to outlive the parsing.
// They only note what was asked for: opening the trace or the database and printing the version
// are left to the caller.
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
    // The empty value name is what makes Parse treat it as a plain switch and refuse
    // "--version=1".
    table.Add({"--version", "", "show the program's version and exit",
               [&record](const std::string&) -> std::string {
                   record.version = true;
                   return "";
               }});
}

std::string VersionText(const char* program) {
    return std::string(program) + " (Vantor 95 for Linux) " + LoadString(kVersionString) +
           "\n"
           "Copyright (C) 2026 Tolm International Ltd.\n"
           "License: proprietary; all rights reserved. Distributed by Tolm International\n"
           "Ltd. to the users of its device programmers.\n";
}

std::string HelpEnding(const char* program) {
    // The two macros are joined to the text around them by the compiler, so they have to be string
    // literals. The newline in front sets the ending apart from the option list.
    return std::string("\nReport bugs to: <" VANTOR_BUG_ADDRESS ">\n") + program +
           " home page: <" VANTOR_HOME_PAGE ">\n";
}

namespace {

// What the shells offer for a value: a list of choices, files, directories, or
// nothing (a number, a name only the person knows).
enum class ValueKind { None, Choices, File, Directory };

// Choices go first, whatever the value is called. After that the name decides and must match as a
// whole: NAME, URL or MODEL without choices gives None.
ValueKind KindOf(const COptionWord& word) {
    if (!word.choices.empty())
        return ValueKind::Choices;
    if (word.valueName == "DIR")
        return ValueKind::Directory;
    if (word.valueName == "FILE" || word.valueName == "PATH")
        return ValueKind::File;
    return ValueKind::None;
}

// Table options carry the flag; options read from a group's help show it only by a bracket, as in
// [FROM:TO].
bool IsOptional(const COptionWord& word) {
    return word.optional || (!word.valueName.empty() && word.valueName[0] == '[');
}

// text inside '...' of a shell.
std::string SingleQuoted(const std::string& text) {
    // A quote cannot be escaped inside '...', so the string is closed, an escaped quote added and
    // the string opened again: don't becomes don'\''t.
    std::string out;
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
}

// The shells split the list at blanks again, so a word with a blank in it would turn into two.
std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// The script looks first at the word before the cursor: after an option that needs a value it
// offers only that value. Otherwise it offers the option names for a word with a leading dash, and
// file names for the rest.
std::string BashCompletion(const std::vector<COptionWord>& words, const std::string& program) {
    std::string function = "_" + program;
    // The dashes of the program's name become underscores in the function's name only; the
    // complete command at the end still needs the real name.
    std::replace(function.begin(), function.end(), '-', '_');
    std::string cases;
    std::vector<std::string> names;
    for (const COptionWord& word : words) {
        names.push_back(word.name);
        // An optional value gets no case, because the next word may just as well be another option
        // or an operand.
        if (word.valueName.empty() || IsOptional(word))
            continue;
        cases += "        " + word.name + ")\n";
        switch (KindOf(word)) {
            case ValueKind::Choices:
                cases += "            COMPREPLY=($(compgen -W '" +
                         SingleQuoted(Joined(word.choices)) + "' -- \"$cur\"))\n";
                break;
            case ValueKind::File:
                cases +=
                    "            compopt -o filenames\n"
                    "            COMPREPLY=($(compgen -f -- \"$cur\"))\n";
                break;
            case ValueKind::Directory:
                cases +=
                    "            compopt -o filenames\n"
                    "            COMPREPLY=($(compgen -d -- \"$cur\"))\n";
                break;
            // The case stays, with nothing but its return: without it the script would go on and
            // offer file names where a number or a name is wanted.
            case ValueKind::None:
                break;
        }
        cases += "            return ;;\n";
    }
    // Typing "--port=CO" gives bash the words "--port", "=" and "CO", so the option is two words
    // back; right after the '=' the word under the cursor is the '=' itself and is taken as empty.
    return "# bash completion for " + program + "; made from its own option table\n" + function +
           "() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    # --option=value: bash splits the word at the '='\n"
           "    if [[ $cur == = ]]; then\n"
           "        cur=\n"
           "    elif [[ $prev == = ]]; then\n"
           "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
           "    fi\n"
           "    case $prev in\n" +
           cases +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '" +
           SingleQuoted(Joined(names)) +
           "' -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    compopt -o filenames\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
           "complete -F " +
           function + " " + program + "\n";
}

// Text inside [...] of zsh's _arguments.
std::string ZshDescription(const std::string& text) {
    // The marks of _arguments are escaped first and the shell's quotes last. The other way round,
    // the backslash that SingleQuoted adds would be doubled and the quoting would break.
    std::string out;
    for (const char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\')
            out += '\\';
        out += c;
    }
    return SingleQuoted(out);
}

// Writes one _arguments specification per word, in the form name[help]:value:action, and ends with
// the operands, completed as files.
std::string ZshCompletion(const std::vector<COptionWord>& words, const std::string& program) {
    std::string text = "#compdef " + program + "\n# zsh completion for " + program +
                       "; made from its own option table\n" + "_arguments -s \\\n";
    for (const COptionWord& word : words) {
        const bool longName = word.name.rfind("--", 0) == 0;
        // The leading star lets zsh offer an option again after it has been used once.
        std::string argument = "*" + word.name;
        // "=" lets the value follow in the same word or the next; "=-" takes it only after the
        // '=', so an optional value does not swallow the next word. Short names get neither, as
        // Parse does not split them at '='.
        if (!word.valueName.empty())
            argument += longName ? (IsOptional(word) ? "=-" : "=") : "";
        argument += "[" + ZshDescription(word.help) + "]";
        if (!word.valueName.empty()) {
            const std::string value = ZshDescription(word.valueName);
            // Two colons mark the value as optional for zsh, one as required.
            argument += IsOptional(word) ? "::" + value + ":" : ":" + value + ":";
            switch (KindOf(word)) {
                case ValueKind::Choices:
                    argument += "(" + SingleQuoted(Joined(word.choices)) + ")";
                    break;
                case ValueKind::File:
                    argument += "_files";
                    break;
                case ValueKind::Directory:
                    argument += "_files -/";
                    break;
                case ValueKind::None:
                    // A single blank as the action makes zsh show the value's name without
                    // offering matches.
                    argument += " ";
                    break;
            }
        }
        text += "  '" + argument + "' \\\n";
    }
    return text + "  '*:batch file:_files'\n";
}

// Fish wants names without their dashes, long ones after -l and short ones after -s, which is why
// two characters or one are cut off.
std::string FishCompletion(const std::vector<COptionWord>& words, const std::string& program) {
    std::string text = "# fish completion for " + program + "; made from its own option table\n";
    for (const COptionWord& word : words) {
        const bool longName = word.name.rfind("--", 0) == 0;
        std::string line =
            "complete -c " + program +
            (longName ? " -l " + word.name.substr(2) : " -s " + word.name.substr(1)) + " -d '" +
            SingleQuoted(word.help) + "'";
        if (!word.valueName.empty()) {
            switch (KindOf(word)) {
                case ValueKind::Choices:
                    // -x means that a value is required and files are not offered; -r -F below
                    // requires one and does offer files.
                    line += " -x -a '" + SingleQuoted(Joined(word.choices)) + "'";
                    break;
                case ValueKind::File:
                    line += " -r -F";
                    break;
                case ValueKind::Directory:
                    line += " -x -a '(__fish_complete_directories)'";
                    break;
                case ValueKind::None:
                    // An optional value without a list gets no flag, since -x would make fish
                    // expect one.
                    line += IsOptional(word) ? "" : " -x";
                    break;
            }
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace

// Both the check of the value and the offered choices use this list. A shell added here also needs
// its branch in CompletionScript, which answers with the bash script otherwise.
const char* const kCompletionShells[] = {"bash", "zsh", "fish"};

void AddCompletionOption(COptionTable& table, std::string& shell) {
    COption option("--shell-completion", "SHELL",
                   "print the completion script for SHELL (bash, zsh or fish)\nand exit",
                   [&shell](const std::string& value) -> std::string {
                       for (const char* known : kCompletionShells) {
                           if (strcasecmp(value.c_str(), known) == 0) {
                               // Stores the lower-case name from the list, so "ZSH" is accepted
                               // and CompletionScript can compare exactly.
                               shell = known;
                               return "";
                           }
                       }
                       return "--shell-completion takes bash, zsh or fish, not '" +
                              EscapedField(value) + "'";
                   });
    option.choices.assign(std::begin(kCompletionShells), std::end(kCompletionShells));
    table.Add(std::move(option));
}

// Reads the table as it is at the moment of the call, so it belongs after the last Add and
// AddGroup; what is added later is absent from the script.
std::string CompletionScript(const COptionTable& table, const std::string& program,
                             const std::string& shell) {
    const std::vector<COptionWord> words = table.Words();
    if (shell == "zsh")
        return ZshCompletion(words, program);
    if (shell == "fish")
        return FishCompletion(words, program);
    return BashCompletion(words, program);
}
