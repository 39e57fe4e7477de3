// Any bytes as a batch file line: the prefix and comment rules, the hex fields at
// every width, quoted names, prompt definitions and message escapes must stay
// inside the line, whatever it holds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "batch/BatchCommandTable.h"
#include "batch/BatchSyntax.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the line's end is one past the heap block.
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    std::copy(data, data + size, bytes.get());
    const std::string_view raw(bytes.get(), size);
    const batch::CBatchLine line = batch::ParseLine(raw, size % 2 == 0);
    if (line.kind == batch::CBatchLine::Kind::PromptDefinition)
        batch::ParsePromptDefinition(line.text);
    if (line.kind != batch::CBatchLine::Kind::Command)
        return 0;
    const std::string_view text(line.text);
    if (line.command > text.size())
        __builtin_trap();
    // Recognition and the argument readers the run and --check share.
    const std::string word = batch::CommandWord(text, line.command);
    if (const batch::CBatchCommand* command = batch::FindCommand(word)) {
        if (!word.starts_with(command->word))
            __builtin_trap();
        batch::ArgumentProblem(*command, text, line.command + command->word.size());
        std::string digits;
        batch::ReadEditData(text, line.command + command->word.size(), digits);
        batch::ReadFormatNumber(text, line.command + command->word.size());
    } else {
        batch::UnknownWordNeedsDevice(word);
    }
    batch::ShownText(text);
    int beeps = 0;
    batch::DecodeDisplayText(text.substr(line.command), beeps);
    std::string name;
    batch::ReadQuotedName(text, line.command, name);
    for (const int width : {1, 2, 4, 6, 8}) {
        size_t pos = line.command;
        while (pos < text.size()) {
            const size_t before = pos;
            const auto field = batch::ParseHexField(text, pos, width);
            if (field && field->size() != static_cast<size_t>(width))
                __builtin_trap();
            if (field)
                batch::HexValue(*field);
            if (pos > text.size())
                __builtin_trap();
            if (pos == before)
                ++pos;
        }
    }
    return 0;
}
