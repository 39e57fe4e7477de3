/*
 * Checks a table of command-line options from two sides: what Parse takes from an argument list,
 * and which words and scripts shell completion gets from the same table. Table() fills a
 * COptionTable whose handlers write into a Taken, so the first test can compare the values taken,
 * the operands left over and the problem text Parse returned. The second test parses nothing: it
 * reads the words back and looks for telling pieces in the bash, zsh and fish scripts.
 */
#include "app/RunOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A table with each kind of option: a value, an optional value, a switch, and a
// group that reads its own arguments (one value, as the transfer options do).
struct Taken {
    std::string trace;
    // Unset means the option was not given; an empty string means it was given without a value.
    std::optional<std::string> list;
    bool verbose = false;
    std::vector<std::string> sends;
};

// The handlers keep references to taken, so it must outlive the returned table and any copy of it.
COptionTable Table(Taken& taken) {
    COptionTable table;
    table.Add({"--trace", "FILE", "write the trace to FILE", [&taken](const std::string& value) {
                   taken.trace = value;
                   return std::string();
               }});
    // The trailing true makes the value optional: "--list -v" stores an empty string and still
    // turns verbose on, whereas "--trace" alone is a problem.
    table.Add({"--list", "TEXT", "list what holds TEXT",
               [&taken](const std::string& value) {
                   taken.list = value;
                   return std::string();
               },
               true});
    table.Add({"--verbose", "", "say more",
               [&taken](const std::string&) {
                   taken.verbose = true;
                   return std::string();
               },
               false, "-v"});
    table.AddGroup({"Transfers", "  --send FILE       send FILE\n",
                    [&taken](int argc, const char* const* argv, int& i, std::string& problem) {
                        // Returning 0 leaves the argument to others, 1 says it was taken, and -1
                        // goes with a text in problem.
                        if (std::string(argv[i]) != "--send")
                            return 0;
                        if (i + 1 >= argc) {
                            problem = "--send needs a file";
                            return -1;
                        }
                        // Stepping i leaves it on the value just read, so the file name is not
                        // parsed again as an operand.
                        taken.sends.push_back(argv[++i]);
                        return 1;
                    }});
    return table;
}

TEST(RunOptions, ValuesAreTakenAttachedOrNextAndDoubleDashEndsTheOptions) {
    struct Case {
        std::vector<const char*> args;
        std::string problem;
        std::string trace;
        std::optional<std::string> list;
        bool verbose;
        std::vector<std::string> sends;
        std::vector<std::string> operands;
    };
    const Case cases[] = {
        {{"--trace", "t.txt"}, "", "t.txt", std::nullopt, false, {}, {}},
        {{"--trace=t.txt"}, "", "t.txt", std::nullopt, false, {}, {}},
        // Only the first '=' splits; the value may hold more, or start with dashes.
        {{"--trace=a=b"}, "", "a=b", std::nullopt, false, {}, {}},
        {{"--trace=--x"}, "", "--x", std::nullopt, false, {}, {}},
        {{"--trace", "-"}, "", "-", std::nullopt, false, {}, {}},
        // An optional value: not the next option, but an attached empty one.
        {{"--list", "-v"}, "", "", std::string(), true, {}, {}},
        {{"--list=", "-v"}, "", "", std::string(), true, {}, {}},
        {{"--list=-v"}, "", "", std::string("-v"), false, {}, {}},
        {{"--list", "27c"}, "", "", std::string("27c"), false, {}, {}},
        // A group's option reads its attached value as the next argument.
        {{"--send=a.hex", "--send", "b.hex"}, "", "", std::nullopt, false, {"a.hex", "b.hex"}, {}},
        {{"--", "--send", "-v", "-"}, "", "", std::nullopt, false, {}, {"--send", "-v", "-"}},
        {{"-", "x.bch"}, "", "", std::nullopt, false, {}, {"-", "x.bch"}},
        {{"--verbose=yes"}, "option '--verbose' takes no value", "", std::nullopt, true, {}, {}},
        {{"--trace"}, "option '--trace' needs FILE", "", std::nullopt, false, {}, {}},
        {{"--send"}, "--send needs a file", "", std::nullopt, false, {}, {}},
        {{"--bogus=1"}, "unknown option '--bogus'", "", std::nullopt, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Taken taken;
        // argv[0] holds the program's own name, as in main; no case expects it among the operands.
        std::vector<const char*> argv{"program"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<std::string> operands;
        EXPECT_EQ(Table(taken).Parse(static_cast<int>(argv.size()), argv.data(), operands),
                  c.problem);
        EXPECT_EQ(taken.trace, c.trace);
        EXPECT_EQ(taken.list, c.list);
        EXPECT_EQ(taken.verbose, c.verbose);
        EXPECT_EQ(taken.sends, c.sends);
        EXPECT_EQ(operands, c.operands);
    }
}

// The words a shell completes come from the table: its options, the short
// spellings, and a group's options as its help lines name them.
TEST(RunOptions, TheCompletionWordsAreTheTablesOwn) {
    Taken taken;
    const COptionTable table = Table(taken);
    std::vector<std::string> names;
    for (const COptionWord& word : table.Words())
        names.push_back(word.name + (word.valueName.empty() ? "" : " " + word.valueName));
    // Words come in the order of the Add calls, with "-v" right after its long spelling; "--send
    // FILE" comes from the start of the group's help line.
    EXPECT_EQ(names, (std::vector<std::string>{"--trace FILE", "--list TEXT", "--verbose", "-v",
                                               "--send FILE"}));
    const std::string bash = CompletionScript(table, "demo-tool", "bash");
    // The hyphen in the tool's name becomes an underscore in the name of the shell function.
    EXPECT_NE(bash.find("complete -F _demo_tool demo-tool"), std::string::npos) << bash;
    EXPECT_NE(bash.find("'--trace --list --verbose -v --send'"), std::string::npos) << bash;
    EXPECT_EQ(CompletionScript(table, "demo-tool", "zsh").find("#compdef demo-tool\n"), 0u);
    EXPECT_NE(CompletionScript(table, "demo-tool", "fish").find("complete -c demo-tool -l send"),
              std::string::npos);
}

}  // namespace
