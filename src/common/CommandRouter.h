#pragma once

#include <functional>

// Where a subsystem registers the handlers of its command numbers (the main
// frame). Subsystems see only this, so none of them includes the application
// layer above it.
class CCommandRouter {
public:
    using CommandHandler = std::function<void()>;
    virtual ~CCommandRouter() = default;
    virtual void SetCommand(unsigned number, CommandHandler handler) = 0;
};
