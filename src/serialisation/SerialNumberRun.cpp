/*
 * Reserves serial numbers in the station journal, writes them into the programmer's RAM as
 * download records, and commits or releases them once the outcome of programming is known. A run
 * goes through Reserve, DownloadSerialNumber and AfterProgram, with Abort and Abandoned as the
 * early ways out. The reserved numbers in m_entries and the count of programmed devices in
 * m_lanesPassed together decide whether numbers may still be given back. The free functions check
 * the setup, step over used numbers and settle reservations that an ended run left open.
 */
#include "serialisation/SerialNumberRun.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "catalogue/BitModes.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/ResponseLog.h"
#include "common/EventStream.h"
#include "common/HexText.h"
#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"
#include "resources/MessageIds.h"
#include "resources/StringTable.h"
#include "serialisation/DownloadRecord.h"

namespace {

constexpr uint32_t kPromptTimeoutMs = 60000;
constexpr unsigned kSetBitModeCommand = 9031;  // "SM %s \r"
constexpr uint32_t kModeTimeoutMs = 10000;

constexpr const char* kPartialSetRefused =
    "Programming aborted -- serialisaton mode not supported\nOnly Gang and full Set modes "
    "supported.";
constexpr const char* kGang32Refused =
    "Programming aborted -- 32 Bit Gang serialisaton mode\nnot supported by the prgrammer.";
constexpr const char* kNoBlockMove =
    "Programming aborted -- Feature not supported by the Programmer.\nContact your Tolm "
    "representative for a software update.";

// Modes that split a word over part of a set: no socket holds a whole number.
constexpr uint16_t kPartialSetModes[] = {9201, 9202, 9205, 9211, 9212,
                                         9213, 9214, 9230, 9237, 9238};
// Modes in which every socket already reads its own image.
constexpr uint16_t kSetModes[] = {9188, 9189, 9190, 9191, 9203, 9206, 9208, 9215,
                                  9216, 9219, 9220, 9231, 9233, 9239, 9240};
constexpr uint16_t kGang32Modes[] = {9185, 9186, 9187, 9234, 9241, 9242};

template <size_t N>
bool In(const uint16_t (&modes)[N], uint16_t mode) {
    return std::find(std::begin(modes), std::end(modes), mode) != std::end(modes);
}

// The set mode in which every socket reads its own image; 0 when the mode stays.
uint16_t SetModeOf(uint16_t mode, int socketCount) {
    // Modes that share a case end in the same set mode. The modes in kSetModes have no case here,
    // so they give 0 and DownloadToSockets then skips both the mode change and the block moves.
    switch (mode) {
        case 9181:
            return 9188;
        case 9182:
        case 9183:
        case 9184:
            return 9189;
        case 9200:
            return 9203;
        case 9229:
            // A four-socket unit refuses the eight-socket "8 Bit 1 of 8"; its
            // own set mode is "8 Bit 1 of 4".
            return socketCount == 4 ? 9231 : 9203;
        case 9204:
            return 9206;
        case 9207:
        case 9217:
        case 9218:
            return 9208;
        case 9209:
            return 9215;
        case 9210:
            return 9216;
        case 9232:
        case 9235:
        case 9236:
            return 9233;
        default:
            return 0;
    }
}

// Sends a bit mode and its even/odd setting; true when the programmer took both.
bool SendMode(const CSerialEnvironment& env, uint16_t id) {
    const CBitModeEntry* entry = FindBitMode(id);
    if (!entry ||
        env.link.Transact(&env.ui, kSetBitModeCommand, entry->code, kModeTimeoutMs) != kSuccess)
        return false;
    // A negative lane marks a mode without an even/odd setting, for which the mode command alone
    // is enough.
    return entry->lane < 0 || env.link.SendLsb(&env.ui, entry->lane) == kSuccess;
}

// Bytes per word times the number of addresses: a 16-bit device with top address 0x7FFF gives 2 *
// 0x8000 = 0x10000. The division is in whole bytes, so a width below 8 gives 0, and
// SerialSetupProblem then refuses the digit addresses.
uint32_t ImageSize(const CDevice& device) {
    return static_cast<uint32_t>(device.dataWidth / 8) * (device.topAddress + 1);
}

// The box, and its text as the response line a run without a person ends on.
void Refuse(const CSerialEnvironment& env, const std::string& text) {
    env.ui.MessageBox(text, "", MsgButtons::Ok, MsgIcon::None);
    std::string line = text;
    // The log takes the text as one line, so the breaks meant for the box become blanks.
    std::replace(line.begin(), line.end(), '\n', ' ');
    env.log.AddText("Error: " + line);
}

// "100 (socket 1), 101 (socket 2)": the numbers of a word and where they go.
std::string NumbersText(const std::vector<CSerialEntry>& entries) {
    std::string text;
    for (const CSerialEntry& entry : entries) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(entry.number);
        // Socket 0 is what Reserve asks for when all sockets share one number, so there is no
        // single place to name.
        if (entry.socket > 0)
            text += " (socket " + std::to_string(entry.socket) + ")";
    }
    return text;
}

