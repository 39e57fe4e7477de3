#pragma once

#include <string>

// Replies as the programmer sends them, for scripting one.
inline std::string StatusReply(const std::string& digits) {
    return "\r\n" + digits + "\r\n>";
}
inline std::string ValueReply(const std::string& value) {
    return value + "\r\n" + StatusReply("00");
}
// A value line and the prompt without a status, as some queries are answered.
inline std::string BareValueReply(const std::string& value) {
    return value + "\r\n>";
}
