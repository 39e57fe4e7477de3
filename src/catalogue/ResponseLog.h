#pragma once

#include <string>

#include "resources/MessageIds.h"

// Where device commands report: the response window of the document.
class CResponseLog {
public:
    virtual ~CResponseLog() = default;
    // A line with the text of a message number, optionally followed by a suffix.
    virtual void AddMessage(StatusCode message, const std::string& suffix = {}) = 0;
    virtual void AddText(const std::string& text) = 0;
};
