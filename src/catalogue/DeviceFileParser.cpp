#include "catalogue/DeviceFileParser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "catalogue/ManufacturerList.h"
#include "catalogue/ResponseLog.h"
#include "common/UserInterface.h"

namespace {

// A header line is read as at most this many characters, so a name holds one less.
constexpr size_t kLineLength = 149;
// Lines and entries read between two looks at the person's interrupt: often
// enough to stop a load of a million devices at once, seldom enough that a
// window's event processing costs nothing measurable.
constexpr unsigned kInterruptCheckInterval = 4096;

bool IsWhite(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What ends a device's name, or may (a CR before a line feed is dropped).
constexpr auto kNameStops = [] {
    std::array<bool, 256> stops{};
    stops['&'] = stops[';'] = stops['\r'] = true;
    return stops;
}();

bool IsNameStop(unsigned char c) {
    return kNameStops[c];
}

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The file is read as text: a CR LF pair is one line feed, as the files were
// written on the programmer maker's own systems. The reader works on the bytes as
// they are (a mapped file cannot be rewritten), dropping a CR wherever the pair
// would change what it keeps or counts: a line's length, a header's name, a
// device's name.
bool IsCrLf(std::string_view text, size_t pos) {
    return text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
}

// A mapped file's pages already read are given back every so many bytes, so that
// a load holds what it built and not also the whole file.
constexpr size_t kReleaseInterval = size_t(4) << 20;

class CDeviceFileReader {
public:
    // mapped: text is a whole private mapping of the file, whose pages the reader
    // may give back behind it.
    CDeviceFileReader(std::string_view text, bool mapped, const std::string& path,
                      CManufacturerList& list, CUserInterface& ui, CResponseLog* log)
        : m_text(text), m_mapped(mapped), m_path(path), m_list(list), m_ui(ui), m_log(log) {}

    int Read() {
        const int result = ReadLines();
        // A person who stopped the load is told nothing more about it.
        if (formatErrors > kMaxFormatErrorBoxes && !interrupted) {
            const int more = formatErrors - kMaxFormatErrorBoxes;
            m_ui.MessageBox(
                std::to_string(more) + (more == 1 ? " more error was" : " more errors were") +
                    " found in '" + m_path + "'.\nEvery error is listed in the response window.",
                "", MsgButtons::Ok, MsgIcon::None);
        }
        if (formatErrors > 0)
            m_ui.RefreshViews();
        return result;
    }

    bool outOfMemory = false;
    bool interrupted = false;
    int formatErrors = 0;

private:
    int ReadLines() {
        std::string_view line;
        while (ReadLine(line)) {
            if (StopRequested())
                return 0;
            if (line.empty() || line[0] != '#')
                continue;
            std::string_view name = line.substr(1);
            if (name.ends_with("\r\n"))
                name.remove_suffix(2);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\n')) {
                name.remove_suffix(1);
            }
            CManufacturer* manufacturer;
            try {
                manufacturer = m_list.Add(std::string(name));
            } catch (const std::bad_alloc&) {
                ReportOutOfMemory();
                return 0;
            }
            ReadDeviceEntries(*manufacturer);
            if (interrupted)
                return 0;
        }
        return 1;
    }

    // Looks at the person's interrupt every kInterruptCheckInterval calls.
    bool StopRequested() {
        if (++m_sinceInterruptCheck < kInterruptCheckInterval)
            return false;
        m_sinceInterruptCheck = 0;
        ReleaseBehind();
        interrupted = m_ui.InterruptRequested();
        return interrupted;
    }

    // Gives back the mapped pages before the one being read; an error's line count
    // that reads them again finds them in the page cache.
    void ReleaseBehind() {
        if (!m_mapped || m_pos < m_released + kReleaseInterval)
            return;
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t end = m_pos / page * page;
        ::madvise(const_cast<char*>(m_text.data()) + m_released, end - m_released, MADV_DONTNEED);
        m_released = end;
    }

    // The line of the text at pos, counted on from the last line asked for:
    // errors come in file order, so the whole load counts each line feed once.
    size_t LineAt(size_t pos) {
        m_line += static_cast<size_t>(
            std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_linePos),
                       m_text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
        m_linePos = pos;
        return m_line;
    }

    // Reads up to and including the next line feed, or kLineLength characters,
    // whichever comes first (a CR LF counting as one); false at the end of the text.
    bool ReadLine(std::string_view& line) {
        if (m_pos >= m_text.size())
            return false;
        const size_t left = m_text.size() - m_pos;
        size_t length = std::min(kLineLength, left);
        const char* const start = m_text.data() + m_pos;
        if (const void* feed = std::memchr(start, '\n', std::min(kLineLength + 1, left))) {
            const size_t end = static_cast<size_t>(static_cast<const char*>(feed) - start) + 1;
            const bool crLf = end >= 2 && start[end - 2] == '\r';
            if (end - (crLf ? 1 : 0) <= kLineLength)
                length = end;
        }
        line = m_text.substr(m_pos, length);
        m_pos += length;
        return true;
    }

    int Peek() const {
        return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos]) : EOF;
    }
    int Get() { return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos++]) : EOF; }

    void SkipWhite() {
        while (m_pos < m_text.size() && IsWhite(static_cast<unsigned char>(m_text[m_pos]))) {
            ++m_pos;
        }
    }

    // Moves past the next occurrence of c; false (at the end) when there is none.
    bool SkipPast(char c) {
        const void* found = std::memchr(m_text.data() + m_pos, c, m_text.size() - m_pos);
        if (!found) {
            m_pos = m_text.size();
            return false;
        }
        m_pos = static_cast<size_t>(static_cast<const char*>(found) - m_text.data()) + 1;
        return true;
    }

    void ReadDeviceEntries(CManufacturer& manufacturer) {
        SkipWhite();
        if (Peek() == '.')
            return;
        for (;;) {
            if (StopRequested())
                return;
            // The name is the text up to "&", of which the first kNameLength
            // characters are kept; a ";" among those ends the entry without a code.
            char name[CDevice::kNameLength];
            size_t nameLength = 0;
            const char* const data = m_text.data();
            const size_t size = m_text.size();
            while (nameLength < CDevice::kNameLength && m_pos < size) {
                const char c = data[m_pos];
                if (IsNameStop(static_cast<unsigned char>(c))) {
                    if (c != '\r')
                        break;
                    if (IsCrLf(m_text, m_pos)) {
                        ++m_pos;
                        continue;
                    }
                }
                name[nameLength++] = c;
                ++m_pos;
            }
            if (nameLength < CDevice::kNameLength && m_pos < m_text.size()) {
                if (Get() == ';')
                    return ReportFormatError("Missing device code ", m_pos - 1);
            } else if (m_pos == m_text.size()) {
                return ReportFormatError("Unexpected end of file ");
            } else if (!SkipPast('&')) {
                // The overflow is dropped up to the "&"; a ";" in it does not end
                // the entry.
                return ReportFormatError("Unexpected end of file ");
            }

            while (m_pos < m_text.size() &&
                   !IsHexDigit(static_cast<unsigned char>(m_text[m_pos]))) {
                ++m_pos;
            }
            const size_t codeStart = m_pos;
            while (m_pos < m_text.size() && m_pos - codeStart < CDevice::kCodeLength &&
                   IsHexDigit(static_cast<unsigned char>(m_text[m_pos]))) {
                ++m_pos;
            }
            const std::string_view code = m_text.substr(codeStart, m_pos - codeStart);

            if (!SkipPast(';'))
                return ReportFormatError("Unexpected end of file ");

            try {
                manufacturer.AddDevice(std::string_view(name, nameLength), code);
            } catch (const std::bad_alloc&) {
                return ReportOutOfMemory();
            }

            SkipWhite();
            if (Peek() == '.')
                return;
        }
    }

    // at: where the error was found, for the response window's line number;
    // npos for the end of the file.
    void ReportFormatError(const char* what, size_t at = std::string::npos) {
        ++formatErrors;
        if (m_log) {
            std::string line = "Error encountered in '" + m_path + "'. " + what;
            if (at != std::string::npos)
                line += "(line " + std::to_string(LineAt(at)) + ")";
            else
                line.pop_back();  // the fixed text's closing blank
            m_log->AddText(line);
        }
        if (formatErrors > kMaxFormatErrorBoxes)
            return;
        if (m_log)
            m_ui.RefreshViews();
        m_ui.MessageBox("Error encountered in '" + m_path + "'.\n" + what, "", MsgButtons::Ok,
                        MsgIcon::None);
    }

    void ReportOutOfMemory() {
        outOfMemory = true;
        m_ui.MessageBox("Memory Error - Out Of Memory", "", MsgButtons::Ok, MsgIcon::Error);
    }

    const std::string_view m_text;
    const bool m_mapped;
    size_t m_released = 0;
    const std::string& m_path;
    CManufacturerList& m_list;
    CUserInterface& m_ui;
    CResponseLog* m_log;
    size_t m_pos = 0;
    unsigned m_sinceInterruptCheck = 0;
    size_t m_linePos = 0;
    size_t m_line = 1;
};

