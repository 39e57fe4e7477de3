#include "catalogue/DeviceFileParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>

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

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The file is read as text: a CR LF pair is one line feed, as the files were
// written on the programmer maker's own systems.
void JoinCrLf(std::string& text) {
    char* const data = text.data();
    const size_t size = text.size();
    size_t out = 0;
    size_t in = 0;
    // Whole runs up to each CR move at once; most files hold nothing else.
    while (in < size) {
        const void* cr = std::memchr(data + in, '\r', size - in);
        const size_t run =
            cr ? static_cast<size_t>(static_cast<const char*>(cr) - data) - in + 1 : size - in;
        if (out != in)
            std::memmove(data + out, data + in, run);
        out += run;
        in += run;
        if (cr && in < size && data[in] == '\n')
            --out;  // drop the CR just copied
    }
    text.resize(out);
}

class CDeviceFileReader {
public:
    CDeviceFileReader(const std::string& text, const std::string& path, CManufacturerList& list,
                      CUserInterface& ui, CResponseLog* log)
        : m_text(text), m_path(path), m_list(list), m_ui(ui), m_log(log) {}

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
        interrupted = m_ui.InterruptRequested();
        return interrupted;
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
    // whichever comes first; false at the end of the text.
    bool ReadLine(std::string_view& line) {
        if (m_pos >= m_text.size())
            return false;
        const size_t limit = std::min(kLineLength, m_text.size() - m_pos);
        const void* feed = std::memchr(m_text.data() + m_pos, '\n', limit);
        const size_t length =
            feed ? static_cast<size_t>(static_cast<const char*>(feed) - (m_text.data() + m_pos)) + 1
                 : limit;
        line = std::string_view(m_text).substr(m_pos, length);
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
            const char* const name = m_text.data() + m_pos;
            const size_t window = std::min(CDevice::kNameLength, m_text.size() - m_pos);
            size_t nameLength = 0;
            while (nameLength < window && name[nameLength] != '&' && name[nameLength] != ';')
                ++nameLength;
            m_pos += nameLength;
            if (nameLength < window) {
                if (Get() == ';')
                    return ReportFormatError("Missing device code ", m_pos - 1);
            } else if (nameLength < CDevice::kNameLength) {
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
            const std::string_view code =
                std::string_view(m_text).substr(codeStart, m_pos - codeStart);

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

    const std::string& m_text;
    const std::string& m_path;
    CManufacturerList& m_list;
    CUserInterface& m_ui;
    CResponseLog* m_log;
    size_t m_pos = 0;
    unsigned m_sinceInterruptCheck = 0;
    size_t m_linePos = 0;
    size_t m_line = 1;
};

}  // namespace

int ParseDeviceList(std::string text, const std::string& path, CManufacturerList& list,
                    CUserInterface& ui, CResponseLog* log, CDeviceListReport* report) {
    JoinCrLf(text);
    CDeviceFileReader reader(text, path, list, ui, log);
    const int result = reader.Read();
    if (report) {
        report->outOfMemory = reader.outOfMemory;
        report->interrupted = reader.interrupted;
        report->formatErrors = reader.formatErrors;
    }
    return result;
}

int LoadDeviceList(const std::string& path, CManufacturerList& list, CUserInterface& ui,
                   CResponseLog* log, CDeviceListReport* report) {
    if (report)
        *report = CDeviceListReport();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string text;
    bool readFailed = file == nullptr;
    if (file) {
        // One read of the whole file when its size is known; a pipe or a file
        // that grows is read on in chunks.
        struct stat info {};
        if (::fstat(::fileno(file), &info) == 0 && info.st_size > 0) {
            text.resize(static_cast<size_t>(info.st_size));
            text.resize(std::fread(text.data(), 1, text.size(), file));
        }
        char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            text.append(chunk, got);
        readFailed = std::ferror(file) != 0;
        std::fclose(file);
    }
    if (readFailed) {
        ui.MessageBox("Error - Can't open device list file '" + path + "'!", "", MsgButtons::Ok,
                      MsgIcon::None);
        return 0;
    }
    return ParseDeviceList(std::move(text), path, list, ui, log, report);
}
