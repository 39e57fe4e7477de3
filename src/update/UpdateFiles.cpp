#include "update/UpdateFiles.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Both separators count, because zip entries may carry either: "SUB\A.DAT" gives "A.DAT". A name
// that ends in a separator gives an empty text, which ExtractMatching skips.
std::string BaseName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A name that stays inside the directory it is extracted to: relative, no
// component that climbs, no drive letter.
bool StaysInside(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    size_t start = 0;
    // Each component is compared whole, so "a/../b" is refused at its second one while "..x"
    // passes. After a trailing separator start equals the size, and one last empty component is
    // checked before the loop ends.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// The table's code for what libarchive reported, by its errno and its text:
// libarchive has no finer codes of its own.
int CodeOfArchiveError(archive* reader) {
    const int number = archive_errno(reader);
    const char* text = archive_error_string(reader);
    const std::string message = text ? text : "";
    if (number == ENOMEM)
        return UnzipCode::kOutOfMemory;
    // The first letter is left out so that both "Encrypted" and "encrypted" match. The tests run
    // in order and the first hit decides, so a message that fits several groups gets the earliest
    // code.
    if (message.find("ncrypt") != std::string::npos ||
        message.find("assphrase") != std::string::npos)
        return UnzipCode::kEncrypted;
    if (message.find("compression method") != std::string::npos ||
        message.find("Unsupported") != std::string::npos)
        return UnzipCode::kUnknownMethod;
    // zlib's "buffer error" (-5) is deflate data that ran out before its end.
    if (message.find("runcated") != std::string::npos ||
        message.find("decompression failed (-5)") != std::string::npos ||
        message.find("nexpected end") != std::string::npos ||
        message.find("premature") != std::string::npos)
        return UnzipCode::kUnexpectedEnd;
    // What no test recognises counts as a damaged archive, and ExtractMatching stops at that code
    // when an entry's data gives it.
    return UnzipCode::kStructureInvalid;
}

std::string ArchiveErrorText(archive* reader) {
    const char* text = archive_error_string(reader);
    return text ? text : "unknown failure";
}

// Lets a unique_ptr own the reader, so that every return from ExtractMatching frees it.
struct ArchiveCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// A new file beside target, open for writing; -1 on failure.
int CreateBeside(const std::string& target, std::string& temporary) {
    // The temporary has to share the target's directory, because rename cannot cross file systems.
    // The slash stays in the prefix, and a target without one gets its temporary in the current
    // directory.
    const size_t slash = target.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string pattern = directory + ".vantor-new-XXXXXX";
    // mkstemp replaces the X's inside pattern, so the real name can be taken only after the call.
    // It creates the file for the owner alone; the mode set below makes it readable for others.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return -1;
    ::fchmod(fd, 0644);
    temporary = pattern;
    return fd;
}

// write may accept fewer bytes than asked, so the rest is offered again until nothing is left. A
// call interrupted by a signal is simply repeated.
bool WriteAll(int fd, const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

void Discard(int fd, const std::string& temporary) {
    ::close(fd);
    ::unlink(temporary.c_str());
}

// Flushes a finished temporary file, lets accept judge it, then renames it over
// target; false (with the temporary removed and the reason in error) when any
// of them fails.
bool FinishBeside(int fd, const std::string& temporary, const std::string& target,
                  const FileCheck& accept, std::string& error) {
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        error = "cannot write beside " + target + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (std::string why; accept && !accept(temporary, why)) {
        error = why;
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot replace " + target + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Writes the current entry's data to the new file path; a table code.
int StageEntry(archive* reader, const std::string& path, std::string& detail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        detail = std::strerror(errno);
        return errno == ENOSPC ? UnzipCode::kDiskFull : UnzipCode::kErrorCreatingOutput;
    }
    ::fchmod(fd, 0644);
    uint64_t total = 0;
    char buffer[16384];
    for (;;) {
        const la_ssize_t n = archive_read_data(reader, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            detail = ArchiveErrorText(reader);
            Discard(fd, path);
            return CodeOfArchiveError(reader);
        }
        total += static_cast<uint64_t>(n);
        if (total > kMaxExtractedBytes) {
            detail = "larger than " + std::to_string(kMaxExtractedBytes) + " bytes";
            Discard(fd, path);
            return UnzipCode::kDiskFull;
        }
        if (!WriteAll(fd, buffer, static_cast<size_t>(n))) {
            const int error = errno;
            detail = std::strerror(error);
            Discard(fd, path);
            return error == ENOSPC ? UnzipCode::kDiskFull : UnzipCode::kErrorCreatingOutput;
        }
    }
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced) {
        const int error = errno;
        detail = std::strerror(error);
        ::unlink(path.c_str());
        return error == ENOSPC ? UnzipCode::kDiskFull : UnzipCode::kErrorCreatingOutput;
    }
    return UnzipCode::kSuccess;
}

bool CopyPlain(const std::string& source, const std::string& destination, const FileCheck& accept,
               std::string& error) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "cannot open " + source + ": " + std::strerror(errno);
        return false;
    }
    std::string temporary;
    const int out = CreateBeside(destination, temporary);
    if (out < 0) {
        error = "cannot create a file beside " + destination + ": " + std::strerror(errno);
        ::close(in);
        return false;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        if (n < 0 || !WriteAll(out, buffer, static_cast<size_t>(n))) {
            error = (n < 0 ? "cannot read " + source : "cannot write beside " + destination) +
                    ": " + std::strerror(errno);
            ::close(in);
            Discard(out, temporary);
            return false;
        }
    }
    ::close(in);
    return FinishBeside(out, temporary, destination, accept, error);
}

