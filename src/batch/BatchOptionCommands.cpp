// The batch commands that change options without a dialog: the data directory,
// the pre-program check, the bit mode and the security fuse mask.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "batch/BatchProcessor.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/ManufacturerList.h"
#include "common/FileNames.h"
#include "common/SettingsStore.h"
#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"
#include "operations/DeviceOperations.h"
#include "resources/SettingsKeys.h"
#include "resources/StringTable.h"

using namespace batch;

void CBatchProcessor::DataFile(const Command&, size_t pos) {
    pos = SkipBlanks(m_line, pos);
    if (pos >= m_line.size() || m_line[pos] != '"')
        return ErrorBox(".dat name must be within \"quotes\"");
    std::string directory;
    if (ReadQuotedName(m_line, pos, directory) != QuotedName::Ok)
        return ErrorBox(".dat name must be closed with quote\"");
    // As an empty data path in the settings: the current directory, never "/".
    if (directory.empty()) {
        std::error_code error;
        directory = std::filesystem::current_path(error).string();
    }
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    CProgrammerInfo& info = m_frame.programmerInfo;
    const std::string found = FindFileIgnoringCase(directory, info.dataFileName);
    const std::string filePath = found.empty() ? directory + info.dataFileName : found;
    if (found.empty() || !std::ifstream(filePath)) {
        Report("Data file \"" + filePath + "\" not found");
        return QuestionBox("Data file not found.");
    }
    if (!SwitchDataFile(directory, filePath))
        return;
    CDeviceSelection selection = m_frame.DeviceSelection();
    m_frame.lastStatus = kOperationInProgress;
    const int restored = selection.RestoreSelection();
    if (selection.QuitRequested()) {
        // The person chose to quit in the selection's own boxes: the run ends
        // with the program, as after the Programmer Data Files command.
        Fail();
        m_answer = kAbort;
        m_frame.SaveAndClose();
        return;
    }
    if (restored == 1)
        Report("selected data file \"" + directory + "\"");
    else
        QuestionBox("Device selection not found in data file.");
}

// The catalogue of filePath in place of the one in use. It is loaded beside the
// one in use and swapped in only once it loaded: a box of a failing load must not
// repaint views over freed devices, and a file that does not load leaves the
// directory, the settings and the catalogue as they were, and fails the command.
bool CBatchProcessor::SwitchDataFile(const std::string& directory, const std::string& filePath) {
    CProgrammerInfo& info = m_frame.programmerInfo;
    const std::string previousDirectory = info.dataDirectory;
    const std::string previousFile = m_app.dataFilePath;
    info.dataDirectory = directory;
    m_app.settings.dataPath = directory;
    m_app.dataFilePath = filePath;
    CManufacturerList fresh;
    // A file without a single manufacturer is no catalogue, whatever it holds.
    if (m_app.LoadDeviceList(fresh) != 1 || fresh.empty()) {
        info.dataDirectory = previousDirectory;
        m_app.settings.dataPath = previousDirectory;
        m_app.dataFilePath = previousFile;
        Report("Data file \"" + filePath + "\" could not be loaded");
        ErrorBox("Data file could not be loaded,\nthe data file in use is kept.");
        return false;
    }
    m_app.Store().WriteString(SettingsKeys::kFiles, SettingsKeys::kDataPath, directory);
    CDeviceContext& context = m_document.context;
    context.SaveSelection(m_app.Store());
    context.currentManufacturer = context.previousManufacturer = nullptr;
    context.currentDevice = context.previousDevice = nullptr;
    m_app.catalogue.Swap(fresh);
    return true;
}

void CBatchProcessor::PreCheck(const Command&, size_t pos) {
    pos = SkipBlanks(m_line, pos);
    std::string word;
    while (pos < m_line.size() && ((m_line[pos] >= 'A' && m_line[pos] <= 'Z') ||
                                   (m_line[pos] >= 'a' && m_line[pos] <= 'z')))
        word += Upper(m_line[pos++]);
    int& preCheck = m_document.context.preCheck;
    if (word == "NONE") {
        preCheck = kPreCheckNone;
        Report("Disabled pre-program check");
    } else if (word == "BIT") {
        preCheck = kPreCheckIllegalBit;
        Report("Set Illegal Bit Pattern pre-program check");
    } else if (word == "EMPTY") {
        if (m_frame.programmerInfo.preCheckMask & 4) {
            preCheck = kPreCheckEmpty;
            Report("Set Empty pre-program check");
        } else {
            Report("pre-program empty check not supported by programmer");
        }
    } else {
        Report("Urecognised pre-program check not set");
    }
}

void CBatchProcessor::BitMode(const Command&, size_t pos) {
    if (!IsProm()) {
        Report("Error, Bit modes only available for PROM devices");
        return ErrorBox("Error, Bit modes only available for PROM devices");
    }
    std::string a, b, w;
    if (!Hex(pos, 1, a) || !Hex(pos, 1, b) || !Hex(pos, 2, w))
        return;
    auto decimal = [](const std::string& digits) {
        int value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const int sets = decimal(a), gangs = decimal(b), width = decimal(w);
    if (sets <= 0 || gangs <= 0 || (width != 8 && width != 16 && width != 32)) {
        Report("Invalid bit mode parameter");
        return ErrorBox("Invalid bit mode parameter");
    }
    char code[8];
    std::snprintf(code, sizeof code, "%02d%02d%02d", sets % 100, gangs % 100, width % 100);
    CProgrammerLink& link = m_frame.Link();
    const StatusCode status = link.SendBitMode(&m_ui, code);
    m_frame.lastStatus = status;
    if (!link.ReplyArrived()) {
        Report("Error setting new bit mode");
        return ErrorBox("Error setting new bit mode");
    }
    if (status != kSuccess) {
        Report("Error, new bit mode not accepted by the programmer");
        return ErrorBox("Error, new bit mode not accepted by the programmer");
    }
    CDeviceContext& context = m_document.context;
    // As the Bit Mode menu command: a new geometry starts at the first device.
    context.deviceLane = 0;
    CDeviceSelection selection = m_frame.DeviceSelection();
    if (context.currentDevice->dataWidth > 8) {
        pos = SkipBlanks(m_line, pos);
        if (pos < m_line.size()) {
            const char letter = Upper(m_line[pos]);
            if (letter == 'E')
                selection.SetLsb(1);
            else if (letter == 'O')
                selection.SetLsb(0);
        }
    }
    selection.ReadDeviceDetails();
    const uint16_t mode = context.currentDevice ? context.currentDevice->bitMode : 0;
    Report("'" + (HasString(mode) ? LoadString(mode) : std::string()) + "' mode set");
}

void CBatchProcessor::SecurityFuse(const Command&, size_t pos) {
    std::string mask;
    if (!Hex(pos, 8, mask))
        return;
    const uint32_t value = HexValue(mask);
    // As the Security Fuse dialog: the document says what the programmer will
    // program, so it changes only once the programmer took the mask.
    m_frame.lastStatus = m_frame.DeviceOperations().SetFuses(value);
    if (m_frame.lastStatus != kSuccess)
        return CheckStatus("Security fuse mask not set");
    CDeviceContext& context = m_document.context;
    context.fusesEnabled = value != 0;
    context.fuseMask = value & 0xFFFF;
    char text[48];
    std::snprintf(text, sizeof text, "set security fuse mask = %X", value);
    Report(text);
}
