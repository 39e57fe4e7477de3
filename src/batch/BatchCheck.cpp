#include "batch/BatchCheck.h"

#include <sys/stat.h>

#include "batch/BatchCommandTable.h"
#include "batch/BatchSyntax.h"
#include "catalogue/IoFormatTable.h"
#include "common/ExitStatus.h"

using namespace batch;

namespace {

std::string PromptProblem(const CBatchLine& line) {
    if (line.text.rfind("!\"\"", 0) == 0)
        return {};
    const CPromptDefinition prompt = ParsePromptDefinition(line.text);
    if (line.text.find('"', 2) == std::string::npos)
        return "prompt definition without its closing quote";
    if (prompt.prefix.empty() && prompt.suffix.empty())
        return "prompt definition with an empty text";
    return {};
}

std::string QuotedProblem(Arg arg, const std::string& text, size_t pos) {
    const char* what = arg == Arg::Directory ? "directory" : "file name";
    std::string name;
    switch (ReadQuotedName(text, pos, name)) {
        case QuotedName::NoOpeningQuote:
            return std::string(what) + " must be within \"quotes\"";
        case QuotedName::NotClosed:
            return std::string(what) + " without its closing quote";
        case QuotedName::Ok:
            break;
    }
    if (arg != Arg::SendFile)
        return {};
    struct stat named {};
    if (::stat(name.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return "send file '" + name + "' does not exist";
    if (named.st_size == 0)
        return "send file '" + name + "' is empty";
    return {};
}

// What the run would refuse or fail in the arguments at pos before it reached
// the programmer, beyond what refuses the line (ArgumentProblem).
std::string CommandProblem(const CBatchCommand& command, const std::string& text, size_t pos) {
    if (std::string problem = ArgumentProblem(command, text, pos); !problem.empty())
        return problem;
    size_t at = pos;
    for (const Arg arg : command.args) {
        switch (arg) {
            case Arg::Text:
                return text.find('"', pos) == std::string::npos
                           ? "message without its closing quote"
                           : "";
            case Arg::FileName:
            case Arg::SendFile:
            case Arg::Directory:
                return QuotedProblem(arg, text, pos);
            case Arg::EditData: {
                std::string digits;
                return ReadEditData(text, at, digits);
            }
            case Arg::FormatNumber: {
                const unsigned number = ReadFormatNumber(text, pos);
                return number < CIoFormatTable::kCount ? ""
                                                       : "no I/O format " + std::to_string(number);
            }
            case Arg::None:
                return {};
            default:
                if (const int width = HexWidth(arg)) {
                    std::string why;
                    ReadHexArgument(text, at, width, why);
                    break;
                }
                return {};
        }
    }
    return {};
}

}  // namespace

int CheckBatchFile(const std::string& path, FILE* out, const std::string& shownName) {
    const std::string label = shownName.empty() ? path : shownName;
    CBatchFileReader file(path);
    if (!file.Problem().empty()) {
        std::fprintf(out, "%s: cannot be opened: %s\n", label.c_str(), file.Problem().c_str());
        return kExitBatchLines;
    }
    int problems = 0;
    int number = 0;
    auto report = [&](const std::string& message) {
        std::fprintf(out, "%s:%d: %s\n", label.c_str(), number, ShownText(message).c_str());
        ++problems;
    };
    std::string raw;
    bool hadNewline = false;
    while (file.Next(raw, hadNewline)) {
        ++number;
        const CBatchLine line = ParseLine(raw, hadNewline);
        if (line.kind == CBatchLine::Kind::Error)
            report(line.error);
        if (line.kind == CBatchLine::Kind::PromptDefinition)
            if (const std::string problem = PromptProblem(line); !problem.empty())
                report(problem);
        if (line.kind != CBatchLine::Kind::Command)
            continue;
        const std::string& text = line.text;
        const CBatchCommand* command = FindCommand(CommandWord(text, line.command));
        if (!command) {
            std::string shown = text.substr(line.command);
            while (!shown.empty() && shown.back() == '\n')
                shown.pop_back();
            report("unknown command '" + shown + "'");
            continue;
        }
        if (const std::string problem =
                CommandProblem(*command, text, line.command + command->word.size());
            !problem.empty())
            report(problem + " (" + CommandUsage(*command) + ")");
    }
    if (!file.Problem().empty())
        report("the file could not be read to its end: " + file.Problem());
    return problems == 0 ? kExitSuccess : kExitBatchLines;
}
