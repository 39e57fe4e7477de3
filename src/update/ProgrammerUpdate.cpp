#include "update/ProgrammerUpdate.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "catalogue/DeviceFileParser.h"
#include "catalogue/ManufacturerList.h"
#include "common/FileNames.h"
#include "common/SilentUserInterface.h"
#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"
#include "update/UpdateFiles.h"

namespace {

constexpr size_t kBlockSize = 2048;
constexpr uint32_t kFinalPromptTimeout = 60000;

// A status text with a path in it: the path may be of any length.
std::string WithPath(const char* text, const std::string& path) {
    return text + path;
}

std::string Percent(int percent) {
    char text[64];
    std::snprintf(text, sizeof text, "Sending update data, %.1d%% transferred", percent);
    return text;
}

// The model code with one leading "0" dropped: "055" names FLASH55.TBN.
std::string ShortCode(const std::string& code) {
    return !code.empty() && code[0] == '0' ? code.substr(1) : code;
}

bool FileSize(const std::string& path, uint64_t& size) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

// The entry of directory named name ignoring case that is not a regular file
// (a symbolic link, whatever it points to, is not), with what it is; empty
// when there is none.
std::pair<std::string, std::string> OtherEntryNamed(const std::string& directory,
                                                    const std::string& name) {
    std::pair<std::string, std::string> found;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info {};
        const std::string path = directory + entry->d_name;
        if (::strcasecmp(name.c_str(), entry->d_name) != 0 || ::lstat(path.c_str(), &info) != 0 ||
            S_ISREG(info.st_mode))
            continue;
        found.first = path;
        found.second = FileKindName(info.st_mode);
        break;
    }
    ::closedir(dir);
    return found;
}