// Gives only the reason; ExpandFile puts the source path in front of it.
const char* MspackErrorText(int code) {
    switch (code) {
        case MSPACK_ERR_OPEN:
            return "cannot open";
        case MSPACK_ERR_READ:
            return "read error";
        case MSPACK_ERR_WRITE:
            return "write error";
        case MSPACK_ERR_NOMEMORY:
            return "out of memory";
        case MSPACK_ERR_DATAFORMAT:
        case MSPACK_ERR_DECRUNCH:
            return "compressed data damaged";
        default:
            return "expansion failed";
    }
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    (void)::remove(path);  // best effort: a leftover is in the private directory only
    return 0;
}

}  // namespace

// Takes a plain number, so a code without a case still gets a text: 1, for example, gives "Unknown
// error".
std::string UnzipErrorText(int code) {
    switch (code) {
        case 2:
        case 39:
            return "Unzip Error - Unexpected end of file";
        case 3:
            return "Unzip Error - Zip file structure invalid";
        case 4:
        case 5:
            return "Unzip Error - Out of memory";
        case 9:
            return "Unzip Error - File not found";
        case 11:
            return "Unzip Error - No file to extract";
        case 12:
            return "Unzip Error - Same volume used as both source and destination";
        case 25:
            return "Unzip Error - Index out of bounds";
        case 28:
            return "Unzip Error - Error creating output file";
        case 29:
            return "Unzip Error - Error opening archive";
        case 40:
            return "Unzip Error - Application canceled operation";
        case 41:
            return "Unzip Error - File skipped, encrypted";
        case 42:
            return "Unzip Error - File skipped, unknown compression method";
        case 44:
            return "Unzip Error - Bad or missing decrypt code";
        case 45:
            return "Unzip Error - Busy";
        case 46:
            return "Unzip Error - Can't extract a Volumn ID item";
        case 47:
            return "Unzip Error - Bad command structure";
        case 48:
            return "Unzip Error - Operation cancelled";
        case 49:
            return "Unzip Error - Operation skipped";
        case 50:
            return "Unzip Error - Disk full";
        default:
            return "Unzip Error - Unknown error";
    }
}

