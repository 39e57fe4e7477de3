// The programming cycle: program, load, verify, empty check and vector test.
#include "catalogue/BitModes.h"
#include "catalogue/CommandFrame.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/DeviceSelection.h"
#include "catalogue/ResponseLog.h"
#include "catalogue/ResultDlg.h"
#include "catalogue/Statistics.h"
#include "link/ProgrammerLink.h"
#include "operations/DeviceOperationSteps.h"
#include "operations/DeviceOperations.h"
#include "resources/DialogIds.h"
#include "resources/StringTable.h"

using device_operations::GroupLine;
using device_operations::NamesSockets;
using device_operations::SocketsIn;

namespace {

// A run that passed counts at least the one device even when no socket reads as occupied.
uint32_t PassedDevices(uint16_t occupied) {
    const uint32_t devices = SocketsIn(occupied);
    return devices == 0 ? 1 : devices;
}

// What the answer to P0/P1 says about the numbers the download put into the
// sockets: only a refusal before programming began proves no socket got one.
ProgramOutcome OutcomeOf(StatusCode status, bool occupiedKnown) {
    switch (status) {
        case kSuccess:
            return occupiedKnown ? ProgramOutcome::Passed : ProgramOutcome::MayCarry;
        case kElectronicIdFail:
        case kIllegalBitPattern:
        case kDeviceNotEmpty:
        case kNotSupported:
        case kDeviceConnectionError:
        case kDeviceReversed:
        case kWrongAdaptor:
        case kWrongDevice:
        case kDeviceNotSupported:
        case kWrongBitMode:
            return ProgramOutcome::NotProgrammed;
        default:
            return ProgramOutcome::MayCarry;
    }
}

}  // namespace

CDeviceOperations::CDeviceCommand::CDeviceCommand(CDeviceOperations& operations)
    : m_operations(operations),
      m_frame(operations.m_env.device.busy, operations.m_env.device.lastStatus, operations.Ui()),
      m_admitted(m_frame.Entered() && operations.Admit()) {}

CDeviceOperations::CDeviceCommand::~CDeviceCommand() {
    if (m_admitted && m_operations.m_abandoned)
        m_operations.ReportAbandoned();
}

StatusCode CDeviceOperations::Operate(const std::function<StatusCode(CUserInterface*)>& operation) {
    const StatusCode status = RunDeviceOperation(operation);
    m_env.device.lastStatus = status;
    return status;
}

void CDeviceOperations::CountProgramFailure(StatusCode status, CDeviceCount count) {
    CStatistics& statistics = m_env.device.statistics;
    switch (status) {
        case kProgramFail:
        case kSecurityFuseFail:
            statistics.AddProgramPassed(count.passed);
            statistics.AddProgramFailed(count.failed);
            break;
        case kTestVectorsFail:
            statistics.AddProgramPassed(count.passed);
            statistics.AddVectorFailed();
            break;
        case kIllegalBitPattern:
        case kDeviceNotEmpty:
            statistics.AddPreProgFailed(count.failed);
            break;
        default:
            break;
    }
}

void CDeviceOperations::ReportMaskUnknown(unsigned caption) {
    // The programmer passed the run but cannot say for which sockets: nothing
    // can be counted, and the run is not reported as a pass.
    m_env.device.lastStatus = kCommError;
    AddText("Error: Socket Mask Comm Error");
    ReportFailure(kCommError, caption, " ");
}