// The records of one number written into one image.
void AppendDigits(const CSerialSettings& settings, const std::vector<uint8_t>& bytes, uint32_t base,
                  std::vector<uint8_t>& out) {
    // Most significant first in bytes; digit 0 (the last byte) goes out first.
    for (unsigned k = 0; k < bytes.size(); ++k) {
        // Each digit gets a record of its own because the digit addresses need not be adjacent or
        // in order. For the bytes 12 34, k = 0 sends 34 to base + digitAddress[0] and k = 1 sends
        // 12 to base + digitAddress[1].
        const uint8_t byte = bytes[bytes.size() - 1 - k];
        const std::vector<uint8_t> record =
            CDownloadRecord::Data(base + settings.digitAddress[k], &byte, 1);
        out.insert(out.end(), record.begin(), record.end());
    }
}

}  // namespace

// Returns the first problem found as a piece of a sentence, or an empty text when the setup can be
// used. Without a device the range of the addresses is not checked, but two digits on one address
// are still refused.
std::string SerialSetupProblem(const CSerialSettings& settings, const CDevice* device,
                               int socketCount) {
    if (const std::string problem = settings.Problem(); !problem.empty())
        return "the next value " + settings.nextValue + " cannot be written: " + problem;
    // A digit outside the device or two digits on one byte would write a wrong
    // number.
    const uint32_t imageSize = device ? ImageSize(*device) : 0;
    std::set<uint32_t> used;
    for (unsigned k = 0; k < settings.bytesUsed; ++k) {
        // An image size of 0 has to be tested before the subtraction below: 0 - 1 would wrap to
        // the largest 32-bit value and let every address through. With an image of 0x10000 bytes
        // the last accepted address is 0xFFFF.
        const uint32_t address = settings.digitAddress[k];
        if (device && (imageSize == 0 || address > imageSize - 1))
            return "the address " + HexText(address) + " of digit " + std::to_string(k) +
                   " is not in the device (last address " + HexText(imageSize ? imageSize - 1 : 0) +
                   ")";
        if (!used.insert(address).second)
            return "more than one digit is assigned to the address " + HexText(address);
    }
    // With a single socket the placement plays no part, so a socket number kept from a larger
    // programmer does not block the run.
    if (socketCount > 1 && settings.placement == SerialPlacement::OneSocket &&
        (settings.socketNumber < 1 || settings.socketNumber > socketCount))
        return "socket " + std::to_string(settings.socketNumber) +
               " is not a socket of this programmer (1 to " + std::to_string(socketCount) + ")";
    return {};
}