// A data file is taken only when the program could start from it: it reads to
// its end without a format error and names at least one device.
bool ReadsAsDeviceList(const std::string& path, std::string& why) {
    CManufacturerList list;
    CSilentUserInterface nobody;
    CDeviceListReport report;
    if (LoadDeviceList(path, list, nobody, nullptr, &report) != 1 || report.outOfMemory) {
        why = "it cannot be read as a device list";
        return false;
    }
    if (report.formatErrors > 0) {
        why = "it is no device list (" + std::to_string(report.formatErrors) + " format errors)";
        return false;
    }
    size_t devices = 0;
    for (size_t i = 0; i < list.size(); ++i)
        devices += list[i]->Devices().size();
    if (devices == 0) {
        why = "it lists no device";
        return false;
    }
    return true;
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CProgrammerUpdate::CProgrammerUpdate(CUpdateEnvironment environment)
    : m_env(std::move(environment)) {}

void CProgrammerUpdate::Withdraw() {
    if (m_result.empty())
        return;
    m_env.addText(m_result);
    m_env.reselectCurrentDevice();
}

void CProgrammerUpdate::CloseDown() {
    m_env.ui.MessageBox("Update Complete, closing down application.", "", MsgButtons::Ok,
                        MsgIcon::Information);
    m_env.ui.Beep(BeepKind::Default);
    if (m_env.quitApplication)
        m_env.quitApplication();
}

void CProgrammerUpdate::SetStatus(const std::string& text) {
    m_status = text;
    if (statusChanged)
        statusChanged(m_status);
    m_env.ui.Idle();
}

bool CProgrammerUpdate::Fail(const std::string& status, const std::string& result, bool beep) {
    if (beep)
        m_env.ui.Beep(BeepKind::Default);
    if (!status.empty())
        SetStatus(status);
    m_result = result;
    return false;
}

bool CProgrammerUpdate::Run(const std::string& directory) {
    if (m_env.busy) {
        m_env.ui.Beep(BeepKind::Default);
        return false;
    }
    struct Running {
        CProgrammerUpdate& update;
        explicit Running(CProgrammerUpdate& u) : update(u) {
            update.m_running = true;
            ++update.m_env.busy;
        }
        ~Running() {
            update.m_running = false;
            --update.m_env.busy;
        }
    } running(*this);
    CBusyCursor busyCursor(&m_env.ui);
    m_restartRequested = false;
    m_result.clear();
    return RunSteps(directory);
}

// The programmer made ready for the image: the default device, the binary
// format and the RAM window the image goes into, whose size is ramSize.
bool CProgrammerUpdate::PrepareProgrammer(uint32_t& ramSize) {
    CProgrammerLink& link = m_env.link;
    CUserInterface* window = &m_env.ui;
    const StatusCode selected = link.SelectDefaultDevice(window);
    if (selected != kSuccess && selected != kWrongAdaptor)
        return Fail("could not select default device.",
                    "Update fail - could not select default device.");
    if (link.SendIoFormat(window, "A") != kSuccess)
        return Fail("could not select I/O format.", "Update fail - could not select I/O format.");

    // Without the RAM size the stop address would be 0 and the image cut to
    // nothing: that is a failure of its own, before anything is sent.
    if (link.QueryRamSize(window, ramSize) != kSuccess || ramSize == 0)
        return Fail("Could not read programmer RAM size.",
                    "Update fail - could not read programmer RAM size.");
    char ramStop[32];
    // Six digits at least, lower case: the zero flag adds nothing to that.
    std::snprintf(ramStop, sizeof ramStop, "%.6lx", static_cast<unsigned long>(ramSize));
    link.SendRamStart(window, std::string("000000"));
    if (link.SendRamStop(window, std::string(ramStop)) != kSuccess)
        return Fail("Could not set ram stop.", "Update fail - could not set ram stop.");
    return true;
}

bool CProgrammerUpdate::RunSteps(const std::string& directory) {
    // Step 1: the directory, always ending in '/' (an empty one is the current
    // directory).
    std::string d = directory;
    if (!d.empty() && d.back() != '/')
        d += '/';

    if (!m_env.updateSupported)
        return Fail("Update not supported by programmer.",
                    "Update fail - not supported by programmer.");

    uint32_t ramSize = 0;
    if (!PrepareProgrammer(ramSize))
        return false;

    const std::string t = ShortCode(m_env.modelCode);
    const std::string imageName = "FLASH" + t + ".TBN";
    const std::string archiveName = "FLASH" + t + ".EXE";
    std::string imagePath = FindIgnoringCase(d, imageName);
    const std::string archivePath = FindIgnoringCase(d, archiveName);
    // Something by the image's name that is no plain file is said for what it
    // is: "does not exist" would send the person looking for a missing file.
    if (imagePath.empty()) {
        const auto [path, kind] = OtherEntryNamed(d, imageName);
        if (!path.empty())
            return Fail(WithPath("Could not open update file:\r", path) + " is " + kind + ".",
                        "Update fail - Update file is " + kind + ".");
    }
    if (imagePath.empty() && archivePath.empty())
        return Fail(WithPath("Could not open update file:\r", d + imageName),
                    "Update fail - Update file does not exist.");

    // The extracted image lives in a directory of its own, never in the current
    // one, and goes with it at the end of the run, whatever the outcome.
    CPrivateTempDir scratch;
    if (imagePath.empty()) {
        SetStatus("Expanding update file.");
        if (scratch.Path().empty()) {
            m_env.ui.MessageBox(UnzipErrorText(UnzipCode::kErrorCreatingOutput), "", MsgButtons::Ok,
                                MsgIcon::Error);
            return Fail("", "Update fail - could not expand update file.", false);
        }
        if (!UnzipFiles(archivePath, scratch.Path(), imageName))
            return Fail("", "Update fail - could not expand update file.", false);
        imagePath = FindIgnoringCase(scratch.Path(), imageName);
        if (imagePath.empty())
            return Fail("", "Update fail - could not expand update file.", false);
    }

    // What will be sent, said before anything is: an empty image or one the
    // programmer's RAM cannot hold would leave a half-written flash.
    uint64_t length = 0;
    if (!FileSize(imagePath, length))
        return Fail(WithPath("Could not open update file:\r", imagePath),
                    "Update fail - Update file does not exist.");
    SetStatus("Update file " + FileName(imagePath) + ", " + std::to_string(length) +
              " bytes, for the " + m_env.modelName + ".");
    if (length == 0)
        return Fail(WithPath("Update file is empty:\r", imagePath),
                    "Update fail - Update file is empty.");
    // R5 answers the last RAM address, so the RAM holds one byte more.
    const uint64_t capacity = uint64_t{ramSize} + 1;
    if (length > capacity) {
        return Fail(
            "Update file larger than the programmer RAM (" + std::to_string(capacity) + " bytes).",
            "Update fail - Update file larger than programmer RAM.");
    }

    if (!Flash(imagePath, length))
        return false;

    return RefreshDataFiles(d);
}

bool CProgrammerUpdate::RefreshDataFiles(const std::string& directory) {
    // Step 8: the data file, then the catalogue from it.
    const bool refreshed = UpdateDataFiles(directory);
    if (refreshed)
        SetStatus("Update Complete.");
    if (m_env.saveSelection)
        m_env.saveSelection();
    if (!m_env.reloadCatalogue || !m_env.reloadCatalogue())
        m_restartRequested = true;
    if (!refreshed) {
        // The firmware is new but the device list is the old one: the person
        // must know, and the status line already says which file failed.
        m_env.ui.Beep(BeepKind::Default);
        m_result = "Update fail - could not refresh the device data file.";
        return false;
    }
    m_result = "Update Complete.";
    return true;
}

bool CProgrammerUpdate::Flash(const std::string& imagePath, uint64_t length) {
    CProgrammerLink& link = m_env.link;
    CUserInterface* window = &m_env.ui;
    if (m_env.updateOrder == UpdateOrder::CommandFirst) {
        SetStatus("Programmer preparing to update.");
        // A programmer that refused the update takes no image.
        if (link.SendUpdate(window) != kSuccess)
            return Fail("", "Update fail - Programmer failed to update.", false);
        SetStatus(Percent(0));
        const StatusCode sent = SendUpdateData(imagePath, length);
        switch (sent) {
            case kSuccess:
                return true;
            // A line lost during the image is a failed download, not a mystery.
            case kCommError:
            case kFileDownloadError:
                return Fail("Error, file download error, flash now currupt!",
                            "Update fail - file download error.");
            case kFlashFail:
                return Fail("Error, update failed, flash now currupt!",
                            "Update fail - Flash failed.");
            default:
                return Fail("Update fail, reason unknown", "Update fail - reason unknown.");
        }
    }
    SetStatus(Percent(0));
    if (SendUpdateData(imagePath, length) != kSuccess)
        return Fail("Data failed to download.", "Update fail, file download error");
    SetStatus("Progammer now Updating, please wait...");
    const StatusCode updated = link.SendUpdate(window);
    switch (updated) {
        case kSuccess:
            return true;
        case kNotSupported:
            return Fail("Update not supported by programmer.",
                        "Update fail - not supported by programmer.");
        case kFlashFail:
            return Fail("Error, programmer flash failed.",
                        "Update fail - Programmer flash failed.");
        case kFileNotFound:
            return Fail("invalid update file", "Update fail - invalid update file.");
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "Update fail, error code ID. %.4X",
                          static_cast<unsigned>(updated));
            return Fail(text, "Update fail - reason unknown");
        }
    }
}

