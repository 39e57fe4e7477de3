#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/MemoryLimits.h"
#include "common/Dialog.h"
#include "resources/DialogIds.h"

class CDevice;
class CIoFormatTable;

// The file dialog of Send and Receive with its "File Options" panel: the
// translation format, the programmer RAM range and the offset. Download mode is
// Send (an open dialog), upload mode Receive (a save dialog). The window shows
// the file controls; this model holds the panel and its checks.
class CFileOptionsDlg : public CDialog {
public:
    enum class Mode { Download, Upload };
    static constexpr int kTemplate = FileOptionsPanel::kTemplate;
    static constexpr int kFormat = FileOptionsPanel::kFormat;
    static constexpr int kRamStart = FileOptionsPanel::kRamStart;
    static constexpr int kRamStop = FileOptionsPanel::kRamStop;
    static constexpr int kOffset = FileOptionsPanel::kOffset;
    // As wide as the values: 32-bit addresses have up to 8 hex digits.
    static constexpr size_t kAddressLength = 8;
    static constexpr size_t kOffsetLength = 8;
    static constexpr size_t kJamIndex = 20;

    // ramSize: the programmer RAM size (0 when it could not be read).
    CFileOptionsDlg(Mode mode, const CDevice* device, CIoFormatTable& formats,
                    CMemoryLimits& limits, uint32_t ramSize);

    void OnInitDialog(CUserInterface& ui) override;
    bool OnOK(CUserInterface& ui) override;

    // The person chose a file: a format guessed from it is selected, if listed,
    // unless the person has picked a format already.
    void OnFileChosen(const std::string& path);
    // The person picked the list entry: no guess overrides it afterwards.
    void OnFormatPicked(int selection);
    // Preselects a table index when the list holds it; false otherwise.
    bool SelectFormatIndex(size_t index);

    Mode mode;
    bool pld = false;
    std::string title;
    // Description and patterns of the file type filters, in order.
    std::vector<std::pair<std::string, std::string>> filters;

    // The panel (control numbers above).
    std::vector<std::string> formatItems;  // 8145
    std::vector<size_t> formatIndices;     // table index of each item
    int formatSelection = -1;
    bool formatPicked = false;
    std::string ramStartText;  // 8140
    std::string ramStopText;   // 8142
    std::string offsetText;    // 8144
    bool fieldsEnabled = true;

    // The file the window's file controls give back.
    std::string path;

    // Results after OK.
    std::string formatName;
    std::string resultOffset;
    // The control that must take the focus with its text selected; 0 for none.
    int focusControl = 0;

    // The file name without its directory.
    std::string FileName() const;

private:
    CIoFormatTable& m_formats;
    CMemoryLimits& m_limits;
    uint32_t m_ramSize;
    const CDevice* m_device;
};
