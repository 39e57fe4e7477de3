// The device parameters: the RAM limits, the security fuses, the checks around
// programming and the EPROM emulation.
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/DeviceSelection.h"
#include "catalogue/MemoryLimits.h"
#include "catalogue/ResponseLog.h"
#include "link/ProgrammerLink.h"
#include "operations/DeviceOperations.h"
#include "operations/LimitsDlg.h"
#include "operations/ProgramChecksDlg.h"
#include "operations/SecurityFuseDlg.h"

StatusCode SendLimits(CProgrammerLink& link, CUserInterface* ui, const CMemoryLimits& limits) {
    StatusCode status = link.SendRamStart(ui, limits.RamStart());
    if (status == kSuccess)
        status = link.SendRamStop(ui, limits.RamStop());
    if (status == kSuccess)
        status = link.SendDeviceStart(ui, limits.DeviceStart());
    return status;
}

// The one rule for setting a RAM window on the programmer: the three limits, a
// refusal told by its own status.
StatusCode SetLimits(const CDeviceEnvironment& env, const CMemoryLimits& limits) {
    const StatusCode status = SendLimits(env.link, &env.ui, limits);
    if (status != kSuccess)
        env.log.AddMessage(status);
    return status;
}

int ApplyLimits(const CDeviceEnvironment& env, const CMemoryLimits& limits) {
    return SetLimits(env, limits) == kSuccess ? 1 : 0;
}

void ReadFuseState(const CDeviceEnvironment& env) {
    uint32_t fuses = 0;
    if (env.link.QueryFuses(&env.ui, fuses) == kSuccess) {
        env.context.fusesEnabled = fuses != 0 ? 1 : 0;
        env.context.fuseMask = fuses;
    } else {
        env.log.AddText("Error: Security Fuse Read Comm Error");
    }
}

StatusCode CDeviceOperations::SetLimits(const CMemoryLimits& limits) {
    return ::SetLimits(m_env.device, limits);
}

int CDeviceOperations::ApplyLimits(const CMemoryLimits& limits) {
    return ::ApplyLimits(m_env.device, limits);
}

StatusCode CDeviceOperations::ApplyDocumentLimits() {
    // A transfer or a partly refused Limits command may have left its own RAM
    // window on the programmer; the device is programmed from the document's.
    return IsProm() ? SendLimits(Link(), &Ui(), Context().limits) : kSuccess;
}

StatusCode CDeviceOperations::SetFuses(uint32_t mask) {
    const StatusCode status = Link().SendFuses(&Ui(), mask, m_env.device.facts.pldOnly ? 1 : 0);
    if (status == kCommError)
        AddText("Error:Set Fuse Comm Error");
    else if (status != kSuccess)
        Log().AddMessage(status);
    return status;
}

std::string CDeviceOperations::FuseRefusal(uint32_t mask) const {
    const CDevice* device = Context().currentDevice;
    if (!device)
        return "no device is selected";
    for (int bit = 0; bit < 32; ++bit) {
        if (((mask >> bit) & 1) && device->fuseValid[bit] != 1)
            return "fuse " + std::to_string(bit) + " is not a fuse of " +
                   std::string(device->Name()) + "; nothing was sent";
    }
    return {};
}

StatusCode CDeviceOperations::ApplyFuses(uint32_t mask) {
    // The document changes only when the programmer took the fuses, so that it
    // always says what the programmer will program; switched off, the mask is
    // kept for the next time they are switched on.
    const StatusCode status = SetFuses(mask);
    if (status == kSuccess) {
        Context().fusesEnabled = mask != 0 ? 1 : 0;
        if (mask != 0)
            Context().fuseMask = mask;
    }
    return status;
}

void CDeviceOperations::OnSecurityFuse() {
    CDeviceContext& context = Context();
    if (!context.currentDevice)
        return;
    CSecurityFuseDlg dialog(*context.currentDevice, context.fusesEnabled != 0, context.fuseMask);
    if (Ui().RunModal(dialog) != IDOK)
        return;
    ApplyFuses(dialog.enabled ? dialog.mask : 0);
    Ui().RefreshViews();
}

void CDeviceOperations::OnLimits() {
    CDeviceContext& context = Context();
    if (!context.currentDevice)
        return;
    const uint32_t ramTop = CDeviceSelection(m_env.device).GetProgrammerRamSize();
    CLimitsDlg dialog(*context.currentDevice, context.limits, ramTop);
    if (Ui().RunModal(dialog) == IDOK && ApplyLimits(dialog.limits) == 1)
        context.limits = dialog.limits;
    Ui().RefreshViews();
}

std::string CDeviceOperations::PreCheckRefusal(int choice) const {
    if (!((m_env.preCheckMask >> (choice - kPreCheckNone)) & 1))
        return "the programmer does not offer this check";
    return {};
}

void CDeviceOperations::OnProgramChecks() {
    CDeviceContext& context = Context();
    CProgramChecksDlg dialog(m_env.preCheckMask, context.preCheck, context.postCheck);
    if (Ui().RunModal(dialog) == IDOK) {
        context.preCheck = dialog.preCheck;
        context.postCheck = dialog.postCheck;
    }
    Ui().RefreshViews();
}

std::string CDeviceOperations::EmulationRefusal() const {
    const CDeviceContext& context = Context();
    if (context.emulationState == 0)
        return "this programmer has no EPROM emulation";
    if (!context.currentDevice || context.currentDevice->kind != DeviceKind::Prom)
        return "EPROM emulation needs a memory device";
    return {};
}

void CDeviceOperations::SetEmulation(bool on) {
    if (on != (Context().emulationState == 2))
        OnEmulation();
}

void CDeviceOperations::OnEmulation() {
    CDeviceContext& context = Context();
    if (context.emulationState == 2) {
        context.emulationState = 1;
        Link().EmulationOff(&Ui());
    } else {
        if (context.emulationState != 0)
            context.emulationState = 2;
        Link().EmulationOn(&Ui());
    }
    Ui().RefreshViews();
}
