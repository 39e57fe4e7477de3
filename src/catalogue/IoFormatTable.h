#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The 21 translation formats the programmer converts itself, by index (what the
// settings keep and CDevice::formatSupported is indexed by), with the one-character
// code the programmer's format command carries.
class CIoFormatTable {
public:
    static constexpr size_t kCount = 21;

    static const char* Code(size_t index);
    static const char* Name(size_t index);

    const char* CurrentCode() const { return Code(currentIndex); }
    const char* CurrentName() const { return Name(currentIndex); }
    // Formats whose data may hold any byte, the upload's closing sequence's too.
    static bool IsBinary(std::string_view code);
    // Formats whose upload is exactly the bytes of the RAM area asked for.
    static bool IsCounted(std::string_view code);
    // The code of the format whose name equals name ignoring case; empty when none.
    static std::string CodeForName(std::string_view name);

    // Read and written directly; an index outside 0..20 reads as format 0.
    size_t currentIndex = 0;
};
