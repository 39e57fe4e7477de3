// The batch commands on the device, the programmer's RAM and the link.
#include <algorithm>
#include <cstdio>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "batch/BatchProcessor.h"
#include "catalogue/BitModes.h"
#include "catalogue/CommandFrame.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"
#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"
#include "operations/DeviceOperations.h"
#include "serialisation/DownloadRecord.h"

using namespace batch;

namespace {

// One minute, handed to EndDownload when an edit is closed.
constexpr uint32_t kEditPromptMs = 60000;

// Gives upper-case digits without prefix or leading zeros, so 255 becomes "FF" and 0 becomes "0".
// Eight digits and the terminator fit the buffer with room to spare.
std::string HexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// The length test comes first so that the loop can index both texts by one counter. It also makes
// leading zeros count: "0123" and "123" are different codes.
bool SameCodeIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

}  // namespace

// Runs the operation picked by the second letter of the table's word, not of the typed line, so
// the case of the script does not matter. The operation returns nothing; its outcome is read from
// the frame's lastStatus.
void CBatchProcessor::DeviceOperation(const Command& command, size_t) {
    struct Row {
        char letter;
        void (CDeviceOperations::*run)();
        const char* line;
        const char* check;
    };
    // The letters must match the D rows of the command table that name this handler. DS is absent
    // because it has a handler of its own.
    static const Row kRows[] = {
        {'E', &CDeviceOperations::OnEmptyCheck, " when empty checking device",
         "Device empty check error"},
        {'L', &CDeviceOperations::OnLoad, " when loading device", "Device load error"},
        {'P', &CDeviceOperations::OnProgram, " when programming device", "Device program error"},
        {'T', &CDeviceOperations::OnVectorTest, " when vector testing device",
         "Device vector test error"},
        {'V', &CDeviceOperations::OnVerify, " when verifying device", "Device verify error"},
    };
    const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                  [&](const Row& r) { return r.letter == command.word[1]; });
    if (row == std::end(kRows))
        return;
    CDeviceOperations operations = m_frame.DeviceOperations();
    (operations.*row->run)();
    // Copied out now because operations is a local object and ends with this method.
    m_failedSockets = operations.FailedSockets();
    // The extra log text is for a failure only, while CheckStatus runs after success as well.
    if (m_frame.lastStatus != kSuccess)
        Report(row->line);
    CheckStatus(row->check);
}

// An unreadable code returns before anything is changed. With a readable one the transfer settings
// are reset at the end, whether or not the device was found.
void CBatchProcessor::SelectDevice(const Command&, size_t pos) {
    std::string code;
    if (!Hex(pos, 6, code))
        return;
    CDeviceContext& context = m_document.context;
    CManufacturerList& catalogue = m_app.catalogue;
    CManufacturer* foundManufacturer = nullptr;
    CDevice* found = nullptr;
    // The break below leaves only the inner loop, so the test of found is what ends the search
    // through the manufacturers. If a code occurs twice, the first in catalogue order is taken.
    for (size_t m = 0; m < catalogue.size() && !found; ++m)
        for (CDevice* device : catalogue[m]->Devices())
            if (SameCodeIgnoringCase(device->Code(), code)) {
                foundManufacturer = catalogue[m];
                found = device;
                break;
            }
    if (found) {
        // The old pair has to be saved before the next two lines overwrite it.
        context.previousManufacturer = context.currentManufacturer;
        context.previousDevice = context.currentDevice;
        context.currentManufacturer = foundManufacturer;
        context.currentDevice = found;
        // Replaces the status of the previous command, so that an old success cannot be taken for
        // the result of this selection.
        m_frame.lastStatus = kOperationInProgress;
        m_frame.DeviceSelection().SelectDeviceOnProgrammer(code);
        CheckStatus("Device selection error");
    } else {
        QuestionBox("Device selection not found in data file.");
    }
    ResetTransfer();
}

