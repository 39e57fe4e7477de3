#pragma once

#include <memory>
#include <string>

#include "common/SettingsStore.h"

class QSettings;

// The user's settings as an INI file under the company key, in the user's
// configuration directory (XDG_CONFIG_HOME respected).
class CQtSettingsStore : public CSettingsStore {
public:
    static constexpr const char* kCompany = "Tolm International Ltd.";

    explicit CQtSettingsStore(const std::string& applicationName);
    // A store in an explicit file, for tests and for --settings FILE.
    static std::unique_ptr<CQtSettingsStore> OpenFile(const std::string& path);
    ~CQtSettingsStore() override;

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) override;
    int GetInt(const std::string& section, const std::string& key, int defaultValue) override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;
    bool Flush(std::string& error) override;

    std::string FileName() const;

private:
    explicit CQtSettingsStore(std::unique_ptr<QSettings> settings);
    // The stored spelling of a key that matches ignoring case, or the given one.
    std::string StoredKey(const std::string& section, const std::string& key) const;

    std::unique_ptr<QSettings> m_settings;
};
