#include "cli/BatchRun.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "batch/BatchProcessor.h"
#include "batch/BatchSyntax.h"
#include "common/ExitStatus.h"

int RunBatchFile(CApplication& app, CSystem& system, const std::string& path, bool person,
                 FILE* err, bool answered, const std::string& shownName) {
    const std::string shown = shownName.empty() ? path : shownName;
    CBatchProcessor processor(app, system);
    if (!person) {
        processor.maxRetries = 3;
        processor.abortWhenUnanswered = !answered;
    }
    processor.onSkippedLine = [&shown, err](int lineNumber, const std::string& line,
                                            const std::string& why) {
        std::fprintf(err, "%s:%d: %s: %s\n", shown.c_str(), lineNumber, why.c_str(), line.c_str());
    };
    processor.Run(path);
    if (!processor.Summary().opened)
        std::fprintf(err, "%s: the batch file could not be opened\n", shown.c_str());
    return processor.ExitStatus();
}

namespace {

// Command words the interpreter recognises at its fixed letter positions: what
// the run would report as "unknown cmd" is every other word.
bool KnownWord(const std::string& w, bool& fileName, bool& needsQuote) {
    fileName = needsQuote = false;
    auto at = [&w](size_t i) { return i < w.size() ? w[i] : '\0'; };
    const char a = at(0), b = at(1), c = at(2), d = at(3);
    switch (a) {
        case 'D':
            return b == 'E' || b == 'L' || b == 'P' || b == 'S' || b == 'T' || b == 'V';
        case 'F':
            if (b != 'R' && b != 'S')
                return false;
            if (c != 'F' && c != 'R' && c != 'S' && c != 'P' && c != 'O')
                fileName = true;
            return true;
        case 'M':
            return b == 'C' || b == 'H' || b == 'O' || b == 'L' || b == 'E';
        case 'O':
            if (b == 'D') {
                needsQuote = true;
                return true;
            }
            if (b == 'P' || b == 'M' || b == 'S')
                return true;
            if (b != 'L')
                return false;
            if (c == '0' || c == '1' || c == 'C')
                return true;
            return (c == 'A' && (d == 'D' || d == 'H')) ||
                   (c == 'B' && (d == 'D' || d == 'H' || d == 'U')) || (c == 'N' && d == 'V') ||
                   (c == 'S' && (d == 'S' || d == 'U' || d == 'O'));
        case 'Z':
            return b == '0' || b == '1';
        case '"':
            return true;
        default:
            return false;
    }
}

// The ParseHexField arguments of a word, by width, after the letters they start at.
struct HexArguments {
    size_t letters;
    int widths[3];
    int count;
};

bool HexArgumentsOf(const std::string& w, HexArguments& args) {
    auto is = [&w](const char* word) { return w.rfind(word, 0) == 0; };
    if (is("DS"))
        args = {2, {6}, 1};
    else if (is("ML"))
        args = {2, {6, 6, 6}, 3};
    else if (is("MEF"))
        args = {3, {6, 6, 2}, 3};
    else if (is("MEU"))
        return false;
    else if (is("ME"))
        args = {2, {6}, 1};
    else if (is("FRR") || is("FRS") || is("FRP") || is("FSR") || is("FSS") || is("FSP"))
        args = {3, {6}, 1};
    else if (is("FRO") || is("FSO"))
        args = {3, {8}, 1};
    else if (is("OM"))
        args = {2, {1, 1, 2}, 3};
    else if (is("OS"))
        args = {2, {8}, 1};
    else if (is("OLNV"))
        args = {4, {8}, 1};
    else
        return false;
    return true;
}

}  // namespace

