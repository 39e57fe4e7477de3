#pragma once

#include <map>
#include <memory>
#include <string>

#include "common/SettingsStore.h"

// The user's settings as an INI file under the company key, in the user's
// configuration directory (XDG_CONFIG_HOME respected). The file is read once
// when the store opens; Flush replaces it as a whole.
class CQtSettingsStore : public CSettingsStore {
public:
    static constexpr const char* kCompany = "Tolm International Ltd.";

    explicit CQtSettingsStore(const std::string& applicationName);
    // A store in an explicit file, for tests and for --settings FILE.
    static std::unique_ptr<CQtSettingsStore> OpenFile(const std::string& path);

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) override;
    int GetInt(const std::string& section, const std::string& key, int defaultValue) override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;
    // Writes a complete new file beside the old one and only then renames it
    // over the old one, so a failed write never costs the previous settings.
    bool Flush(std::string& error) override;

    std::string FileName() const { return m_fileName; }

private:
    struct Entry {
        std::string storedKey;  // "Section/Key" as first spelled
        std::string value;
    };

    struct FromFile {};
    CQtSettingsStore(FromFile, std::string path);
    void Load();
    const Entry* Find(const std::string& section, const std::string& key) const;
    static std::string EscapedKey(const std::string& key);
    static std::string EscapedValue(const std::string& value);
    std::string IniText() const;

    std::string m_fileName;
    std::map<std::string, Entry> m_values;  // by folded "section/key"
    bool m_dirty = false;
};