// MH works for all devices, MC is refused for PLDs and MO for everything else. A refusal comes
// before the operation is started, so nothing is asked of the programmer. Whatever is neither H
// nor C is handled as the link count, which fits the three rows that lead here.
void CBatchProcessor::MemoryCheck(const Command& command, size_t) {
    CDeviceOperations operations = m_frame.DeviceOperations();
    const char letter = command.word[1];
    if (letter == 'H') {
        operations.OnChecksum();
        return CheckStatus("Memory check sum error");
    }
    if (letter == 'C') {
        if (IsPld()) {
            Report("CRC not applicable for PLD devices");
            return ErrorBox("CRC error,\nnot applicable for PLD devices");
        }
        operations.OnCrc();
        return CheckStatus("Memory CRC error");
    }
    if (!IsPld()) {
        Report("Link count only applicable for PLD devices");
        return ErrorBox("Link count error,\nonly applicable for PLD devices");
    }
    operations.OnLinkCount();
    CheckStatus("Memory open link count error");
}

// Reads three fields one after the other and tries them on a copy, so a refused set leaves the
// document's limits untouched. It needs a current device, which the ML row demands through
// needsDevice.
void CBatchProcessor::Limits(const Command&, size_t pos) {
    std::string ramStart, deviceStart, deviceStop;
    if (!Hex(pos, 6, ramStart) || !Hex(pos, 6, deviceStart) || !Hex(pos, 6, deviceStop))
        return;
    CDeviceContext& context = m_document.context;
    const CDevice* device = context.currentDevice;
    CMemoryLimits copy = context.limits;
    copy.SetRamStartText(ramStart);
    copy.SetDeviceStartText(deviceStart);
    copy.SetDeviceStopText(deviceStop);
    // Bytes of RAM for one device address, held at 1 or more because the next test divides by it.
    const uint32_t w = static_cast<uint32_t>(std::max(1, BitModeBytesPerAddress(device->bitMode)));
    const uint32_t top = device->topAddress;
    std::string error;
    // The tests form one chain, so only the first broken rule is told and the copy is stored only
    // when none is. With two bytes an address, a RAM start of 101 hex is refused and 100 hex
    // passes. The RAM needed is summed in 64 bits because a high top address times the width could
    // wrap in 32.
    if (copy.RamStart() % w != 0)
        error = "Set Ram Start error: Address Must Be on word boundry";
    else if (copy.DeviceStop() > top)
        error = "Set Device Stop error: Must be less than device size";
    else if (copy.DeviceStop() < copy.DeviceStart())
        error = "Set Device Stop error: Must be greater than device start";
    else if (uint64_t{RamSize()} < uint64_t{top} * w + copy.RamStart() + 1)
        error = "Set Device Stop error: Not enough RAM in the programmer";
    else
        context.limits = copy;
    if (!error.empty())
        ErrorBox(error);
    // The programmer gets what the document now holds: the new limits if they were accepted, the
    // former ones if not.
    KeepingAnswer([&] {
        Report("Memory limit Ram Start = " + ramStart + " hex");
        Report("Memory limit Device Start = " + deviceStart + " hex");
        Report("Memory limit Device Stop = " + deviceStop + " hex");
        m_frame.DeviceOperations().ApplyLimits(context.limits);
    });
}