int CheckBatchFile(const std::string& path, FILE* out, const std::string& shownName) {
    using namespace batch;
    const std::string label = shownName.empty() ? path : shownName;
    std::ifstream file(path, std::ios::binary);
    const int openError = errno;
    struct stat info {};
    if (!file || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
        std::fprintf(out, "%s: cannot be opened: %s\n", label.c_str(),
                     std::strerror(file ? EISDIR : openError));
        return kExitBatchLines;
    }
    int problems = 0;
    int number = 0;
    std::string raw;
    auto report = [&](const std::string& message) {
        std::fprintf(out, "%s:%d: %s\n", label.c_str(), number, message.c_str());
        ++problems;
    };
    while (std::getline(file, raw)) {
        ++number;
        const CBatchLine line = ParseLine(raw, !file.eof());
        if (line.kind == CBatchLine::Kind::Error) {
            report(line.error);
            continue;
        }
        if (line.kind == CBatchLine::Kind::PromptDefinition) {
            const CPromptDefinition prompt = ParsePromptDefinition(line.text);
            const std::string rest = line.text.substr(2);
            if (line.text.rfind("!\"\"", 0) != 0 && rest.find('"') == std::string::npos)
                report("prompt definition without its closing quote");
            else if (prompt.prefix.empty() && prompt.suffix.empty() &&
                     line.text.rfind("!\"\"", 0) != 0)
                report("prompt definition with an empty text");
            continue;
        }
        if (line.kind != CBatchLine::Kind::Command)
            continue;
        const std::string& text = line.text;
        std::string word;
        for (size_t i = line.command; i < text.size() && i < line.command + 4; ++i)
            word += Upper(text[i]);
        bool fileName = false, needsQuote = false;
        if (!KnownWord(word, fileName, needsQuote)) {
            std::string shown = text.substr(line.command);
            while (!shown.empty() && shown.back() == '\n')
                shown.pop_back();
            report("unknown command '" + shown + "'");
            continue;
        }
        if (word[0] == '"') {
            if (text.find('"', line.command + 1) == std::string::npos)
                report("message without its closing quote");
            continue;
        }
        if (fileName || needsQuote) {
            std::string name;
            const QuotedName result = ReadQuotedName(text, line.command + 2, name);
            if (result == QuotedName::NoOpeningQuote) {
                report(std::string(needsQuote ? "directory" : "file name") +
                       " must be within \"quotes\"");
                continue;
            }
            if (result == QuotedName::NotClosed) {
                report(std::string(needsQuote ? "directory" : "file name") +
                       " without its closing quote");
                continue;
            }
            struct stat named {};
            if (word[1] == 'S' && fileName &&
                (::stat(name.c_str(), &named) != 0 || !S_ISREG(named.st_mode)))
                report("send file '" + name + "' does not exist");
            else if (word[1] == 'S' && fileName && named.st_size == 0)
                report("send file '" + name + "' is empty");
            continue;
        }
        HexArguments args{};
        if (!HexArgumentsOf(word, args))
            continue;
        size_t pos = line.command + args.letters;
        bool argumentsRead = true;
        for (int i = 0; i < args.count && argumentsRead; ++i) {
            const size_t at = SkipBlanks(text, pos);
            if (!ParseHexField(text, pos, args.widths[i])) {
                report("argument " + std::to_string(i + 1) + " has more than " +
                       std::to_string(args.widths[i]) + " hexadecimal digits");
                argumentsRead = false;
                break;
            }
            // A field that is no number at all is read as zeros by the run; a
            // stray letter there is a typing error worth naming.
            if (at < text.size() && !IsBlank(text[at]) && !IsHexDigit(text[at])) {
                report("argument " + std::to_string(i + 1) + " is not hexadecimal");
                argumentsRead = false;
                break;
            }
        }
        if (argumentsRead && word.rfind("ME", 0) == 0 && word.rfind("MEF", 0) != 0 &&
            word.rfind("MEU", 0) != 0) {
            size_t p = SkipBlanks(text, pos);
            size_t digits = 0;
            while (p < text.size() && IsHexDigit(text[p])) {
                ++p;
                ++digits;
            }
            if (digits == 0)
                report("no edit data");
            else if (digits % 2 != 0)
                report("edit data with an odd number of digits");
        }
    }
    return problems == 0 ? kExitSuccess : kExitBatchLines;
}