StatusCode CProgrammerUpdate::SendUpdateData(const std::string& imagePath, uint64_t length) {
    CProgrammerLink& link = m_env.link;
    // After "U" the programmers that take the command first get the image without "I".
    const bool askFirst = m_env.updateOrder == UpdateOrder::DataFirst;
    if (link.BeginDownload(&m_env.ui, askFirst ? CProgrammerLink::kAskFirst
                                               : CProgrammerLink::kAlreadyAsked) != kSuccess)
        return kCommError;
    std::FILE* file = std::fopen(imagePath.c_str(), "rb");
    if (!file)
        return kCommError;
    uint8_t block[kBlockSize];
    uint64_t total = 0;
    bool sentAll = true;
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, file);
        if (n == 0)
            break;
        if (link.DownloadData(block, n) != 0) {
            sentAll = false;
            break;
        }
        total += n;
        int percent = length ? static_cast<int>(total * 100 / length) : 0;
        if (percent >= 100)
            percent = 99;
        SetStatus(Percent(percent));
    }
    const bool readError = std::ferror(file) != 0;
    (void)std::fclose(file);  // read only: what was read is judged above
    // A short image flashed is a dead programmer: stop before the prompt that
    // would let the caller go on.
    if (!sentAll || readError || total != length)
        return kFileDownloadError;
    return link.EndDownload(&m_env.ui, kFinalPromptTimeout);
}

bool CProgrammerUpdate::UpdateDataFiles(const std::string& updateDirectory) {
    const std::string& name = m_env.dataFileName;
    const std::string source = FindIgnoringCase(updateDirectory, name);
    if (!source.empty()) {
        SetStatus("Update complete, copying " + source + ". ...");
        std::string destination = FindIgnoringCase(m_env.dataDirectory, name);
        if (destination.empty())
            destination = m_env.dataDirectory + name;
        return ExpandCopy(source, destination, ReadsAsDeviceList);
    }
    const std::string archive =
        FindIgnoringCase(updateDirectory, "DAT" + ShortCode(m_env.modelCode) + ".EXE");
    if (!archive.empty()) {
        SetStatus("Update complete, copying " + archive + ". ...");
        return UnzipFiles(archive, m_env.dataDirectory, "*.DAT", ReadsAsDeviceList);
    }
    return true;
}

bool CProgrammerUpdate::UnzipFiles(const std::string& archive, const std::string& destination,
                                   const std::string& pattern, const FileCheck& accept) {
    std::string detail;
    const int code = ExtractMatching(archive, destination, pattern, nullptr, &detail, accept);
    if (code == UnzipCode::kSuccess)
        return true;
    m_env.ui.MessageBox(UnzipErrorText(code), "", MsgButtons::Ok, MsgIcon::Error);
    if (!detail.empty())
        SetStatus(UnzipErrorText(code) + ": " + detail);
    return false;
}

bool CProgrammerUpdate::ExpandCopy(const std::string& source, const std::string& destination,
                                   const FileCheck& accept) {
    std::string error;
    if (ExpandFile(source, destination, error, accept))
        return true;
    SetStatus("Could not copy " + source + ": " + error);
    return false;
}