// Moves the next value past numbers the journal holds as used. An empty text means it was free
// already, a filled one is the notice of the move, and nullopt means failure with the reason in
// error. Only the settings object changes, and only on a move; nothing is saved here.
std::optional<std::string> PassUsedNumbers(CSerialSettings& settings, CStationDatabase& journal,
                                           std::string& error) {
    const auto from = CSerialSettings::ValueOf(settings.storage, settings.nextValue);
    if (!from) {
        error = "the next value " + settings.nextValue + " is not a number of its type";
        return std::nullopt;
    }
    const auto unused = journal.FirstUnused(settings.RangeName(), *from);
    if (!unused) {
        error = journal.Error();
        return std::nullopt;
    }
    if (*unused == *from)
        return std::string();
    const uint64_t largest = CSerialSettings::Largest(settings.storage, settings.bytesUsed);
    // Kept aside because nextValue is overwritten before the notice at the end names the old
    // value.
    const std::string held = settings.nextValue;
    // Past the largest value there is nothing to move to: if the digits allow at most 99 and the
    // journal answers 100, the call fails and nextValue stays as it was.
    if (*unused > largest) {
        error = "no serial number left: the station journal holds every number from " + held +
                " to " + CSerialSettings::TextOf(settings.storage, largest) + " as used";
        return std::nullopt;
    }
    settings.nextValue = CSerialSettings::TextOf(settings.storage, *unused);
    return "serial number " + held + " is already in the station journal; the next is " +
           settings.nextValue;
}

// Makes sure the run holds numbers before anything is downloaded. Numbers already held are kept,
// so in a word of two devices the second one gets the number of the first. Otherwise a missing
// device, a bad setup or a missing journal refuses the run before any number is taken.
bool CSerialNumberRun::Reserve(const CSerialEnvironment& env) {
    if (Holding()) {
        if (env.context.deviceLane != 0 || m_lanesPassed == 0)
            return true;  // a later lane of the word, or the same lane again
        // The lane went back to 0 before the word was complete (the bit mode
        // changed): the devices already programmed carry these numbers.
        Forget(env, true);
    }
    const CSerialSettings& settings = env.settings;
    const CDevice* device = env.context.currentDevice;
    if (!device) {
        Refuse(env, "Serialisation refused: no device is selected.");
        return false;
    }
    if (const std::string problem = SerialSetupProblem(settings, device, env.socketCount);
        !problem.empty()) {
        Refuse(env, "Serialisation refused: " + problem + ".");
        return false;
    }
    const bool multi = env.socketCount > 1;
    if (!env.journal) {
        Refuse(env,
               "Serialisation refused: the station database cannot be used, so the serial "
               "numbers could not be recorded.");
        return false;
    }

    CSerialRequest request;
    request.range = settings.RangeName();
    // The dereference relies on SerialSetupProblem having refused a next value that is not a
    // number of its type.
    request.from = *CSerialSettings::ValueOf(settings.storage, settings.nextValue);
    request.largest = CSerialSettings::Largest(settings.storage, settings.bytesUsed);
    request.device = std::string(device->Name());
    request.programmer = env.programmerSerial;
    // The length of this list is how many numbers are requested. With four sockets, Unique asks
    // for 1, 2, 3 and 4, OneSocket on socket 3 asks for 3 alone, and the shared placement asks for
    // one number under socket 0. A programmer with one socket uses socket 1 whatever the placement
    // says.
    if (!multi)
        request.sockets = {1};
    else if (settings.placement == SerialPlacement::Unique)
        for (int socket = 1; socket <= env.socketCount; ++socket)
            request.sockets.push_back(socket);
    else if (settings.placement == SerialPlacement::OneSocket)
        request.sockets = {settings.socketNumber};
    else
        request.sockets = {0};

    auto entries = env.journal->Reserve(request);
    if (!entries) {
        if (env.journal->RangeExhausted())
            Refuse(env, "Programming refused -- no serial number left: the " +
                            std::to_string(request.sockets.size()) + " number(s) needed from " +
                            settings.nextValue + " do not fit " +
                            std::to_string(settings.MaxDigits()) + " digits.");
        else
            Refuse(env, "Serialisation refused: " + env.journal->Error());
        return false;
    }
    // Taken over only after the journal has accepted the request, so a refused reservation leaves
    // the run holding nothing.
    m_entries = std::move(*entries);
    m_lanesPassed = 0;
    Tell(env, CRunEvent::Kind::SerialReserved);
    return true;
}