// The addresses are tested before anything is sent. The fill then works by moving the programmer's
// RAM start and stop to the wanted range, which is why the document's limits are applied again at
// the end.
void CBatchProcessor::Fill(const Command&, size_t pos) {
    std::string start, stop, value;
    if (!Hex(pos, 6, start) || !Hex(pos, 6, stop) || !Hex(pos, 2, value))
        return;
    CProgrammerLink& link = m_frame.Link();
    // A stop equal to RamSize() passes; EditMemory likewise sends RamSize() itself as the RAM
    // stop.
    if (HexValue(stop) > RamSize()) {
        Report("Fill memory fail: ram stop > fitted ram");
        return ErrorBox("Fill memory failure,\nRam stop greater tha fitted programmer ram");
    }
    // Equal addresses are allowed.
    if (HexValue(stop) < HexValue(start)) {
        Report("Fill memory fail: Ram start > Ram Stop");
        return ErrorBox("Fill memory failure,\nRam stop lies below Ram start");
    }
    // Going through the number drops leading zeros, so "000100" is sent as "100".
    if (link.SendRamStart(&m_ui, HexText(HexValue(start))) != kSuccess) {
        Report("Fill memory fail: failed to set ram start");
        return ErrorBox("Fill memory failure,\nfailed to set ram start");
    }
    if (link.SendRamStop(&m_ui, HexText(HexValue(stop))) != kSuccess) {
        Report("Fill memory fail: failed to set ram stop");
        return ErrorBox("Fill memory failure,\nfailed to set ram stop");
    }
    // Lives until the method returns, so it also spans the limits being applied below.
    CWaitBoxGuard wait(m_ui, {6017, "Fill Ram", "Updating programmer"});
    m_frame.lastStatus = link.Fill(&m_ui, value);
    // A failed fill does not return here, because the RAM range has already been moved and still
    // has to be put back.
    if (m_frame.lastStatus != kSuccess) {
        Report("Fill memory command failed");
        ErrorBox("Fill memory command failed");
    } else {
        Report("set " + start + " - " + stop + " to " + value + " hex");
    }
    if (!IsPld())
        KeepingAnswer([&] { m_frame.DeviceOperations().ApplyLimits(m_document.context.limits); });
}

// Takes no range and sends none, so unlike Fill it has no limits to put back.
void CBatchProcessor::FillUnprogrammed(const Command&, size_t) {
    CWaitBoxGuard wait(m_ui, {6017, "Fill Ram", "Updating programmer"});
    m_frame.lastStatus = m_frame.Link().FillUnprogrammed(&m_ui);
    if (m_frame.lastStatus != kSuccess) {
        Report("Fill unprogrammed state failed");
        return ErrorBox("Fill unprogrammed state command failed");
    }
    Report("Ram set to unprogrammed state");
}

// Opens the programmer's RAM window over the whole RAM, downloads the bytes as one data record,
// then restores the window. PLDs are turned away before the arguments are read.
void CBatchProcessor::EditMemory(const Command&, size_t pos) {
    if (IsPld()) {
        Report("Edit not applicable for PLD devices");
        return ErrorBox("Edit failure,\nnot applicable for PLD devices");
    }
    std::string address;
    if (!Hex(pos, 6, address))
        return;
    std::string data;
    // A problem with no data read means there were no digits; with some data it means an odd
    // number of them, as in "ABC", where the last byte lacks its second digit.
    if (const std::string problem = ReadEditData(m_line, pos, data); !problem.empty()) {
        Report(data.empty() ? "Edit fail: No edit data found"
                            : "Edit fail: Data must end on byte boundry");
        return Skip(problem);
    }
    CProgrammerLink& link = m_frame.Link();
    // Each answer is stored in lastStatus within the test, so that CheckStatus finds the status of
    // the step that failed.
    if ((m_frame.lastStatus = link.SendIoFormat(&m_ui, "A")) != kSuccess)
        return CheckStatus("Edit data failed - error setting ioformat");
    if ((m_frame.lastStatus = link.SendRamStart(&m_ui, "0")) != kSuccess)
        return CheckStatus("Edit data failed - error setting ram start");
    if ((m_frame.lastStatus = link.SendRamStop(&m_ui, HexText(RamSize()))) != kSuccess)
        return CheckStatus("Edit data failed - error setting ram stop");
    Report("Sending edit data to programmer...");
    // The failure has already been logged and shown by the time false comes back, so it is not
    // told twice.
    if (!DownloadEditRecords(address, data))
        return;
    // A refused write is a failed command: "Ram edit complete" only for data the
    // programmer took. Its RAM window is the document's again either way.
    CheckStatus("Edit file Error");
    KeepingAnswer([&] {
        m_frame.DeviceOperations().ApplyLimits(m_document.context.limits);
        link.SendOffset(&m_ui, "0");
    });
    // Has to come after CheckStatus, so that a refused edit is not logged as complete.
    if (!m_failed)
        Report("Ram edit complete");
}

