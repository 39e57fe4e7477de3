#include "platform/QtSettingsStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/BaseDirectories.h"
#include "common/ReplaceFile.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Writes all of text to fd, then makes it permanent; 0 or the errno of the failure.
int WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        written += static_cast<size_t>(n);
    }
    return ::fsync(fd) != 0 ? errno : 0;
}

// The whole file as bytes: 0, or the errno of the failure (ENOENT when there is
// no file, which is no failure: a first run).
int ReadAll(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return error;
}

// The file a path finally names when symbolic links are followed, so that the
// new file replaces the target and the link stays a link. A dangling link
// names the file it would make. 0 or the errno (ELOOP for a cycle).
int FollowLinks(std::string& path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return 0;
        std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) >= target.size())
            return ENAMETOOLONG;  // changed under us; better to stop than to guess
        const std::filesystem::path next(std::string(target.data(), static_cast<size_t>(n)));
        path = next.is_absolute() ? next.string()
                                  : (std::filesystem::path(path).parent_path() / next).string();
    }
    return ELOOP;
}

// While the new file is written: a file-size limit fails the write instead of
// killing the program, and an interrupt or a termination waits until the
// temporary file is renamed or removed, so that none is ever left behind.
class CWriteSignalGuard {
public:
    CWriteSignalGuard() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &m_sizeLimit);
        sigset_t deferred;
        sigemptyset(&deferred);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&deferred, signal);
        ::pthread_sigmask(SIG_BLOCK, &deferred, &m_mask);
    }
    ~CWriteSignalGuard() {
        ::sigaction(SIGXFSZ, &m_sizeLimit, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }
    CWriteSignalGuard(const CWriteSignalGuard&) = delete;
    CWriteSignalGuard& operator=(const CWriteSignalGuard&) = delete;

private:
    struct sigaction m_sizeLimit {};
    sigset_t m_mask{};
};

// The temporary file goes on every way out that does not rename it.
class CTemporaryFile {
public:
    explicit CTemporaryFile(std::string path) : m_path(std::move(path)) {}
    ~CTemporaryFile() {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;
    const std::string& Path() const { return m_path; }
    void Renamed() { m_path.clear(); }

private:
    std::string m_path;
};

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

int HexValue(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// A character number of an escape: up to 0xFF it is that byte (the single-byte
// text of the data files); above, its UTF-8 bytes, as the toolkit's own writer
// meant it.
void AppendCodePoint(std::string& out, uint32_t code) {
    if (code <= 0xFF) {
        out += static_cast<char>(code);
    } else if (code <= 0x7FF) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        code = code > 0x10FFFF ? 0xFFFD : code;
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence of two or more bytes at text[i],
// or 0. Such sequences are written as they are, so that a path in the person's
// own characters stays readable in an editor; any other byte above 0x7F is escaped.
size_t Utf8SequenceAt(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned lead = byte(i);
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned next = byte(i + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

// A section and key path as the toolkit takes it: no empty parts, so that
// "a//b/" is "a/b" and a key that is nothing but slashes is no key at all.
std::string NormalisedName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (c == '/' && (out.empty() || out.back() == '/'))
            continue;
        out += c;
    }
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

}  // namespace

CQtSettingsStore::CQtSettingsStore(const std::string& applicationName)
    // Where QSettings keeps a user's INI file, but by the base-directory rule the
    // station database follows too: a relative XDG_CONFIG_HOME is ignored.
    : m_fileName(XdgBaseDirectory("XDG_CONFIG_HOME", ".config") + "/" + kCompany + "/" +
                 applicationName + ".ini") {
    Load();
}

CQtSettingsStore::CQtSettingsStore(FromFile, std::string path) : m_fileName(std::move(path)) {
    Load();
}

std::unique_ptr<CQtSettingsStore> CQtSettingsStore::OpenFile(const std::string& path) {
    return std::unique_ptr<CQtSettingsStore>(new CQtSettingsStore(FromFile{}, path));
}

void CQtSettingsStore::Load() {
    std::string text;
    const int error = ReadAll(m_fileName, text);
    if (error == ENOENT)
        return;  // a first run: every value takes its default
    if (error != 0) {
        m_readCause = ErrnoText(error);
        m_readError = "Cannot read the settings file " + m_fileName + ": " + m_readCause + ".";
        return;
    }
    Parse(text);
}

// The INI syntax the toolkit reads and writes, taken byte by byte: "[Section]"
// lines, "key=value" lines, ";" and "#" comment lines. A key or value is never
// split into a list.
void CQtSettingsStore::Parse(const std::string& text) {
    std::string section;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;

        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';' || line[first] == '#')
            continue;
        line.erase(0, first);
        if (line[0] == '[') {
            const size_t close = line.find(']');
            const std::string name =
                line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            // "[General]" holds the keys outside any section; a section of that
            // name is written "[%General]".
            section = name == "General" ? "" : name == "%General" ? "General" : UnescapedKey(name);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        key.erase(key.find_last_not_of(" \t") + 1);
        if (key.empty())
            continue;
        const std::string name = NormalisedName(section + '/' + UnescapedKey(key));
        if (name.empty())
            continue;
        const std::string value = UnescapedValue(line.substr(equals + 1));
        auto [it, inserted] = m_values.try_emplace(FoldSettingsName(name), Entry{name, value});
        if (!inserted)
            it->second.value = value;  // the last of two spellings wins, as in the toolkit
    }
}

const CQtSettingsStore::Entry* CQtSettingsStore::Find(const std::string& section,
                                                      const std::string& key) const {
    const auto it = m_values.find(FoldSettingsName(section + '/' + key));
    return it == m_values.end() ? nullptr : &it->second;
}

std::string CQtSettingsStore::GetString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) {
    const Entry* entry = Find(section, key);
    return entry ? entry->value : defaultValue;
}

int CQtSettingsStore::GetInt(const std::string& section, const std::string& key, int defaultValue) {
    const Entry* entry = Find(section, key);
    if (!entry)
        return defaultValue;
    bool ok = false;
    const int number = Q(entry->value).trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

void CQtSettingsStore::WriteString(const std::string& section, const std::string& key,
                                   const std::string& value) {
    const std::string name = section + '/' + key;
    auto [it, inserted] = m_values.try_emplace(FoldSettingsName(name), Entry{name, value});
    if (!inserted)
        it->second.value = value;
    m_dirty = true;
}

void CQtSettingsStore::WriteInt(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

// Keys and section names as the INI syntax has them: letters, digits and "-_."
// stand, "/" (a subgroup) becomes a backslash, any other byte is %-escaped.
std::string CQtSettingsStore::EscapedKey(const std::string& key) {
    std::string out;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && (std::isalnum(byte) || c == '-' || c == '_' || c == '.')) {
            out += c;
        } else if (c == '/') {
            out += '\\';
        } else {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", unsigned{byte});
            out += code;
        }
    }
    return out;
}

std::string CQtSettingsStore::UnescapedKey(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += '/';
        } else if (c == '%' && i + 5 < text.size() && text[i + 1] == 'U' &&
                   IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3]) && IsHexDigit(text[i + 4]) &&
                   IsHexDigit(text[i + 5])) {
            uint32_t code = 0;
            for (size_t k = i + 2; k < i + 6; ++k)
                code = code * 16 + static_cast<uint32_t>(HexValue(text[k]));
            AppendCodePoint(out, code);
            i += 5;
        } else if (c == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
                   IsHexDigit(text[i + 2])) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// A value the INI syntax gives back unchanged: quoted when it holds a list