// Reports the held numbers to the event stream, if there is one; numbers and sockets run in
// parallel, one pair for each entry. The range is read from the first entry because a reservation
// is made for a single range. It must run before m_entries is cleared, or no event goes out.
void CSerialNumberRun::Tell(const CSerialEnvironment& env, CRunEvent::Kind kind) const {
    if (!env.events || m_entries.empty())
        return;
    CRunEvent event;
    event.kind = kind;
    for (const CSerialEntry& entry : m_entries) {
        event.numbers.push_back(entry.number);
        event.sockets.push_back(entry.socket);
    }
    event.text = m_entries.front().range;
    env.events->Emit(event);
}

// Sends the records and the end record as one download and returns true only when the programmer
// accepted it.
bool CSerialNumberRun::SendNumbers(const CSerialEnvironment& env,
                                   const std::vector<uint8_t>& records) {
    CProgrammerLink& link = env.link;
    if (link.BeginDownload(&env.ui) != kSuccess)
        return false;
    std::vector<uint8_t> all = records;
    const std::vector<uint8_t> end = CDownloadRecord::End();
    all.insert(all.end(), end.begin(), end.end());
    // The result is tested only after EndDownload, so a download that has begun is also ended when
    // the data did not all go out.
    const int sent = link.DownloadData(all.data(), all.size());
    // A download the programmer refused, or records that did not all go out,
    // must not be followed by programming: the device would get no number or
    // the previous one.
    const StatusCode status = link.EndDownload(&env.ui, kPromptTimeoutMs);
    // A communication error counts as silence only when no reply arrived. If one did arrive, the
    // status is handled below like any other refusal and is logged.
    if (sent != 0 || (status == kCommError && !link.ReplyArrived()))
        return false;
    if (status != kSuccess) {
        env.log.AddMessage(status);
        return false;
    }
    return true;
}

// Returns 1 when the numbers are in the programmer's RAM and 0 when programming must not follow.
// Holding no numbers also gives 0, so Reserve has to come first. Modes that split a word over part
// of a set are refused before anything is sent.
int CSerialNumberRun::DownloadSerialNumber(const CSerialEnvironment& env) {
    const CDevice* device = env.context.currentDevice;
    if (!device || !Holding())
        return 0;
    CSerialSettings copy = env.settings;
    const uint16_t mode = device->bitMode;
    if (In(kPartialSetModes, mode)) {
        Refuse(env, kPartialSetRefused);
        return 0;
    }
    // The records built below are in this format, so the programmer has to be switched to it
    // before the first one arrives.
    if (env.link.SendIoFormat(&env.ui, "A") != kSuccess)
        return 0;
    const uint32_t base = env.context.limits.RamStart();
    const uint32_t imageSize = ImageSize(*device);

    auto encode = [&copy](const CSerialEntry& entry) {
        return copy.Encode(CSerialSettings::TextOf(copy.storage, entry.number));
    };
    if (env.socketCount <= 1) {
        std::vector<uint8_t> records;
        AppendDigits(copy, encode(m_entries[0]), base, records);
        return SendNumbers(env, records) ? 1 : 0;
    }
    // Used as the last RAM address, not as a count: it is sent as the RAM stop, and
    // DownloadToSockets adds 1 to get the size. It is 0 when no callback is set.
    const uint32_t ramSize = env.ramSize ? env.ramSize() : 0;
    if (copy.placement != SerialPlacement::Same)
        return DownloadToSockets(env, base, imageSize, ramSize);

    // The window is opened to the whole RAM because the copies for later sockets lie beyond the
    // first image.
    env.link.SendRamStart(&env.ui, 0);
    env.link.SendRamStop(&env.ui, ramSize);
    std::vector<uint8_t> records;
    const std::vector<uint8_t> bytes = encode(m_entries[0]);
    // In a set mode each socket reads its own image, so the shared number is written once per
    // image: with base 0, an image of 0x8000 and three sockets, at offsets from 0, 0x8000 and
    // 0x10000. In other modes one copy at the base serves all sockets.
    if (In(kSetModes, mode)) {
        for (int k = 0; k < env.socketCount; ++k)
            AppendDigits(copy, bytes, base + static_cast<uint32_t>(k) * imageSize, records);
    } else {
        AppendDigits(copy, bytes, base, records);
    }
    if (!SendNumbers(env, records))
        return 0;
    // Opening the window displaced the user's limits, so they are applied again before success is
    // reported. A missing callback counts as success.
    return !env.applyLimits || env.applyLimits() == 1 ? 1 : 0;
}

