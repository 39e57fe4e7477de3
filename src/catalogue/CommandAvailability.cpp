#include "catalogue/CommandAvailability.h"

#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "link/ProgrammerLink.h"
#include "resources/CommandIds.h"

namespace {

enum class Needs {
    Nothing,
    NoBlockTransfer,
    FreeAndReady,  // no memory edit, link ready
    Device,        // and a device selected
    DeviceFuse,    // and it has a valid fuse
    DeviceProm,    // and it is a Prom
    DeviceNotPld,
    DevicePld,
    DevicePldNotJam,  // a Pld while the format is not "K"
    DeviceCrc,        // not a Pld, or the format is "K"
    Update,           // the model can be updated, free, ready
    Emulation,        // emulation available, free, ready, a Prom
    EditConnected,    // the memory editor is open and the link connected
};

enum class Checked { Never, Serialisation, EmulationOn };

struct Rule {
    unsigned command;
    Needs needs;
    Checked checked;
};

// The search stops at the first row for a command, so a second row for it would have no effect. A
// row with Needs::Nothing and Checked::Never gives the same state as no row.
constexpr Rule kRules[] = {
    {kCmdSelectDevice, Needs::FreeAndReady, Checked::Never},
    {kCmdCommsSetup, Needs::NoBlockTransfer, Checked::Never},
    {kCmdProgramChecks, Needs::Device, Checked::Never},
    {kCmdSecurityFuse, Needs::DeviceFuse, Checked::Never},
    {kCmdBitMode, Needs::DeviceProm, Checked::Never},
    {kCmdSerialisation, Needs::DeviceNotPld, Checked::Serialisation},
    {kCmdProgram, Needs::Device, Checked::Never},
    {kCmdLoad, Needs::Device, Checked::Never},
    {kCmdVerify, Needs::Device, Checked::Never},
    {kCmdEmptyCheck, Needs::Device, Checked::Never},
    {kCmdVectorTest, Needs::DevicePld, Checked::Never},
    {kCmdChecksum, Needs::Device, Checked::Never},
    {kCmdLinkCount, Needs::DevicePldNotJam, Checked::Never},
    {kCmdCrc, Needs::DeviceCrc, Checked::Never},
    {kCmdEditMemory, Needs::DeviceNotPld, Checked::Never},
    {kCmdLimits, Needs::DeviceProm, Checked::Never},
    {kCmdKeypad, Needs::FreeAndReady, Checked::Never},
    {kCmdSendFile, Needs::Device, Checked::Never},
    {kCmdReceiveFile, Needs::Device, Checked::Never},
    {kCmdExitEdit, Needs::Nothing, Checked::Never},
    {kCmdFill, Needs::EditConnected, Checked::Never},
    {kCmdBlockMove, Needs::Nothing, Checked::Never},
    {kCmdGoto, Needs::Nothing, Checked::Never},
    {kCmdUpdateProgrammer, Needs::Update, Checked::Never},
    {kCmdEmulation, Needs::Emulation, Checked::EmulationOn},
    {kCmdStatistics, Needs::FreeAndReady, Checked::Never},
    {kCmdBatch, Needs::Nothing, Checked::Never},
};

bool Enabled(Needs needs, const CAvailabilityInputs& in) {
    // The device, update and emulation needs build on this, so an open memory editor or an awaited
    // reply turns them off together.
    const bool ready = !in.editMode && in.linkReady;
    const bool device = ready && in.deviceSelected;
    const bool pld = in.kind == DeviceKind::Pld;
    switch (needs) {
        case Needs::Nothing:
            return true;
        case Needs::NoBlockTransfer:
            // No link is asked for here, so the command stays enabled while unconnected.
            return !in.blockTransferPending;
        case Needs::FreeAndReady:
            return ready;
        case Needs::Device:
            return device;
        case Needs::DeviceFuse:
            return device && in.deviceHasValidFuse;
        case Needs::DeviceProm:
            return device && in.kind == DeviceKind::Prom;
        case Needs::DeviceNotPld:
            return device && !pld;
        case Needs::DevicePld:
            return device && pld;
        case Needs::DevicePldNotJam:
            // For a Pld, 'K' turns this off and DeviceCrc on; with '0' it is the other way round.
            return device && pld && in.ioFormatCode != 'K';
        case Needs::DeviceCrc:
            return device && (!pld || in.ioFormatCode == 'K');
        case Needs::Update:
            return ready && in.updateSupported;
        case Needs::Emulation:
            // No selected device is asked for: without a current one the kind stays at its default
            // Prom and passes.
            return ready && in.emulationState != 0 && in.kind == DeviceKind::Prom;
        case Needs::EditConnected:
            // ready cannot serve here, as it is false whenever the editor is open; a connected
            // link awaiting a reply still counts.
            return in.editMode && in.linkConnected;
    }
    return true;
}

}  // namespace

CCommandAvailability CommandState(unsigned commandNumber, const CAvailabilityInputs& inputs) {
    CCommandAvailability state;
    for (const Rule& rule : kRules) {
        if (rule.command != commandNumber)
            continue;
        state.enabled = Enabled(rule.needs, inputs);
        switch (rule.checked) {
            case Checked::Never:
                break;
            case Checked::Serialisation:
                // Follows the setting even while the command is disabled.
                state.checked = inputs.serialisationEnabled;
                break;
            case Checked::EmulationOn:
                // 0 takes the item out of the menu, 1 shows it unchecked, 2 shows it checked.
                state.checked = inputs.emulationState == 2;
                state.shown = inputs.emulationState != 0;
                break;
        }
        break;
    }
    return state;
}

CAvailabilityInputs AvailabilityInputs(const CDeviceContext& context, const CProgrammerLink* link,
                                       bool updateSupported) {
    CAvailabilityInputs in;
    in.linkReady = link && link->Connected() && !link->AwaitingReply();
    in.linkConnected = link && link->Connected();
    // A block transfer holds the link awaiting its trailer; reconnecting then
    // would cut it off.
    in.blockTransferPending = link && link->AwaitingReply();
    in.editMode = context.editMode != 0;
    in.deviceSelected = context.deviceSelected != 0;
    if (context.currentDevice) {
        in.kind = context.currentDevice->kind;
        in.deviceHasValidFuse = context.currentDevice->HasValidFuse();
    }
    if (context.ioFormats)
        in.ioFormatCode = context.ioFormats->CurrentCode()[0];
    in.serialisationEnabled = context.serialisationEnabled != 0;
    in.updateSupported = updateSupported;
    in.emulationState = context.emulationState;
    return in;
}