int Parse(std::string_view text, bool mapped, const std::string& path, CManufacturerList& list,
          CUserInterface& ui, CResponseLog* log, CDeviceListReport* report) {
    CDeviceFileReader reader(text, mapped, path, list, ui, log);
    const int result = reader.Read();
    if (report) {
        report->outOfMemory = reader.outOfMemory;
        report->interrupted = reader.interrupted;
        report->formatErrors = reader.formatErrors;
    }
    return result;
}

// A regular file's bytes through a read-only mapping, read in order: nothing is
// copied or zeroed before the parse, and the pages read can be given back.
class CMappedFile {
public:
    explicit CMappedFile(int fd) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
            return;
        void* data =
            ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED)
            return;
        ::madvise(data, static_cast<size_t>(info.st_size), MADV_SEQUENTIAL);
        m_text =
            std::string_view(static_cast<const char*>(data), static_cast<size_t>(info.st_size));
    }
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;
    ~CMappedFile() {
        if (!m_text.empty())
            ::munmap(const_cast<char*>(m_text.data()), m_text.size());
    }
    bool Mapped() const { return !m_text.empty(); }
    std::string_view Text() const { return m_text; }

private:
    std::string_view m_text;
};

// What cannot be mapped (a pipe, an empty or growing file) is read in chunks.
bool ReadAll(int fd, std::string& text) {
    char chunk[65536];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) != 0) {
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            text.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

}  // namespace

int ParseDeviceList(std::string_view text, const std::string& path, CManufacturerList& list,
                    CUserInterface& ui, CResponseLog* log, CDeviceListReport* report) {
    return Parse(text, false, path, list, ui, log, report);
}

int LoadDeviceList(const std::string& path, CManufacturerList& list, CUserInterface& ui,
                   CResponseLog* log, CDeviceListReport* report) {
    if (report)
        *report = CDeviceListReport();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    bool readFailed = fd < 0;
    if (fd >= 0) {
        CMappedFile mapped(fd);
        if (mapped.Mapped()) {
            ::close(fd);
            return Parse(mapped.Text(), true, path, list, ui, log, report);
        }
        readFailed = !ReadAll(fd, text);
        ::close(fd);
    }
    if (readFailed) {
        ui.MessageBox("Error - Can't open device list file '" + path + "'!", "", MsgButtons::Ok,
                      MsgIcon::None);
        return 0;
    }
    return ParseDeviceList(text, path, list, ui, log, report);
}