// Gives sockets different numbers by giving each its own image. It switches to the matching set
// mode, copies the base image once for each further socket, and then writes each number into its
// socket's image. If no set mode is returned, the images are taken to be in RAM already. On
// success the programmer stays in the set mode for the programming that follows.
int CSerialNumberRun::DownloadToSockets(const CSerialEnvironment& env, uint32_t base,
                                        uint32_t imageSize, uint32_t ramSize) {
    const CSerialSettings& settings = env.settings;
    const uint16_t mode = env.context.currentDevice->bitMode;
    // This refusal concerns separate numbers only; a number shared by all sockets is handled in
    // DownloadSerialNumber and does not get here.
    if (In(kGang32Modes, mode)) {
        Refuse(env, kGang32Refused);
        return 0;
    }
    const uint64_t sockets = static_cast<uint64_t>(env.socketCount);
    // Computed in 64 bits so that a large image times the sockets cannot wrap and seem to fit.
    // Four images of 0x10000 from base 0 need 0x40000 bytes, which just fits a last address of
    // 0x3FFFF.
    if (static_cast<uint64_t>(base) + sockets * imageSize > static_cast<uint64_t>(ramSize) + 1) {
        Refuse(env, LoadString(kNotEnoughRam));
        env.log.AddMessage(kCaptionProgrammingError);
        return 0;
    }
    const uint16_t setMode = SetModeOf(mode, env.socketCount);
    // Once the programmer is in the set mode, every way out puts the device's own
    // mode back: later runs would otherwise program sockets 2..S from stale RAM.
    auto fail = [&env, setMode, mode] {
        // With no set mode there is nothing to put back. SendMode can fail after the mode itself
        // was taken but before its even/odd setting was, so a failed switch comes through here
        // too.
        if (setMode) {
            SendMode(env, mode);
            if (env.applyLimits)
                env.applyLimits();
        }
        return 0;
    };
    if (setMode) {
        // Numbers written per socket in a mode the programmer refused would land
        // where no socket reads them.
        if (!SendMode(env, setMode))
            return fail();
        if (env.applyLimits && env.applyLimits() != 1)
            return fail();
        // Starts at 1 because the first socket reads the base image itself; the socket with index
        // i reads from base + i * imageSize.
        for (int i = 1; i < env.socketCount; ++i) {
            const StatusCode destination =
                env.link.SendDestination(&env.ui, base + static_cast<uint32_t>(i) * imageSize);
            // A communication error on this command is taken to mean that the programmer has no
            // block move, hence the special text; other failures end the download without a box
            // from here.
            if (destination == kCommError)
                Refuse(env, kNoBlockMove);
            if (destination != kSuccess || env.link.BlockMove(&env.ui) != kSuccess)
                return fail();
            if (env.applyLimits && env.applyLimits() != 1)
                return fail();
        }
    }
    env.link.SendRamStart(&env.ui, 0);
    env.link.SendRamStop(&env.ui, ramSize);

    // Counts the entries apart from the sockets. With one number for socket 3, k = 0 and 1 are
    // skipped and the first entry goes to base + 2 * imageSize; with unique numbers the two counts
    // advance together, in the order Reserve requested.
    size_t next = 0;
    for (int k = 0; k < env.socketCount; ++k) {
        const bool here =
            settings.placement == SerialPlacement::Unique || k + 1 == settings.socketNumber;
        if (!here)
            continue;
        // Fewer entries than sockets to fill would leave a device without a number, so the whole
        // download fails.
        if (next >= m_entries.size())
            return fail();
        const CSerialEntry& entry = m_entries[next++];
        std::vector<uint8_t> records;
        AppendDigits(settings,
                     settings.Encode(CSerialSettings::TextOf(settings.storage, entry.number)),
                     base + static_cast<uint32_t>(k) * imageSize, records);
        if (!SendNumbers(env, records))
            return fail();
    }
    // The programmer takes the RAM window as the size of one socket's image in a
    // set mode; left at the whole RAM, socket 2 would read its image from past
    // the end of the RAM.
    if (env.applyLimits && env.applyLimits() != 1)
        return fail();
    // The base image needs repair only when the copies were made here and the number went into the
    // first of them. A number for a later socket leaves the base untouched, and the next run's
    // copies overwrite it.
    m_restoreBase =
        setMode && settings.placement == SerialPlacement::OneSocket && settings.socketNumber == 1;
    m_base = base;
    m_imageSize = imageSize;
    return 1;
}