void CDeviceOperations::OnProgram() {
    CDeviceContext& context = Context();
    StatusCode& lastStatus = m_env.device.lastStatus;
    bool passed = false;
    {
        CDeviceCommand command(*this);
        if (!command.Admitted())
            return;
        CDevice& device = *context.currentDevice;
        CWaitBoxGuard wait(Ui(), {WaitDlg::kProgramming, "Programming", "Programming Device"});
        if (const StatusCode limits = ApplyDocumentLimits(); limits != kSuccess) {
            wait.Close();
            lastStatus = limits;
            ReportFailure(limits, kCaptionProgrammingError, " ");
            return;
        }
        const bool serialised = context.serialisationEnabled && m_env.serialisation;
        if (device.kind != DeviceKind::Pld) {
            if (serialised) {
                // The records go down before the device of the word is chosen.
                if (!m_env.serialisation->Reserve())
                    return;
                wait.SetStatus("Sending Serial Data...");
                if (!m_env.serialisation->DownloadSerialNumber()) {
                    Ui().MessageBox("Programming cycle aborted - Failed to set serialisaton data!",
                                    "", MsgButtons::Ok, MsgIcon::None);
                    m_env.serialisation->Abort();
                    return;
                }
                const int lane = m_env.serialisation->ChooseLane();
                if (lane < 0) {
                    m_env.serialisation->Abort();
                    return;
                }
                wait.SetStatus("Programming Device...");
                SelectSocket(lane);
            } else if (!PromptDeviceNumber()) {
                return;
            }
        }
        Link().SendPreCheck(&Ui(), context.preCheck);
        const int withCheck = context.preCheck != kPreCheckNone ? 1 : 0;
        const StatusCode status = Operate(
            [this, withCheck](CUserInterface* ui) { return Link().ProgramDevice(ui, withCheck); });
        // Serialisation joins here too: the mode goes back after the serial data.
        if (serialised &&
            (device.kind == DeviceKind::Prom || (device.kind == DeviceKind::Other && Multi()))) {
            CDeviceSelection(m_env.device).SendBitMode(device.bitMode);
        }
        wait.Close();
        Ui().RefreshViews();
        if (m_abandoned) {
            if (serialised)
                m_env.serialisation->Abandoned();
            return;
        }

        uint16_t occupied = 0;
        const bool occupiedKnown = OccupiedMask(occupied);
        const ProgramOutcome outcome = OutcomeOf(status, occupiedKnown);
        // Before the report, so that the failure stays the run's last line.
        if (serialised && outcome != ProgramOutcome::Passed)
            m_env.serialisation->AfterProgram(outcome);
        if (status != kSuccess) {
            const std::string suffix = SocketSuffix();
            ReportFailure(status, kCaptionProgrammingError, suffix);
            CountProgramFailure(status, CountAfterFailure(occupiedKnown, occupied));
        } else if (!occupiedKnown) {
            ReportMaskUnknown(kCaptionProgrammingError);
        } else {
            AdvanceLane();
            Log().AddMessage(kProgramPass);
            m_env.device.statistics.AddProgramPassed(PassedDevices(occupied));
            passed = true;
            if (serialised)
                m_env.serialisation->AfterProgram(outcome);
        }
        Ui().RefreshViews();
    }
    // After a failed run the checksum would overwrite its status with its own.
    if (passed && context.postCheck == kPostCheckChecksum)
        OnChecksum();
}

void CDeviceOperations::OnLoad() {
    CDeviceContext& context = Context();
    StatusCode& lastStatus = m_env.device.lastStatus;
    CDeviceCommand command(*this);
    if (!command.Admitted())
        return;
    if (IsProm()) {
        if (!ApplyLimits(context.limits)) {
            lastStatus = kIllegalAddress;
            ShowResult(Ui(), kIllegalAddress, kCaptionLoadError);
            return;
        }
        if (!PromptDeviceNumber())
            return;
        Ui().RefreshViews();
    }
    CWaitBoxGuard wait(Ui(), {WaitDlg::kLoad, "Load Device", "Loading Device"});
    const StatusCode status = Operate([this](CUserInterface* ui) { return Link().LoadDevice(ui); });
    Ui().RefreshViews();
    if (m_abandoned)
        return;
    if (status != kSuccess) {
        const std::string suffix = SocketSuffix();
        wait.Close();
        ReportFailure(status, kCaptionLoadError, suffix);
        Ui().RefreshViews();
        return;
    }

    if (IsPld() || !Multi()) {
        std::string figure;
        const StatusCode checksum = Link().QueryChecksum(&Ui(), figure);
        NoteChecksum(checksum, figure);
        wait.Close();
        if (checksum != kSuccess) {
            // The device is in RAM, but its figure is not known: not a clean pass.
            lastStatus = checksum;
            Log().AddMessage(checksum);
        } else {
            AddText("Load Complete, " + figure);
        }
    } else {
        const int groups = SocketGroupCount(context.currentDevice->bitMode);
        for (int group = 0; group < groups; ++group) {
            SelectSocket(group);
            std::string figure;
            const StatusCode checksum = Link().QueryChecksum(&Ui(), figure);
            NoteChecksum(checksum, figure);
            if (checksum != kSuccess) {
                lastStatus = checksum;
                Log().AddMessage(checksum);
                continue;
            }
            if (groups == 1) {
                AddText("Load Complete, " + figure);
            } else {
                if (group == 0)
                    AddText("Load Complete");
                AddText(GroupLine(group, groups, figure));
            }
        }
        wait.Close();
    }

    // The document follows the fuses the master device had.
    ReadFuseState(m_env.device);
    Ui().RefreshViews();
}

