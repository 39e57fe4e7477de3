// Any bytes as the start of a file to send, and as a file name: the guess reads
// nothing outside them and names a format of the table or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalogue/IoFormatTable.h"
#include "transfer/FormatGuess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto guess :
         {GuessFormatFromContent(text), GuessFormatFromName(text), ParseFormatName(text)}) {
        if (guess && *guess >= CIoFormatTable::kCount)
            std::abort();
    }
    return 0;
}
