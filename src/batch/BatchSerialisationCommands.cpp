// The batch serialisation commands: the settings of the Serialisation dialog,
// one command a setting. Every one that succeeds also turns serialisation on,
// but OL0, which turns it off.
#include <algorithm>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "batch/BatchProcessor.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "serialisation/SerialNumberRun.h"

using namespace batch;

bool CBatchProcessor::RefusedOnPld() {
    if (!IsPld())
        return false;
    Report("serialisation not applicable for PLDs");
    return true;
}

void CBatchProcessor::SerialisationChanged(bool enabled) {
    m_document.context.serialisationEnabled = enabled ? 1 : 0;
    std::string error;
    if (!m_document.serialisation.Persist(m_app.Store(), m_document.context.serialisationEnabled,
                                          error))
        Report("Error: " + error);
}

uint32_t CBatchProcessor::LastDeviceByte() const {
    const CDevice* device = m_document.context.currentDevice;
    return static_cast<uint32_t>(
        (uint64_t{device->dataWidth} / 8) * (uint64_t{device->topAddress} + 1) - 1);
}

int CBatchProcessor::DigitAfter(size_t pos) const {
    pos = SkipBlanks(m_line, pos);
    if (pos < m_line.size() && m_line[pos] >= '0' && m_line[pos] <= '9')
        return m_line[pos] - '0';
    return -1;
}

void CBatchProcessor::SerialisationSwitch(const Command& command, size_t) {
    if (command.word[2] == '0') {
        SerialisationChanged(false);
        return Report("Serialisation disabled");
    }
    if (RefusedOnPld())
        return;
    SerialisationChanged(true);
    Report("Serialisation enabled");
}

void CBatchProcessor::SerialStorageType(const Command& command, size_t) {
    if (RefusedOnPld())
        return;
    CSerialSettings& settings = m_document.serialisation.settings;
    const bool ascii = command.word[2] == 'A';
    const bool decimal = command.word[3] == 'D';
    const std::string& next = settings.nextValue;
    if (decimal && (next.empty() || next.find_first_not_of("0123456789") != std::string::npos)) {
        if (ascii) {
            Report("Set ASCII-DEC serialisation mode failed");
            return ErrorBox(
                "set ASCII-DEC serialisation mode failed.\ndefine next value to decimal first.");
        }
        Report("Set BCD serialisation mode failed");
        return ErrorBox("set BCD serialisation mode failed.\ndefine next value as decimal first.");
    }
    if (!ascii && settings.bytesUsed > 4) {
        settings.bytesUsed = 4;
        Report("Limiting serialisation data length to 32 bit number");
    }
    settings.storage = ascii ? (decimal ? SerialStorage::AsciiDecimal : SerialStorage::AsciiHex)
                             : (decimal ? SerialStorage::Bcd : SerialStorage::Hex);
    SerialisationChanged(true);
    Report(ascii
               ? (decimal ? "Set ASCII-DEC serialisation mode" : "Set ASCII-HEX serialisation mode")
               : (decimal ? "Set BCD serialisation mode" : "Set Hex serialisation mode"));
}

void CBatchProcessor::SerialBytesUsed(const Command&, size_t pos) {
    CSerialSettings& settings = m_document.serialisation.settings;
    const int n = DigitAfter(pos);
    if (n < 1 || static_cast<unsigned>(n) > CSerialSettings::MaxBytes(settings.storage)) {
        Report("Failed to set bytes used serialisation mode");
        return ErrorBox("Invalid parameter in\nSet 'Bytes Used' serialisation mode");
    }
    settings.bytesUsed = static_cast<unsigned>(n);
    SerialisationChanged(true);
    Report("Set serialisation byte count = " + std::to_string(n));
}

