/*
 * Fills the About dialog's text members from three sources: the string table, the programmer
 * information and the system's free-space query. ShowAboutBox builds the box on the stack and runs
 * it modally. The box keeps references to the information and the system, so both must outlive it.
 */
#include "app/AboutBox.h"

#include "app/ProgrammerInfo.h"
#include "common/System.h"
#include "resources/DialogIds.h"
#include "resources/MessageIds.h"
#include "resources/StringTable.h"

namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;

}  // namespace

CAboutBox::CAboutBox(const CProgrammerInfo& info, CSystem& system, std::string directory)
    : CDialog(AboutBox::kTemplate),
      m_info(info),
      m_system(system),
      m_directory(std::move(directory)) {}

void CAboutBox::OnInitDialog(CUserInterface&) {
    version = LoadString(kVersionString);
    modelName = m_info.modelName;
    revision = m_info.version;
    showSerialNumber = m_info.identity != kNoIdentity;
    serialNumber = showSerialNumber ? m_info.identity : std::string();
    freeDiskSpace = FreeSpaceText(m_system.FreeDiskSpace(m_directory));
}

std::string CAboutBox::FreeSpaceText(std::optional<uint64_t> freeBytes) {
    if (!freeBytes)
        return LoadString(kUnavailable);
    // The limit is 10485760 bytes: one byte less gives 10485759 / 1024 = "10239KB Free", the limit
    // itself "10MB Free".
    if (*freeBytes < 10 * kMegabyte)
        return FormatText("%lluKB Free", static_cast<unsigned long long>(*freeBytes / 1024));
    return FormatText("%lluMB Free", static_cast<unsigned long long>(*freeBytes / kMegabyte));
}

void ShowAboutBox(CUserInterface& ui, const CProgrammerInfo& info, CSystem& system) {
    CAboutBox box(info, system);
    ui.RunModal(box);
}