void CDeviceOperations::OnVerify() {
    StatusCode& lastStatus = m_env.device.lastStatus;
    CDeviceCommand command(*this);
    if (!command.Admitted())
        return;
    CWaitBoxGuard wait(Ui(), {WaitDlg::kVerify, "Device Verification", "Verifying Device"});
    if (const StatusCode limits = ApplyDocumentLimits(); limits != kSuccess) {
        wait.Close();
        lastStatus = limits;
        ReportFailure(limits, kCaptionError, " ");
        return;
    }
    if (!IsPld() && !PromptDeviceNumber()) {
        wait.Close();
        Ui().RefreshViews();
        return;
    }
    const StatusCode status =
        Operate([this](CUserInterface* ui) { return Link().VerifyDevice(ui); });
    wait.Close();
    if (m_abandoned)
        return;
    uint16_t occupied = 0;
    const bool occupiedKnown = OccupiedMask(occupied);
    if (status != kSuccess) {
        const std::string suffix = SocketSuffix();
        ReportFailure(status, kCaptionError, suffix);
        if (status == kVerifyFail) {
            const CDeviceCount count = CountAfterFailure(occupiedKnown, occupied);
            m_env.device.statistics.AddVerifyFailed(count.failed);
            m_env.device.statistics.AddVerifyPassed(count.passed);
        }
    } else if (!occupiedKnown) {
        ReportMaskUnknown(kCaptionError);
    } else {
        m_env.device.statistics.AddVerifyPassed(PassedDevices(occupied));
        Log().AddMessage(kVerifyPass);
    }
    Ui().RefreshViews();
}

void CDeviceOperations::OnEmptyCheck() {
    CDeviceCommand command(*this);
    if (!command.Admitted())
        return;
    const StatusCode status = Operate([this](CUserInterface* ui) { return Link().EmptyCheck(ui); });
    if (m_abandoned)
        return;
    if (status != kSuccess)
        ReportFailure(status, kCaptionError, NamesSockets(status) ? SocketSuffix() : " ");
    else
        Log().AddMessage(kEmptyCheckPass);
    Ui().RefreshViews();
}

void CDeviceOperations::OnVectorTest() {
    CDeviceCommand command(*this);
    if (!command.Admitted())
        return;
    StatusCode status = Operate([this](CUserInterface* ui) { return Link().VectorTest(ui); });
    if (m_abandoned)
        return;
    if (status != kSuccess) {
        if (m_env.device.facts.pldOnly && status == kNotSupported)
            status = kNoTestVectors;
        else if (m_env.device.facts.vectorTestRefusedAsCommError && status == kCommError)
            status = kNotSupported;
        m_env.device.lastStatus = status;
        ShowResult(Ui(), status, kCaptionError);
        Log().AddMessage(status);
    } else {
        Log().AddMessage(kTestVectorPass);
    }
    Ui().RefreshViews();
}
