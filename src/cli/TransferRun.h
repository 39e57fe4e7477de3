#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CApplication;
class CSystem;

// The transfer options of vantor-batch: --send FILE and --receive FILE, each
// with the --format, --ram-start, --ram-stop and --offset given before it.
struct CTransferStep {
    bool send = true;
    std::string path;
    std::string formatName;  // empty: guessed from the file
    std::optional<std::string> ramStart;
    std::optional<std::string> ramStop;
    std::optional<std::string> offset;
};

// What the transfer options collect while the command line is read.
struct CTransferOptionState {
    CTransferStep pending;  // the modifiers for the next --send or --receive
    bool modifiersPending = false;
};

// Reads the option at argv[i] when it is one of the transfer options: 1 when it
// was taken (i then points at its last argument), 0 when it is not one of them,
// -1 for wrong usage with the reason in problem. step receives a whole --send or
// --receive (stepReady true).
int ParseTransferOption(int argc, const char* const* argv, int& i, CTransferOptionState& state,
                        CTransferStep& step, bool& stepReady, std::string& problem);
// The reason when modifiers were given with no transfer after them, else empty.
std::string FinishTransferOptions(const CTransferOptionState& state);

// Runs one transfer on the started programmer: the exit status (kExitSuccess,
// kExitUsage for a format the device does not take, else a failure status).
// A receive into "-" hands the whole file to writeOutput. A failure's reason,
// one line, goes to reason.
int RunTransferStep(CApplication& app, CSystem& system, const CTransferStep& step,
                    const std::function<bool(const std::string&)>& writeOutput,
                    std::string& reason);

// The option lines of --help, with the extensions the format guess knows.
std::string TransferUsage();
