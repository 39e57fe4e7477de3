#include "platform/QtSettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

void SyncDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes all of text to a new file; 0 or the errno of the failure.
int WriteWholeFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

}  // namespace

CQtSettingsStore::CQtSettingsStore(const std::string& applicationName)
    : m_fileName(QSettings(QSettings::IniFormat, QSettings::UserScope, kCompany, Q(applicationName))
                     .fileName()
                     .toStdString()) {
    Load();
}

CQtSettingsStore::CQtSettingsStore(FromFile, std::string path) : m_fileName(std::move(path)) {
    Load();
}

std::unique_ptr<CQtSettingsStore> CQtSettingsStore::OpenFile(const std::string& path) {
    return std::unique_ptr<CQtSettingsStore>(new CQtSettingsStore(FromFile{}, path));
}

void CQtSettingsStore::Load() {
    // A missing or unreadable file is an empty store: every value takes its default.
    const QSettings file(Q(m_fileName), QSettings::IniFormat);
    for (const QString& key : file.allKeys()) {
        const std::string stored = key.toStdString();
        m_values.emplace(FoldSettingsName(stored),
                         Entry{stored, file.value(key).toString().toStdString()});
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

// Keys and section names as the INI reader expects them: letters, digits and
// "-_." stand, "/" (a subgroup) becomes a backslash, anything else is %-escaped.
std::string CQtSettingsStore::EscapedKey(const std::string& key) {
    std::string out;
    for (const QChar c : Q(key)) {
        const char16_t u = c.unicode();
        if (u < 0x80 && (std::isalnum(u) || u == '-' || u == '_' || u == '.')) {
            out += static_cast<char>(u);
        } else if (u == '/') {
            out += '\\';
        } else {
            char code[8];
            std::snprintf(code, sizeof code, u <= 0xFF ? "%%%02X" : "%%U%04X", unsigned{u});
            out += code;
        }
    }
    return out;
}

// A value the INI reader gives back unchanged: quoted when it holds a list
// separator, a comment mark, a quote, a backslash, a line or tab character or
// surrounding blanks; a leading "@" is doubled so it is not read as a type tag.
std::string CQtSettingsStore::EscapedValue(const std::string& value) {
    const std::string text = !value.empty() && value[0] == '@' ? "@" + value : value;
    bool quote = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                                   std::isspace(static_cast<unsigned char>(text.back())));
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                quote = true;
                break;
            case '"':
                escaped += "\\\"";
                quote = true;
                break;
            case '\n':
                escaped += "\\n";
                quote = true;
                break;
            case '\r':
                escaped += "\\r";
                quote = true;
                break;
            case '\t':
                escaped += "\\t";
                quote = true;
                break;
            case ',':
            case ';':
                escaped += c;
                quote = true;
                break;
            default:
                escaped += c;
        }
    }
    return quote ? '"' + escaped + '"' : escaped;
}

std::string CQtSettingsStore::IniText() const {
    // Entries of one section are neighbours: the map is ordered by the folded
    // "section/key", and every key of a section shares that prefix.
    std::string text;
    std::string currentSection;
    bool first = true;
    for (const auto& [folded, entry] : m_values) {
        const size_t slash = entry.storedKey.find('/');
        const std::string section =
            slash == std::string::npos ? "General" : entry.storedKey.substr(0, slash);
        const std::string key =
            slash == std::string::npos ? entry.storedKey : entry.storedKey.substr(slash + 1);
        if (first || FoldSettingsName(section) != FoldSettingsName(currentSection)) {
            if (!first)
                text += '\n';
            text += '[' + EscapedKey(section) + "]\n";
            currentSection = section;
            first = false;
        }
        text += EscapedKey(key) + '=' + EscapedValue(entry.value) + '\n';
    }
    return text;
}

bool CQtSettingsStore::Flush(std::string& error) {
    if (!m_dirty)
        return true;
    const auto fail = [&](const std::string& cause) {
        error = "Cannot write the settings file " + m_fileName + ": " + cause + ".";
        return false;
    };

    const std::filesystem::path target(m_fileName);
    const std::filesystem::path directory =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        return fail("the directory " + directory.string() + " cannot be made (" + ec.message() +
                    ")");
    }

    // A file made read-only is the person's word that it stays as it is; the
    // rename would pass over it, so it is asked here. Its mode is kept.
    struct stat old {};
    const bool exists = ::stat(m_fileName.c_str(), &old) == 0;
    if (exists && ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                   ::access(m_fileName.c_str(), W_OK) != 0))
        return fail("it is read-only");

    std::vector<char> pattern(m_fileName.begin(), m_fileName.end());
    const std::string suffix = ".XXXXXX";
    pattern.insert(pattern.end(), suffix.begin(), suffix.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fail("no new file can be made beside it (" + ErrnoText(errno) + ")");
    if (exists)
        ::fchmod(fd, old.st_mode & 07777);
    ::close(fd);
    const std::string tempPath = pattern.data();

    // Written here rather than by QSettings, whose writer does not notice a
    // short write (disk full, size limit) and renames the cut file over the
    // good one.
    const int writeError = WriteWholeFile(tempPath, IniText());
    if (writeError != 0) {
        ::unlink(tempPath.c_str());
        return fail("the new file could not be written (" + ErrnoText(writeError) + ")");
    }
    if (::rename(tempPath.c_str(), m_fileName.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(tempPath.c_str());
        return fail("the new file could not replace it (" + ErrnoText(renameError) + ")");
    }
    SyncDirectory(directory.string());
    m_dirty = false;
    return true;
}
