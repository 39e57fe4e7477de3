#pragma once

#include <functional>

#include "common/CommandRouter.h"
#include "update/ProgrammerUpdate.h"

// The Update Programmer command (2031) over an environment made afresh for
// each run, so that it always works on the frame's current link.
class CUpdateCommands {
public:
    explicit CUpdateCommands(CUpdateEnvironment environment) : m_env(std::move(environment)) {}

    // The dialog modally, then its result line; after an update whose catalogue
    // could not be reloaded, the closing box and the quit.
    void OnUpdateProgrammer();

private:
    CUpdateEnvironment m_env;
};

void RegisterUpdateCommands(CCommandRouter& router,
                            const std::function<CUpdateEnvironment()>& environment);