// Returns the lane to program, or -1 when no device is selected or the box is not answered with
// OK. A word that fits one device needs no question: up to 8 bits wide the current lane is passed
// on, above that it is 0.
int CSerialNumberRun::ChooseLane(const CSerialEnvironment& env) {
    const CDevice* device = env.context.currentDevice;
    if (!device)
        return -1;
    const int lane = env.context.deviceLane;
    // Asked wherever the unserialised Program asks for the device number.
    if (DevicesInWord(device->dataWidth, device->bitMode) < 2)
        return device->dataWidth <= 8 ? lane : 0;
    char text[32];
    std::snprintf(text, sizeof text, "Insert Device %d", lane);
    if (env.ui.MessageBox(text, "Program Device", MsgButtons::OkCancel, MsgIcon::None) != IDOK)
        return -1;
    return lane;
}

// Closes the reservation. Used numbers are committed and the next value moves on; unused ones are
// released and the next value stays, so they can come up again. The caller must hold numbers,
// since the first and last entries are read without a test. A journal failure is logged, but the
// run lets go of the numbers all the same.
void CSerialNumberRun::Forget(const CSerialEnvironment& env, bool used) {
    if (used) {
        if (!env.journal->Commit(m_entries.front().run))
            env.log.AddText("Error: " + env.journal->Error());
        else
            Tell(env, CRunEvent::Kind::SerialCommitted);
        // The last entry is taken as the highest: after 100 to 103 the next value becomes 104.
        // This happens even if the commit failed, because the devices already carry the numbers or
        // may do so.
        const uint64_t last = m_entries.back().number;
        CSerialSettings& settings = env.settings;
        // At the end of the range the last number stays; the journal then
        // refuses the next run instead of issuing 0 again.
        const uint64_t next =
            last < CSerialSettings::Largest(settings.storage, settings.bytesUsed) ? last + 1 : last;
        settings.nextValue = CSerialSettings::TextOf(settings.storage, next);
        if (env.persist)
            env.persist();
    } else if (!env.journal->Release(m_entries.front().run)) {
        env.log.AddText("Error: " + env.journal->Error());
    } else {
        Tell(env, CRunEvent::Kind::SerialReleased);
    }
    // Cleared last because the journal calls and Tell above still read the entries.
    m_entries.clear();
    m_lanesPassed = 0;
}

