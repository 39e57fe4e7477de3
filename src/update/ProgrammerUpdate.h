#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/ModelCapabilities.h"
#include "resources/MessageIds.h"
#include "update/UpdateFiles.h"

class CProgrammerLink;
class CUserInterface;

// What the update needs of the program around it. The catalogue reload and the
// quit belong to the application object, which lends them as functions.
struct CUpdateEnvironment {
    CUpdateEnvironment(CUserInterface& ui_, CProgrammerLink& link_, int& busy_)
        : ui(ui_), link(link_), busy(busy_) {}

    CUserInterface& ui;
    CProgrammerLink& link;
    int& busy;
    std::string modelCode;  // first three characters of the version reply
    std::string modelName;
    std::string dataFileName;   // the model's device data file, without directory
    std::string dataDirectory;  // ends in '/'
    bool updateSupported = false;
    UpdateOrder updateOrder = UpdateOrder::DataFirst;
    std::function<void(const std::string&)> addText;  // a response-window line
    // The current device and manufacturer into the settings, to be found again.
    std::function<void()> saveSelection;
    // A new catalogue from the data file, swapped in only when it loaded, then
    // the saved selection; false when either failed.
    std::function<bool()> reloadCatalogue;
    // The document's current device selected on the programmer again.
    std::function<void()> reselectCurrentDevice;
    std::function<void()> quitApplication;
};

// The programmer update: a new firmware image from a distribution directory
// flashed into the programmer, then the model's device data file refreshed and
// the catalogue read again. The dialog, the menu command and vantor-batch
// --update all run it through Run.
class CProgrammerUpdate {
public:
    explicit CProgrammerUpdate(CUpdateEnvironment environment);
    CProgrammerUpdate(const CProgrammerUpdate&) = delete;
    CProgrammerUpdate& operator=(const CProgrammerUpdate&) = delete;

    // The whole update from directory (empty: the current directory). True
    // after a success; ResultText says how the run ended either way.
    bool Run(const std::string& directory);
    // The image to the programmer, in 2048-byte blocks with the percentage as
    // the status, then the programmer's status. Every block must go out: a
    // failed block, or a file that ends early, is a failed download and nothing
    // waits for a prompt behind it.
    StatusCode SendUpdateData(const std::string& imagePath, uint64_t length);
    // The model's data file from the update directory (plain or LZ-compressed,
    // else from the data archive) into the data directory, each new file only
    // once it reads as a device list. False when a copy was attempted and
    // failed (the status says why); true also when the directory holds no data
    // file at all.
    bool UpdateDataFiles(const std::string& updateDirectory);
    // The matching entries of archive into destination, all or none; false
    // after the unzip message box was shown.
    // accept, when given, must pass every new file before it replaces an old one.
    bool UnzipFiles(const std::string& archive, const std::string& destination,
                    const std::string& pattern, const FileCheck& accept = {});
    bool ExpandCopy(const std::string& source, const std::string& destination,
                    const FileCheck& accept = {});

    // After a run that did not succeed, as when its dialog is closed: the result
    // line in the response window and the current device selected again.
    void Withdraw();
    // After a success whose catalogue could not be read again: the closing box,
    // then the quit.
    void CloseDown();

    bool Running() const { return m_running; }
    // The last status text: every step and every failure of the run.
    const std::string& Status() const { return m_status; }
    const std::string& ResultText() const { return m_result; }
    bool RestartRequested() const { return m_restartRequested; }
    const CUpdateEnvironment& Environment() const { return m_env; }

    // Called whenever the status changes.
    std::function<void(const std::string&)> statusChanged;

private:
    bool RunSteps(const std::string& directory);
    bool PrepareProgrammer(uint32_t& ramSize);
    // The last step: the data file, then the catalogue from it.
    bool RefreshDataFiles(const std::string& directory);
    void SetStatus(const std::string& text);
    bool Fail(const std::string& status, const std::string& result, bool beep = true);
    bool Flash(const std::string& imagePath, uint64_t length);

    CUpdateEnvironment m_env;
    std::string m_status;
    std::string m_result;
    bool m_restartRequested = false;
    bool m_running = false;
};
