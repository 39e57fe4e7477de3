// The memory checks: checksum, C.R.C. and open link count.
#include "catalogue/BitModes.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/ResponseLog.h"
#include "link/ProgrammerLink.h"
#include "operations/DeviceOperationSteps.h"
#include "operations/DeviceOperations.h"
#include "resources/DialogIds.h"

using device_operations::GroupLine;

StatusCode CDeviceOperations::ReadFigure(bool crc, std::string& text) {
    if (!crc) {
        const StatusCode status =
            Operate([this, &text](CUserInterface* ui) { return Link().QueryChecksum(ui, text); });
        NoteChecksum(status, text);
        return status;
    }
    return Operate([this, &text](CUserInterface* ui) { return Link().QueryCrc(ui, text); });
}

void CDeviceOperations::ReadPerGroup(bool crc) {
    const int groups = SocketGroupCount(Context().currentDevice->bitMode);
    for (int group = 0; group < groups; ++group) {
        SelectSocket(group);
        std::string figure;
        const StatusCode status = ReadFigure(crc, figure);
        if (m_abandoned)
            return;
        if (status != kSuccess) {
            Log().AddMessage(status);
            return;
        }
        AddText(GroupLine(group, groups, figure));
    }
}

void CDeviceOperations::OnChecksum() {
    MemoryCheck(false);
}

void CDeviceOperations::OnCrc() {
    MemoryCheck(true);
}

// Checksum and C.R.C. differ in their figure and their box; a PLD's checksum is
// one figure whatever the sockets.
void CDeviceOperations::MemoryCheck(bool crc) {
    CDeviceCommand command(*this);
    if (!command.Admitted())
        return;
    if (!IsPld() && !PromptDeviceNumber())
        return;
    if (crc)
        Ui().RefreshViews();
    CWaitBoxGuard wait(
        Ui(), {crc ? WaitDlg::kCrc : WaitDlg::kChecksum, crc ? "Memory CRC" : "Memory Check Sum",
               crc ? "Calculating CRC" : "Calculating Check Sum"});
    if (!Multi() || (!crc && IsPld())) {
        std::string figure;
        const StatusCode status = ReadFigure(crc, figure);
        if (!m_abandoned) {
            if (status != kSuccess)
                Log().AddMessage(status);
            else
                AddText(figure);
        }
    } else {
        ReadPerGroup(crc);
    }
    wait.Close();
    Ui().RefreshViews();
}

void CDeviceOperations::OnLinkCount() {
    CDeviceCommand command(*this);
    if (!command.Admitted())
        return;
    Ui().RefreshViews();
    CWaitBoxGuard wait(Ui(), {WaitDlg::kCrc, "Open Link Count", "Calculating Open Link Count"});
    std::string figure;
    const StatusCode status =
        Operate([this, &figure](CUserInterface* ui) { return Link().QueryLinkCount(ui, figure); });
    wait.Close();
    if (m_abandoned)
        return;
    if (status != kSuccess)
        Log().AddMessage(status);
    else
        AddText(figure);
    Ui().RefreshViews();
}
