#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/FileNames.h"

// The distribution files of a programmer update: zip archives (also
// self-extracting ones), LZ-compressed data files, names in any letter case.
// Everything here writes only into the directory it is given, and replaces a
// file only once its new content is complete.

// The result codes of an unzip, with the texts the person is shown.
namespace UnzipCode {
inline constexpr int kSuccess = 0;
inline constexpr int kUnexpectedEnd = 2;
inline constexpr int kStructureInvalid = 3;
inline constexpr int kOutOfMemory = 4;
inline constexpr int kFileNotFound = 9;
inline constexpr int kNoFileToExtract = 11;
inline constexpr int kErrorCreatingOutput = 28;
inline constexpr int kErrorOpeningArchive = 29;
inline constexpr int kEncrypted = 41;
inline constexpr int kUnknownMethod = 42;
inline constexpr int kOperationSkipped = 49;
inline constexpr int kDiskFull = 50;
}  // namespace UnzipCode

// "Unzip Error - ..." for a result code; "Unzip Error - Unknown error" for one
// outside the table.
std::string UnzipErrorText(int code);

// The largest entry written out. A firmware image or a device list is far
// smaller; a crafted archive that inflates beyond it is refused as "Disk full"
// before it fills the disk.
inline constexpr uint64_t kMaxExtractedBytes = 64u << 20;

// A check a new file must pass before it takes the place of the old one: false
// with the reason in why.
using FileCheck = std::function<bool(const std::string& path, std::string& why)>;

// Extracts every entry of the zip archive whose base name matches pattern
// (a shell pattern such as "*.DAT" or "FLASH127.TBN", letter case ignored) into
// destination, as destination + the base name. An existing file whose name
// differs only in case is replaced in place of a second one. All or nothing: an
// entry whose name climbs out ("..") or is absolute, a matching entry that is a
// link, a device or another non-file, one that is damaged or fails accept,
// refuses the whole archive, and no file in destination changes. Returns the
// first failure of the table above, or 0. extracted receives the paths written.
int ExtractMatching(const std::string& archive, const std::string& destination,
                    const std::string& pattern, std::vector<std::string>* extracted = nullptr,
                    std::string* detail = nullptr, const FileCheck& accept = {});

// Copies source to destination, expanding it when it is an SZDD file (the LZ
// compression of the distribution disks); any other file is copied unchanged.
// An SZDD file that expands to fewer bytes than its header announces is
// damaged. The copy is written beside the destination and renamed over it only
// once it is whole and has passed accept, so a failure leaves the old file
// whole. False with the reason in error.
bool ExpandFile(const std::string& source, const std::string& destination, std::string& error,
                const FileCheck& accept = {});

// The path of name inside directory (which ends in '/'), matched regardless of
// case, an exact match first; a symbolic link is no match, so that nothing is
// written through one. Empty when no such regular file exists.
inline std::string FindIgnoringCase(const std::string& directory, const std::string& name) {
    return FindFileIgnoringCase(directory, name, LinkRule::Refuse);
}

// A directory only this process uses, removed with everything in it when the
// object goes: in the temporary directory, or inside the directory given (which
// ends in '/'), where files in it can be renamed into that one.
class CPrivateTempDir {
public:
    explicit CPrivateTempDir(const std::string& inside = {});
    ~CPrivateTempDir();
    CPrivateTempDir(const CPrivateTempDir&) = delete;
    CPrivateTempDir& operator=(const CPrivateTempDir&) = delete;

    // Ends in '/'; empty when it could not be made.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
