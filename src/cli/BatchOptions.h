#pragma once

// vantor-batch's options: what the command line asks for, and the one option
// table that parses it, writes --help and the shell completions.
#include <optional>
#include <string>
#include <vector>

#include "app/RunLog.h"
#include "app/RunOptions.h"
#include "cli/DeviceOperationsRun.h"
#include "cli/DumpRun.h"
#include "cli/LineReports.h"
#include "cli/RunLogListing.h"
#include "cli/SerialRun.h"
#include "cli/TransferRun.h"

struct BatchOptions {
    CRunPort port;
    std::optional<int> answer;
    std::string select;
    std::optional<std::string> listDevices;  // the text names must contain
    bool verbose = false;
    bool help = false;
    CRunRecord record;
    CRunLogOptions runLog;
    CLogListingOptions logListing;
    CYieldOptions yield;
    std::string updateDirectory;
    CSerialOptions serial;
    CDeviceOperationOptions operations;
    CTransferOptionState transferState;
    std::vector<CTransferStep> transfers;
    // The steps of --send/--receive and of the device operations, in the order
    // written: "--send fw.hex --program --verify" sends before it programs.
    struct Step {
        bool transfer;
        size_t index;
    };
    std::vector<Step> order;
    std::optional<CDumpRange> dump;
    bool jsonEvents = false;
    std::string checkPath;
    std::string completionShell;
    // Options that ask for a step of their own, which a batch file cannot be
    // combined with: the file says what runs.
    bool OperationsAsked() const {
        return !select.empty() || listDevices || !updateDirectory.empty() || !order.empty() ||
               dump || serial.ChangesSettings() || serial.Lists();
    }
};

// The table over options: parsing fills it in.
COptionTable OptionTable(BatchOptions& options);
