/*
 * Finds catalogue devices by what a user typed, selects one on the programmer, and lists devices
 * by part of their name. A selection first collects all matches: none leads to a message with the
 * nearest names, several to a list of candidates, and exactly one goes into the session's device
 * context and then to the programmer. The result is read back from the main frame's last status
 * and from the context, so both are set before the command is sent. Catalogue text is escaped
 * before it is shown.
 */
#include "cli/SelectRun.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/RunOptions.h"
#include "app/SessionDocument.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/DeviceList.h"
#include "cli/TerminalUserInterface.h"
#include "common/ExitStatus.h"

namespace {

// MANUFACTURER/NAME (CODE), escaped, for a list of candidates.
std::string Described(const CManufacturer& manufacturer, const CDevice& device) {
    return EscapedField(manufacturer.Name()) + "/" + EscapedField(device.Name()) + " (" +
           EscapedField(device.Code()) + ")";
}

// Names may be written with blanks before their "&": as the catalogue's own
// lookups, --select ignores trailing blanks (and case).
bool SameText(std::string_view a, std::string_view b) {
    // Blanks are trimmed before the sizes are compared; equal sizes then bound the comparison,
    // which matters as a string_view need not end in a null character.
    a = WithoutTrailingBlanks(a);
    b = WithoutTrailingBlanks(b);
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Points into the catalogue and owns nothing, so it is valid only while the catalogue keeps its
// entries.
struct Candidate {
    CManufacturer* manufacturer;
    CDevice* device;
};

// Every device whose code, name or MANUFACTURER/NAME is wanted, ignoring case.
std::vector<Candidate> DevicesNamed(CManufacturerList& catalogue, const std::string& wanted) {
    std::vector<Candidate> found;
    for (size_t m = 0; m < catalogue.size(); ++m) {
        CManufacturer* manufacturer = catalogue[m];
        const std::string prefix = manufacturer->Name() + "/";
        // For manufacturer "Maker" the prefix is "Maker/", 6 characters, and "maker/X1" leaves
        // "X1" to compare with the device names. The size test demands at least one character
        // after the slash.
        const bool qualified = wanted.size() > prefix.size() &&
                               strncasecmp(wanted.c_str(), prefix.c_str(), prefix.size()) == 0;
        for (CDevice* device : manufacturer->Devices()) {
            // The alternatives share one condition, so a device that fits by both code and name is
            // added once and does not look ambiguous.
            if (SameText(device->Code(), wanted) || SameText(device->Name(), wanted) ||
                (qualified &&
                 SameText(device->Name(), std::string_view(wanted).substr(prefix.size()))))
                found.push_back({manufacturer, device});
        }
    }
    return found;
}

// The edit distance of two names, ignoring case and trailing blanks.
size_t Distance(std::string_view a, std::string_view b) {
    a = WithoutTrailingBlanks(a);
    b = WithoutTrailingBlanks(b);
    // One row of the usual edit-distance table is enough. row[j] holds the cost of turning the
    // part of a read so far into the first j characters of b; at the start that is j insertions.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the value up and to the left, which the row has already overwritten. For
        // "AB" and "AC" the row goes from 0 1 2 to 1 0 1 and then 2 1 1, so the distance is 1.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Up to three devices closest to a name that fits none, the closest first,
// "A, B, C"; none farther than half the name.
std::string NearestNames(CManufacturerList& catalogue, const std::string& wanted) {
    std::vector<std::pair<size_t, std::string>> near;
    for (size_t m = 0; m < catalogue.size(); ++m) {
        for (const CDevice* device : catalogue[m]->Devices()) {
            // A name is often typed only in part: its start counts as well.
            const size_t distance =
                std::min({Distance(device->Name(), wanted), Distance(device->Code(), wanted),
                          Distance(device->Name().substr(0, wanted.size()), wanted)});
            // The limit is half the typed length, but at least 1 so that a single character can
            // still match something. "ABCD" allows 2: "ABCD1234" is 4 away as a whole, but its
            // first four characters are 0 away.
            if (distance <= std::max<size_t>(1, wanted.size() / 2))
                near.push_back({distance, Described(*catalogue[m], *device)});
        }
    }
    // The stable sort keeps catalogue order among equally close names, so the same input gives the
    // same suggestions.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (size_t i = 0; i < near.size() && i < 3; ++i)
        text += (i ? ", " : "") + near[i].second;
    return text;
}

// The casts matter because tolower is undefined for negative char values, which bytes above 0x7F
// can be. An empty part is found in any text that is not empty.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

}  // namespace

int SelectDevice(CApplication& app, CTerminalUserInterface& ui, const std::string& wanted,
                 std::string& reason) {
    const std::string shown = EscapedField(wanted);
    const std::vector<Candidate> found = DevicesNamed(app.catalogue, wanted);
    if (found.empty()) {
        const std::string nearest = NearestNames(app.catalogue, wanted);
        reason = "no device with the code or name " + shown + " in " +
                 EscapedField(app.dataFilePath) + (nearest.empty() ? "" : "; nearest: " + nearest) +
                 " (see --list-devices)";
        return kExitFailure;
    }
    // Nothing has been sent or changed yet at this point, so an ambiguous name leaves the current
    // selection as it was.
    if (found.size() > 1) {
        for (const Candidate& candidate : found)
            ui.Report("  " + Described(*candidate.manufacturer, *candidate.device));
        reason = "--select " + shown + " fits " + std::to_string(found.size()) +
                 " devices (listed above): give MANUFACTURER/NAME";
        return kExitUsage;
    }
    CDeviceContext& context = app.Document().context;
    CMainFrame& frame = app.MainFrame();
    CDevice* device = found.front().device;
    // The old selection is kept as the previous one, and the new one is in place before the
    // programmer is asked.
    context.previousManufacturer = context.currentManufacturer;
    context.previousDevice = context.currentDevice;
    context.currentManufacturer = found.front().manufacturer;
    context.currentDevice = device;
    // A select command that gets no reply leaves the status alone.
    frame.lastStatus = kOperationInProgress;
    ui.ShowStep("Selecting " + EscapedField(device->Name()));
    frame.DeviceSelection().SelectDeviceOnProgrammer(device->Code());
    ui.ShowStep("");
    // A wrong adaptor still counts as taken: the programmer knows the device, only the socket
    // adaptor does not fit. The status alone is not enough, though; the context must still hold
    // this device after the call.
    const bool taken = frame.lastStatus == kSuccess || frame.lastStatus == kWrongAdaptor;
    if (taken && context.currentDevice == device)
        return kExitSuccess;
    reason =
        "the programmer did not take the device " + Described(*found.front().manufacturer, *device);
    return kExitFailure;
}

void ListDevices(const CManufacturerList& catalogue, const std::string& text,
                 CTerminalUserInterface& ui) {
    std::string listing;
    for (size_t m = 0; m < catalogue.size(); ++m) {
        const std::string manufacturer = EscapedField(catalogue[m]->Name());
        for (const CDevice* device : catalogue[m]->Devices()) {
            if (!ContainsIgnoringCase(device->Name(), text))
                continue;
            listing += manufacturer + "\t" + EscapedField(device->Name()) + "\t" +
                       EscapedField(device->Code()) + "\n";
            // Written in pieces, so that a reader that left stops the listing soon.
            if (listing.size() >= 8192) {
                if (!ui.WriteOutput(listing))
                    return;
                listing.clear();
            }
        }
    }
    // Sends what is left below the 8192-byte limit; by now the earlier pieces have been written
    // and cleared.
    ui.WriteOutput(listing);
}
