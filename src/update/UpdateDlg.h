#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/Dialog.h"
#include "common/ModelCapabilities.h"
#include "resources/DialogIds.h"
#include "resources/MessageIds.h"

class CProgrammerLink;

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

// "Update Programmer": a directory of distribution files, Begin runs the update,
// the status line follows it; the dialog stays open after a failure so that
// another directory can be tried, and closes itself after a success.
class CUpdateDlg : public CDialog {
public:
    explicit CUpdateDlg(CUpdateEnvironment environment);

    void OnInitDialog(CUserInterface& ui) override;
    // Begin: RunUpdate; true (the dialog closes) only after a success.
    bool OnOK(CUserInterface& ui) override;
    void OnCancel() override;

    // The folder browser's answer; an empty one (cancelled) empties the field.
    void TakeBrowsedPath(const std::string& path) { directory = path; }

    // The whole update from the directory field. True after a success.
    bool RunUpdate();
    // The image to the programmer, in 2048-byte blocks with the percentage on
    // the status line, then the programmer's status. Every block must go out:
    // a failed block, or a file that ends early, is a failed download and
    // nothing waits for a prompt behind it.
    StatusCode SendUpdateData(const std::string& imagePath, uint64_t length);
    // The model's data file from the update directory (plain or LZ-compressed,
    // else from the data archive) into the data directory. False when a copy
    // was attempted and failed (the status line says why); true also when the
    // directory holds no data file at all.
    bool UpdateDataFiles(const std::string& updateDirectory);
    // The matching entries of archive into destination; false after the unzip
    // message box was shown.
    bool UnzipFiles(const std::string& archive, const std::string& destination,
                    const std::string& pattern);
    bool ExpandCopy(const std::string& source, const std::string& destination);

    bool Running() const { return m_running; }
    const std::string& Status() const { return m_status; }

    std::string directory;   // edit 8168
    std::string resultText;  // empty until a run ends
    bool restartRequested = false;
    // Called whenever the status line changes; the window repaints it.
    std::function<void(const std::string&)> statusChanged;

    static constexpr int kTemplate = UpdateDlg::kTemplate;

private:
    void SetStatus(const std::string& text);
    bool Fail(const std::string& status, const std::string& result, bool beep = true);
    bool Flash(const std::string& imagePath, uint64_t length);

    CUpdateEnvironment m_env;
    std::string m_status;
    bool m_running = false;
};
