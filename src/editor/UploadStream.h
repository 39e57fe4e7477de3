#pragma once

#include <cstddef>
#include <string>

// The text of an upload as it arrives in pieces of any size, split into the
// data and the status that ends it. The status may be cut between two pieces,
// so the last bytes of a piece are held back until the next shows whether they
// were data or the end.
class CUploadStream {
public:
    enum class State { More, Done, Refused };

    // Takes a piece; data gets the bytes now known to be data. Done: the
    // success status arrived (it is not in data). Refused: a prompt ended the
    // stream behind anything but the success status.
    State Feed(const char* bytes, size_t count, std::string& data);

private:
    std::string m_held;
    State m_state = State::More;
};