// The download of the edit's one record and the end record; lastStatus gets the
// programmer's answer. False, with the failure told, when no answer came.
bool CBatchProcessor::DownloadEditRecords(const std::string& address, const std::string& data) {
    CProgrammerLink& link = m_frame.Link();
    if (link.BeginDownload(&m_ui) != kSuccess) {
        Report("Edit fail: Data could not be sent to programmer");
        ErrorBox("Edit failure,\nData could not be sent to programmer");
        return false;
    }
    // Data and end record are joined in one buffer and go out in a single call, the end record
    // last.
    std::vector<uint8_t> records = CDownloadRecord::Data(address, data);
    const std::vector<uint8_t> end = CDownloadRecord::End();
    records.insert(records.end(), end.begin(), end.end());
    // The result is a status with 0 for success, not a count of bytes.
    const int sent = link.DownloadData(records.data(), records.size());
    // Called even if sending failed, so that a download once begun is also ended.
    const StatusCode status = link.EndDownload(&m_ui, kEditPromptMs);
    // kCommError alone is ambiguous: without a reply the link failed, but with one it is the
    // programmer's own answer, which is passed on through lastStatus for the caller to judge.
    if (sent != 0 || (status == kCommError && !link.ReplyArrived())) {
        Report("Edit fail: Data was not sent correctly");
        ErrorBox("Edit failure,\nData was not sent correctly");
        return false;
    }
    m_frame.lastStatus = status;
    return true;
}

// Success is set whatever the link did, since the result of the call is not looked at.
void CBatchProcessor::Local(const Command&, size_t) {
    m_frame.Link().ReturnToLocal(&m_ui, m_frame.programmerInfo.answersLocalModeOnParallel);
    m_frame.lastStatus = kSuccess;
}

void CBatchProcessor::Reconnect(const Command&, size_t) {
    CProgrammerLink& link = m_frame.Link();
    // Bytes still waiting from before must go first, or the probe could read them as its answer.
    link.PurgeReceive();
    if (!link.Probe(&m_ui)) {
        m_frame.lastStatus = kCommError;
        return ErrorBox("Port connection failed");
    }
    // Reset only after the probe succeeded; a failed connection returns above with the earlier
    // answer in place.
    m_answer = kContinue;
    // A programmer back from local mode has forgotten the device: without it the
    // next device command would run on its default.
    if (m_document.context.deviceSelected && m_document.context.currentDevice) {
        // Set for the same reason as in SelectDevice: the status checked below must come from this
        // selection.
        m_frame.lastStatus = kOperationInProgress;
        const std::string code(m_document.context.currentDevice->Code());
        m_frame.DeviceSelection().SelectDeviceOnProgrammer(code);
        CheckStatus("Device selection error");
    }
}

// The command word is the opening quote itself, so pos is already at the text. It must not lie
// beyond the end of the line, where substr would throw.
void CBatchProcessor::DisplayMessage(const Command&, size_t pos) {
    int beeps = 0;
    const std::string text = DecodeDisplayText(std::string_view(m_line).substr(pos), beeps);
    // The beeps come before the box because the box holds the run until it is answered.
    for (int i = 0; i < beeps; ++i)
        m_ui.Beep(BeepKind::Simple);
    // An answer other than OK counts as a wish to stop and is passed on through m_answer;
    // lastStatus is left alone.
    if (m_ui.MessageBox(text, "", MsgButtons::OkCancel, MsgIcon::Information) == IDOK)
        Report("User information displayed");
    else
        m_answer = kAbort;
}
