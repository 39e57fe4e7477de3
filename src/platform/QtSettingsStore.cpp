#include "platform/QtSettingsStore.h"

#include <QFileInfo>
#include <QSettings>

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CQtSettingsStore::CQtSettingsStore(const std::string& applicationName)
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kCompany,
                                             Q(applicationName))) {}

CQtSettingsStore::CQtSettingsStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings)) {}

std::unique_ptr<CQtSettingsStore> CQtSettingsStore::OpenFile(const std::string& path) {
    return std::unique_ptr<CQtSettingsStore>(
        new CQtSettingsStore(std::make_unique<QSettings>(Q(path), QSettings::IniFormat)));
}

CQtSettingsStore::~CQtSettingsStore() = default;

std::string CQtSettingsStore::StoredKey(const std::string& section, const std::string& key) const {
    // INI files on Linux are case-sensitive; the program's keys are not.
    const QString wantedSection = Q(section);
    const QString wantedKey = Q(key);
    for (const QString& group : m_settings->childGroups()) {
        if (group.compare(wantedSection, Qt::CaseInsensitive) != 0) continue;
        m_settings->beginGroup(group);
        const QStringList keys = m_settings->childKeys();
        m_settings->endGroup();
        for (const QString& k : keys) {
            if (k.compare(wantedKey, Qt::CaseInsensitive) == 0) return (group + '/' + k).toStdString();
        }
        return (group + '/' + wantedKey).toStdString();
    }
    return section + '/' + key;
}

std::string CQtSettingsStore::GetString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) {
    const QVariant value = m_settings->value(Q(StoredKey(section, key)));
    return value.isValid() ? value.toString().toStdString() : defaultValue;
}

int CQtSettingsStore::GetInt(const std::string& section, const std::string& key,
                             int defaultValue) {
    const QVariant value = m_settings->value(Q(StoredKey(section, key)));
    if (!value.isValid()) return defaultValue;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

void CQtSettingsStore::WriteString(const std::string& section, const std::string& key,
                                   const std::string& value) {
    m_settings->setValue(Q(StoredKey(section, key)), Q(value));
}

void CQtSettingsStore::WriteInt(const std::string& section, const std::string& key, int value) {
    m_settings->setValue(Q(StoredKey(section, key)), value);
}

bool CQtSettingsStore::Flush(std::string& error) {
    // QSettings writes through a temporary file and a rename, so a crash while
    // saving leaves the previous file whole.
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError) return true;
    const QFileInfo info(m_settings->fileName());
    error = "Cannot write the settings file " + m_settings->fileName().toStdString() + ": " +
            (m_settings->status() == QSettings::AccessError
                 ? (info.exists() && !info.isWritable() ? "the file is not writable"
                                                        : "the directory cannot be written")
                 : "the file is not in the expected format");
    return false;
}

std::string CQtSettingsStore::FileName() const { return m_settings->fileName().toStdString(); }