int ExtractMatching(const std::string& archivePath, const std::string& destination,
                    const std::string& pattern, std::vector<std::string>* extracted,
                    std::string* detailOut, const FileCheck& accept) {
    std::string scratch;
    std::string& detail = detailOut ? *detailOut : scratch;
    detail.clear();
    struct stat info {};
    if (::stat(archivePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        detail = archivePath + ": " + (errno ? std::strerror(errno) : "not a file");
        return UnzipCode::kFileNotFound;
    }
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    if (!reader)
        return UnzipCode::kOutOfMemory;
    // Zip only: the seekable reader finds the central directory from the end,
    // so a stub in front, with offsets adjusted or not, does not matter.
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 65536) != ARCHIVE_OK) {
        detail = ArchiveErrorText(reader.get());
        const int number = archive_errno(reader.get());
        if (number == EACCES || number == EISDIR || number == EIO)
            return UnzipCode::kErrorOpeningArchive;
        return CodeOfArchiveError(reader.get());
    }

    // Each matching entry waits in a directory of its own beside the targets
    // until the whole archive has been read and checked; only then do the
    // entries take their places.
    CPrivateTempDir staging(destination);
    if (staging.Path().empty()) {
        detail = destination + ": " + std::strerror(errno);
        return errno == ENOSPC ? UnzipCode::kDiskFull : UnzipCode::kErrorCreatingOutput;
    }
    struct Staged {
        std::string path;
        std::string base;
    };
    std::vector<Staged> staged;
    bool matched = false;
    auto refuse = [&](int code, const std::string& why) {
        detail = why;
        return code;
    };
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return refuse(CodeOfArchiveError(reader.get()), ArchiveErrorText(reader.get()));
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        // A name that climbs out marks a crafted archive, whatever it matches.
        if (!name.empty() && !StaysInside(name))
            return refuse(UnzipCode::kOperationSkipped, name + ": the name leaves the directory");
        const std::string base = BaseName(name);
        if (base.empty() || base == "." || base == ".." ||
            ::fnmatch(pattern.c_str(), base.c_str(), FNM_CASEFOLD) != 0)
            continue;
        matched = true;
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) ||
            archive_entry_symlink(entry))
            return refuse(UnzipCode::kOperationSkipped, name + ": not a plain file");
        if (archive_entry_is_encrypted(entry))
            return refuse(UnzipCode::kEncrypted, name + ": encrypted");
        const std::string path = staging.Path() + std::to_string(staged.size());
        std::string why;
        if (const int code = StageEntry(reader.get(), path, why); code != UnzipCode::kSuccess)
            return refuse(code, name + ": " + why);
        if (accept && !accept(path, why))
            return refuse(UnzipCode::kOperationSkipped, name + ": " + why);
        staged.push_back({path, base});
    }
    if (!matched)
        return refuse(UnzipCode::kNoFileToExtract, archivePath + " holds no " + pattern);
    for (const Staged& entry : staged) {
        // Looked up only now, so that two entries differing in case end in one file.
        std::string target = FindIgnoringCase(destination, entry.base);
        if (target.empty())
            target = destination + entry.base;
        if (::rename(entry.path.c_str(), target.c_str()) != 0) {
            const int error = errno;
            return refuse(error == ENOSPC ? UnzipCode::kDiskFull : UnzipCode::kErrorCreatingOutput,
                          target + ": " + std::strerror(error));
        }
        if (extracted)
            extracted->push_back(target);
    }
    return UnzipCode::kSuccess;
}

bool ExpandFile(const std::string& source, const std::string& destination, std::string& error,
                const FileCheck& accept) {
    msszdd_decompressor* expander = mspack_create_szdd_decompressor(nullptr);
    if (!expander) {
        error = "out of memory";
        return false;
    }
    bool ok = false;
    msszddd_header* header = expander->open(expander, source.c_str());
    if (!header) {
        const int code = expander->last_error(expander);
        struct stat info {};
        // Too short to carry the SZDD signature, or without it: a plain
        // file, copied as it is.
        const bool plain =
            code == MSPACK_ERR_SIGNATURE ||
            (code == MSPACK_ERR_READ && ::stat(source.c_str(), &info) == 0 && info.st_size < 8);
        if (plain) {
            ok = CopyPlain(source, destination, accept, error);
        } else {
            error = source + ": " + MspackErrorText(code);
        }
    } else {
        std::string temporary;
        const int fd = CreateBeside(destination, temporary);
        if (fd < 0) {
            error = "cannot create a file beside " + destination + ": " + std::strerror(errno);
        } else {
            const int code = expander->extract(expander, header, temporary.c_str());
            struct stat expanded {};
            if (code != MSPACK_ERR_OK) {
                error = source + ": " + MspackErrorText(code);
                Discard(fd, temporary);
            } else if (::fstat(fd, &expanded) != 0 || expanded.st_size != header->length) {
                // The expander stops quietly where a cut-short file ends.
                error = source + ": compressed data damaged (it expands to " +
                        std::to_string(expanded.st_size) + " of " + std::to_string(header->length) +
                        " bytes)";
                Discard(fd, temporary);
            } else {
                ok = FinishBeside(fd, temporary, destination, accept, error);
            }
        }
        expander->close(expander, header);
    }
    mspack_destroy_szdd_decompressor(expander);
    return ok;
}

CPrivateTempDir::CPrivateTempDir(const std::string& inside) {
    std::string pattern;
    if (inside.empty()) {
        const char* base = std::getenv("TMPDIR");
        pattern = std::string(base && *base ? base : "/tmp") + "/vantor-update-XXXXXX";
    } else {
        pattern = inside + ".vantor-new-XXXXXX";
    }
    if (::mkdtemp(pattern.data()))
        m_path = pattern + "/";
}
CPrivateTempDir::~CPrivateTempDir() {
    if (!m_path.empty())
        ::nftw(m_path.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}