// Settles the numbers by outcome, after first repairing the base image, which is done whatever the
// outcome. While no device of the word has passed, a doubtful result uses the numbers up and a run
// that programmed nothing gives them back. Once one has passed, the numbers stay held until the
// word is complete.
void CSerialNumberRun::AfterProgram(const CSerialEnvironment& env, ProgramOutcome outcome) {
    if (m_restoreBase) {
        // Socket 2's copy of the image never got a number: move it back over the
        // base image so the next run does not copy socket 1's number everywhere.
        m_restoreBase = false;
        // The RAM window is the source of the block move. With base 0 and an image of 0x8000 it
        // covers 0x8000 to 0xFFFF, and the destination is 0.
        env.link.SendRamStart(&env.ui, m_base + m_imageSize);
        env.link.SendRamStop(&env.ui, m_base + 2 * m_imageSize - 1);
        env.link.SendDestination(&env.ui, m_base);
        env.link.BlockMove(&env.ui);
        if (env.applyLimits)
            env.applyLimits();
    }
    if (!Holding())
        return;
    switch (outcome) {
        case ProgramOutcome::Passed:
            // The lane is read as already moved on to the next device. In a word of two it is 1
            // after the first pass, so the numbers are kept, and back at 0 after the second, so
            // they are committed. A device that fills the word alone commits at once.
            ++m_lanesPassed;
            if (env.context.deviceLane == 0)
                Forget(env, true);
            break;
        case ProgramOutcome::MayCarry:
            if (m_lanesPassed == 0) {
                env.log.AddText("Serial numbers " + NumbersText(m_entries) +
                                " counted as used: a device may carry them");
                Forget(env, true);
            }
            break;
        case ProgramOutcome::NotProgrammed:
            if (m_lanesPassed == 0)
                Forget(env, false);
            break;
    }
    // Otherwise a later lane of the word follows (or this lane is tried again)
    // with the same numbers: a device of the word already carries them.
}

// Gives the numbers back only while no device of the word has passed; after that they remain held,
// since a device carries them.
void CSerialNumberRun::Abort(const CSerialEnvironment& env) {
    if (Holding() && m_lanesPassed == 0)
        Forget(env, false);
}

// Unlike Abort, this commits the numbers whatever the lane count, because programming may have
// reached the device.
void CSerialNumberRun::Abandoned(const CSerialEnvironment& env) {
    if (!Holding())
        return;
    env.log.AddText("Serial numbers " + NumbersText(m_entries) +
                    " counted as used: the device may carry them");
    Forget(env, true);
}

// Takes a typed next value, returning the problem as text or an empty text on success. The
// settings change only after every check has passed, so a refused entry leaves the old value in
// place.
std::string SetNextValue(CSerialSettings& settings, const std::string& text,
                         CStationDatabase* journal) {
    std::string value;
    for (const char c : text)
        value += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Brings the text to one form by dropping leading zeros: "00a7" is "00A7" by now and becomes
    // "A7", and "000" becomes "0". An empty text stays empty and is left to the check below.
    if (const size_t first = value.find_first_not_of('0'); first != std::string::npos)
        value = value.substr(first);
    else if (!value.empty())
        value = "0";
    if (std::string problem =
            CSerialSettings::NextValueProblem(settings.storage, settings.bytesUsed, value);
        !problem.empty())
        return problem;
    if (journal) {
        CSerialSettings probe = settings;
        const auto number = CSerialSettings::ValueOf(settings.storage, value);
        const auto committed = journal->IsCommitted(probe.RangeName(), *number);
        // An unreadable journal is not taken as a free number; the value is refused.
        if (!committed)
            return "The station database cannot be read:\n" + journal->Error();
        if (*committed)
            return "Serial number " + value +
                   " is already used\n(committed in the station journal)";
    }
    settings.nextValue = value;
    return {};
}