// separator, a comment mark, an escape or surrounding blanks; controls and
// bytes that are not part of UTF-8 characters as "\x" escapes (a hexadecimal
// digit right after one is escaped too, since it would extend the number); a
// leading "@" is doubled so that it is not read as a type tag.
std::string CQtSettingsStore::EscapedValue(const std::string& value) {
    const std::string text = !value.empty() && value[0] == '@' ? "@" + value : value;
    bool quote = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                                   std::isspace(static_cast<unsigned char>(text.back())));
    std::string escaped;
    bool afterHexEscape = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool hexEscape = afterHexEscape && IsHexDigit(c);
        afterHexEscape = false;
        if (const size_t length = byte >= 0x80 ? Utf8SequenceAt(text, i) : 0; length != 0) {
            escaped.append(text, i, length);
            i += length - 1;
            continue;
        }
        switch (c) {
            case '\\':
                escaped += "\\\\";
                quote = true;
                continue;
            case '"':
                escaped += "\\\"";
                quote = true;
                continue;
            case '\n':
                escaped += "\\n";
                quote = true;
                continue;
            case '\r':
                escaped += "\\r";
                quote = true;
                continue;
            case '\t':
                escaped += "\\t";
                quote = true;
                continue;
            case ',':
            case ';':
            case '#':
                quote = true;
                break;
            default:
                break;
        }
        if (byte < 0x20 || byte >= 0x7F || hexEscape) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", unsigned{byte});
            escaped += code;
            quote = true;
            afterHexEscape = true;
        } else {
            escaped += c;
        }
    }
    return quote ? '"' + escaped + '"' : escaped;
}

