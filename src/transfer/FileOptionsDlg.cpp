/*
 * Holds the state and rules of the dialog that picks a file, its format and the RAM range for a
 * transfer. The constructor sets the title and file filters, OnInitDialog fills the fields and the
 * format list, and OnFileChosen preselects a format from the file until the user picks one. OnOK
 * checks the input and only then writes to the limits and format table, which the dialog holds by
 * reference.
 */
#include "transfer/FileOptionsDlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "catalogue/Device.h"
#include "catalogue/IoFormatTable.h"
#include "common/HexText.h"
#include "transfer/FormatGuess.h"

namespace {

// The empty test is needed because all_of is true for an empty range. The unsigned char parameter
// matters too: isxdigit is undefined for negative values.
bool IsHexField(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// "%-06.6lX" of the value, widened to the digits the value needs.
std::string StopText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06lX", static_cast<unsigned long>(value));
    return text;
}

}  // namespace

CFileOptionsDlg::CFileOptionsDlg(Mode dialogMode, const CDevice* device, CIoFormatTable& formats,
                                 CMemoryLimits& limits, uint32_t ramSize)
    : CDialog(kTemplate),
      mode(dialogMode),
      m_formats(formats),
      m_limits(limits),
      m_ramSize(ramSize),
      m_device(device) {
    pld = device && device->kind == DeviceKind::Pld;
    title = mode == Mode::Download ? "Download File To Programmer" : "Upload File From Programmer";
    filters.emplace_back("All Files  (*.*)", "*.*");
    if (pld) {
        filters.emplace_back("Jedec  (*.jed); *.jdc)", "*.jed; *.jdc");
        filters.emplace_back("POF  (*.pof)", "*.pof");
    } else {
        filters.emplace_back("Tolm Binary (*.tbn)", "*.tbn");
        filters.emplace_back("Intel 16/32  (*.int)", "*.int");
        filters.emplace_back("Motorola S-Rec  (*.src)", "*.src");
        filters.emplace_back("ASCII HEX  (*.hex)", "*.hex");
        filters.emplace_back("Binary  (*.bin)", "*.bin");
    }
}

void CFileOptionsDlg::OnInitDialog(CUserInterface&) {
    if (pld) {
        ramStartText = "000000";
        ramStopText = "000000";
        offsetText = "00000000";
        fieldsEnabled = false;
    } else {
        ramStartText = "000000";
        // For an upload this is the last address of a whole set: a RamStop of 1FFF hex with 2
        // devices gives 2000 * 2 - 1, shown as 003FFF. The sum is done in 64 bits so that adding 1
        // to the largest RamStop does not wrap, and a device count below 1 counts as 1.
        const uint64_t stop =
            mode == Mode::Download
                ? m_ramSize
                : (uint64_t{m_limits.RamStop()} + 1) *
                          static_cast<uint64_t>(std::max(1, m_limits.DevicesPerSet())) -
                      1;
        ramStopText = StopText(static_cast<uint32_t>(stop));
        offsetText = "00000000";
        fieldsEnabled = true;
    }
    formatItems.clear();
    formatIndices.clear();
    formatSelection = -1;
    for (size_t i = 0; i < CIoFormatTable::kCount; ++i) {
        // Without a device, or beyond the end of its support list, a format is left out, so the
        // list can end up empty.
        if (!m_device || i >= m_device->formatSupported.size() || !m_device->formatSupported[i])
            continue;
        if (mode == Mode::Upload && i == kJamIndex)
            continue;
        formatItems.emplace_back(CIoFormatTable::Name(i));
        // Kept in step with formatItems: the same position in both gives a format's name and its
        // index in the table.
        formatIndices.push_back(i);
        if (i == m_formats.currentIndex)
            formatSelection = static_cast<int>(formatItems.size()) - 1;
    }
    // The table's current format is not on offer for this device or mode, so the first one listed
    // is taken.
    if (formatSelection < 0 && !formatItems.empty())
        formatSelection = 0;
    formatName = formatSelection >= 0 ? formatItems[static_cast<size_t>(formatSelection)] : "";
    if (!path.empty())
        OnFileChosen(path);
}

// Turns a table index into a list position: with formatIndices 0, 3, 5, index 3 selects position
// 1, while index 4 returns false and leaves the selection alone.
bool CFileOptionsDlg::SelectFormatIndex(size_t index) {
    const auto found = std::find(formatIndices.begin(), formatIndices.end(), index);
    if (found == formatIndices.end())
        return false;
    formatSelection = static_cast<int>(found - formatIndices.begin());
    return true;
}

void CFileOptionsDlg::OnFormatPicked(int selection) {
    if (selection < 0 || static_cast<size_t>(selection) >= formatItems.size())
        return;
    formatSelection = selection;
    // From here on OnFileChosen changes only the path, so choosing another file does not undo the
    // user's format.
    formatPicked = true;
}

void CFileOptionsDlg::OnFileChosen(const std::string& chosen) {
    path = chosen;
    if (formatPicked)
        return;
    const std::optional<size_t> guess =
        mode == Mode::Download ? GuessSendFormat(chosen) : GuessFormatFromName(chosen);
    if (guess)
        SelectFormatIndex(*guess);
}

bool CFileOptionsDlg::OnOK(CUserInterface& ui) {
    // Cleared on every attempt, so a field refused last time does not keep the focus request.
    focusControl = 0;
    resultOffset = "0";
    if (!pld) {
        const struct {
            std::string* text;
            int control;
            size_t length;
        } fields[] = {{&ramStartText, kRamStart, kAddressLength},
                      {&ramStopText, kRamStop, kAddressLength},
                      {&offsetText, kOffset, kOffsetLength}};
        // Stops at the first bad field, in the order start, stop, offset, and names its control in
        // focusControl.
        for (const auto& field : fields) {
            if (!IsHexField(*field.text) || field.text->size() > field.length) {
                ui.Beep(BeepKind::Default);
                focusControl = field.control;
                return false;
            }
        }
        // The range is tried on a copy, so a refused OK leaves the caller's limits unchanged.
        // Equal start and stop are accepted.
        CMemoryLimits checked = m_limits;
        checked.SetRamStartText(ramStartText);
        checked.SetRamStop(HexTextValue(ramStopText));
        if (checked.RamStop() < checked.RamStart()) {
            ui.MessageBox("Ram Start must not exceed Ram Stop", "", MsgButtons::Ok, MsgIcon::Error);
            return false;
        }
        m_limits = checked;
        resultOffset = offsetText;
    }
    // With no valid selection the name is emptied and the table keeps its current index.
    if (formatSelection >= 0 && static_cast<size_t>(formatSelection) < formatItems.size()) {
        m_formats.currentIndex = formatIndices[static_cast<size_t>(formatSelection)];
        formatName = formatItems[static_cast<size_t>(formatSelection)];
    } else {
        formatName.clear();
    }
    return true;
}

std::string CFileOptionsDlg::FileName() const {
    // Only a forward slash separates: /tmp/a.hex gives a.hex, and a path ending in a slash gives
    // an empty name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