void CBatchProcessor::SerialNextValue(const Command&, size_t pos) {
    CSerialSettings& settings = m_document.serialisation.settings;
    std::string field;
    if (!Hex(pos, 8, field))
        return;
    const std::string digits =
        field.substr(std::min(field.find_first_not_of('0'), field.size() - 1));
    if (digits.size() > settings.MaxDigits()) {
        Report("Failed to set new serialisation serial number");
        return ErrorBox("serialisation serial number too big for bytes used");
    }
    // The one setter refuses letters in a decimal type, which would encode as
    // nothing. A number the journal holds is a line's rule, as in vantor-batch's
    // options: the run goes on from the next free one, said (a file run again the
    // next day must not stop at its own OLNV).
    if (const std::string problem = SetNextValue(settings, digits, nullptr); !problem.empty()) {
        Report("Failed to set new serialisation serial number");
        return ErrorBox(problem);
    }
    SerialisationChanged(true);
    Report("New serialisation number = " + digits);
    if (CStationDatabase* journal = m_document.serialisation.Journal()) {
        std::string error;
        const auto moved = PassUsedNumbers(settings, *journal, error);
        if (!moved)
            Report("Error: " + error);
        else if (!moved->empty())
            Report(*moved);
    }
}

void CBatchProcessor::SerialDigitAddress(const Command&, size_t pos) {
    CSerialSettings& settings = m_document.serialisation.settings;
    pos = SkipBlanks(m_line, pos);
    const int n =
        pos < m_line.size() && m_line[pos] >= '0' && m_line[pos] <= '7' ? m_line[pos] - '0' : -1;
    std::string error;
    std::string field;
    if (n < 0) {
        error = "Invalid serialisation digit address found";
    } else {
        ++pos;
        if (!Hex(pos, 8, field))
            return;
        if (HexValue(field) > LastDeviceByte())
            error = "Invalid serialisation digit address\n Address not in device range";
    }
    if (!error.empty()) {
        Report("Failed to set new serialisation digit address");
        return ErrorBox(error);
    }
    settings.digitAddress[n] = HexValue(field);
    SerialisationChanged(true);
    Report("Serialisation digit" + std::to_string(n) + " = address " + field);
}

// Every digit address from digit 0's, stepping through the device's bytes and
// round past either end.
void CBatchProcessor::SerialEndian(const Command& command, size_t) {
    CSerialSettings& settings = m_document.serialisation.settings;
    const bool big = command.word[3] == 'B';
    const uint32_t a0 = settings.digitAddress[0];
    const uint64_t span = uint64_t{LastDeviceByte()} + 1;
    for (unsigned k = 0; k < CSerialSettings::kDigits; ++k) {
        const uint64_t step = k % span;
        settings.digitAddress[k] = big ? static_cast<uint32_t>((a0 + span - step) % span)
                                       : static_cast<uint32_t>((a0 + step) % span);
    }
    SerialisationChanged(true);
    Report(big ? "Serialisation Big Endian set" : "Serialisation Little Endian set");
}

void CBatchProcessor::SerialSocketPlacement(const Command& command, size_t pos) {
    if (RefusedOnPld())
        return;
    CSerialSettings& settings = m_document.serialisation.settings;
    const char letter = command.word[3];
    const int sockets = m_frame.programmerInfo.socketCount;
    if (sockets <= 1)
        return Report(std::string("Multi-socketed programmer command OLS") + letter + " ignored");
    if (letter == 'S' || letter == 'U') {
        settings.placement = letter == 'S' ? SerialPlacement::Same : SerialPlacement::Unique;
        SerialisationChanged(true);
        return Report(letter == 'S' ? "Set All-Socket-Same serialisation mode"
                                    : "Set All-Socket-Unique serialisation mode");
    }
    const int n = DigitAfter(pos);
    if (n < 0) {
        Report("Failed to set Single-Socket serialisation mode");
        return ErrorBox("Invalid parameter in\nSet Single-Socket serialisation mode");
    }
    if (n < 1 || n > sockets) {
        Report("Failed to set Single-Socket serialisation mode");
        return ErrorBox(
            "Single-Socket serialisation mode error:\nInvalid Socket parameter for connected "
            "programer.");
    }
    settings.placement = SerialPlacement::OneSocket;
    settings.socketNumber = n;
    SerialisationChanged(true);
    Report("Set Socket" + std::to_string(n) + "-only serialisation mode");
}