std::string DescribeInterrupted(const std::vector<CSerialEntry>& entries) {
    std::string text = NumbersText(entries);
    if (!entries.empty())
        text += " in range " + entries.front().range + " reserved " + entries.front().time +
                " for " + entries.front().device + " at station " + entries.front().station;
    return text;
}

// Shows one box per station and decides nothing, as the choice belongs to the station concerned.
// False means the journal could not be read; having nothing to report still gives true.
bool ReportInterruptedElsewhere(CUserInterface& ui, CStationDatabase& journal) {
    const auto elsewhere = journal.InterruptedElsewhere();
    if (!elsewhere)
        return false;
    std::set<std::string> stations;
    for (const CSerialEntry& entry : *elsewhere)
        stations.insert(entry.station);
    for (const std::string& station : stations) {
        std::vector<CSerialEntry> theirs;
        for (const CSerialEntry& entry : *elsewhere)
            if (entry.station == station)
                theirs.push_back(entry);
        ui.MessageBox("Station " + station +
                          " ended between reserving and committing the serial numbers " +
                          DescribeInterrupted(theirs) +
                          ".\nThey are not issued again until that station decides whether "
                          "they were used.",
                      "Serialisation", MsgButtons::Ok, MsgIcon::Warning);
    }
    return true;
}

// Asks once and applies the answer to all the runs in the list. An empty list is settled without a
// question, and without a person present the runs stay open, because nobody can say whether a
// device was written.
GoneDecision DecideGoneRuns(CUserInterface& ui, CStationDatabase& journal,
                            const std::vector<CSerialEntry>& gone, bool person) {
    if (gone.empty())
        return GoneDecision::Decided;
    if (!person)
        return GoneDecision::Undecided;
    const int answer = ui.MessageBox(
        "A run ended between reserving and committing the serial numbers " +
            DescribeInterrupted(gone) +
            ".\nThey may have been written into a device.\n\nYes: treat them as used (never "
            "issued again).\nNo: treat them as free (issued again by the next run).",
        "Serialisation", MsgButtons::YesNoCancel, MsgIcon::Question);
    // Cancel, or closing the box in another way, leaves the journal untouched.
    if (answer != IDYES && answer != IDNO)
        return GoneDecision::Undecided;
    const bool used = answer == IDYES;
    // A run has one entry per number but is decided once, so the set reduces the entries to
    // distinct runs.
    std::set<int64_t> runs;
    for (const CSerialEntry& entry : gone)
        runs.insert(entry.run);
    for (const int64_t run : runs) {
        // The record names the run's station and numbers; the journal adds the
        // station that decided and the time.
        CLogRow record;
        record.kind = "serial-decided";
        record.answer = used ? "used" : "free";
        for (const CSerialEntry& entry : gone) {
            if (entry.run != run)
                continue;
            record.text = "run " + std::to_string(run) + " of station " + entry.station +
                          " in range " + entry.range;
            record.device = entry.device;
            // The numbers of the run are gathered with blanks between them, as in "100 101 102".
            record.serials += (record.serials.empty() ? "" : " ") + std::to_string(entry.number);
        }
        // Stops at the first run that cannot be recorded; decisions made for earlier runs in the
        // loop are not undone here.
        if (!journal.DecideGone(run, used, record))
            return GoneDecision::Failed;
    }
    return GoneDecision::Decided;
}

// True only when the journal could be read and no interrupted run is left open; Cancel, an absent
// person with runs still open, and a failed write all give false.
bool ResolveInterruptedSerials(CUserInterface& ui, CStationDatabase& journal, bool person) {
    const auto interrupted = journal.Interrupted();
    return interrupted &&
           DecideGoneRuns(ui, journal, *interrupted, person) == GoneDecision::Decided;
}