// The value of a "key=" line: blanks around it go unless quoted, quotes group
// and vanish, backslash escapes as the toolkit writes them ("\x" with any number
// of hexadecimal digits, up to three octal digits); a backslash before anything
// else, and every other byte, stands as it is. Commas and semicolons are text.
std::string CQtSettingsStore::UnescapedValue(const std::string& text) {
    std::string out;
    size_t keep = 0;  // out is cut back to this: trailing blanks outside quotes go
    bool quoted = false;
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        i = text.size();
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '"') {
            quoted = !quoted;
            keep = out.size();
            continue;
        }
        if (c != '\\' || i == text.size()) {
            out += c;
            if (quoted || (c != ' ' && c != '\t'))
                keep = out.size();
            continue;
        }
        const char e = text[i++];
        switch (e) {
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case '"':
            case '\'':
            case '?':
            case '\\':
                out += e;
                break;
            case 'x': {
                if (i == text.size() || !IsHexDigit(text[i])) {
                    out += "\\x";
                    break;
                }
                uint32_t code = 0;
                while (i < text.size() && IsHexDigit(text[i])) {
                    code = std::min<uint32_t>(code * 16 + static_cast<uint32_t>(HexValue(text[i])),
                                              0x110000);
                    ++i;
                }
                AppendCodePoint(out, code);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned code = static_cast<unsigned>(e - '0');
                    for (int digits = 1;
                         digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7';
                         ++digits)
                        code = code * 8 + static_cast<unsigned>(text[i++] - '0');
                    out += static_cast<char>(code & 0xFF);
                } else {
                    out += '\\';
                    out += e;
                }
        }
        keep = out.size();
    }
    out.resize(keep);

    if (out.rfind("@@", 0) == 0)
        out.erase(0, 1);
    else if (out.rfind("@ByteArray(", 0) == 0 && out.back() == ')')
        out = out.substr(11, out.size() - 12);
    return out;
}

std::string CQtSettingsStore::IniText() const {
    // The map is ordered by the folded "section/key", so the keys of a section
    // are neighbours; keys outside any section may come between sections and
    // then get a "[General]" of their own.
    std::string text;
    std::string currentSection;  // "" outside any section, else "/" + folded name
    bool first = true;
    for (const auto& [folded, entry] : m_values) {
        const size_t slash = entry.storedKey.find('/');
        const bool inSection = slash != std::string::npos;
        const std::string section = inSection ? entry.storedKey.substr(0, slash) : "";
        const std::string key = inSection ? entry.storedKey.substr(slash + 1) : entry.storedKey;
        const std::string identity = inSection ? "/" + FoldSettingsName(section) : "";
        if (first || identity != currentSection) {
            if (!first)
                text += '\n';
            text += '[' +
                    (!inSection             ? "General"
                     : section == "General" ? "%General"
                                            : EscapedKey(section)) +
                    "]\n";
            currentSection = identity;
            first = false;
        }
        text += EscapedKey(key) + '=' + EscapedValue(entry.value) + '\n';
    }
    return text;
}

FlushResult CQtSettingsStore::Save(std::string& error) {
    const auto fail = [&](const std::string& cause) {
        error = "Cannot write the settings file " + m_fileName + ": " + cause + ".";
        return FlushResult::Failed;
    };
    // What could not be read would be lost by a new file: it stays as it is.
    if (!m_readError.empty()) {
        return fail("it could not be read (" + m_readCause +
                    "), so it is left as it is and this run's settings are not saved");
    }
    if (!m_dirty)
        return FlushResult::Written;

    std::string target = m_fileName;
    if (const int linkError = FollowLinks(target); linkError != 0)
        return fail("its symbolic link cannot be followed (" + ErrnoText(linkError) + ")");

    const std::filesystem::path targetPath(target);
    const std::filesystem::path directory =
        targetPath.has_parent_path() ? targetPath.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        return fail("the directory " + directory.string() + " cannot be made (" + ec.message() +
                    ")");
    }

    // A file made read-only is the person's word that it stays as it is (a
    // locked station); the rename would pass over it, so it is asked here. One
    // that may be neither read nor written (readable all the same to root) is
    // left too, but is not called read-only. Told once, not at every save.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        const bool unreadable = (old.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", unsigned{old.st_mode & 0777});
        error = m_readOnlyTold ? std::string()
                : unreadable
                    ? "Cannot write the settings file " + m_fileName + ": its mode " + mode +
                          " allows neither reading nor writing, so it is left as it is."
                    : "Cannot write the settings file " + m_fileName + ": it is read-only.";
        m_readOnlyTold = true;
        return FlushResult::ReadOnly;
    }
    // Writable by its mode, but not by this user (another owner, a read-only
    // mount): no choice of the person's, a failure.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return fail("it cannot be written (" + ErrnoText(errno) + ")");

    const std::string text = IniText();
    const CWriteSignalGuard deferredSignals;
    std::vector<char> pattern(target.begin(), target.end());
    const std::string suffix = ".XXXXXX";
    pattern.insert(pattern.end(), suffix.begin(), suffix.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fail("no new file can be made beside it (" + ErrnoText(errno) + ")");
    CTemporaryFile temporary(pattern.data());
    if (exists)
        ::fchmod(fd, old.st_mode & 07777);

    // Written here rather than by QSettings, whose writer does not notice a
    // short write (disk full, size limit) and renames the cut file over the
    // good one.
    int writeError = WriteAll(fd, text);
    if (::close(fd) != 0 && writeError == 0)
        writeError = errno;
    if (writeError != 0)
        return fail("the new file could not be written (" + ErrnoText(writeError) + ")");
    if (::rename(temporary.Path().c_str(), target.c_str()) != 0)
        return fail("the new file could not replace it (" + ErrnoText(errno) + ")");
    temporary.Renamed();
    SyncDirectory(directory.string());
    m_dirty = false;
    return FlushResult::Written;
}
