#pragma once

#include <map>
#include <memory>
#include <string>

#include "common/SettingsStore.h"

// The user's settings as an INI file under the company key, in the user's
// configuration directory (XDG_CONFIG_HOME respected). The file is read once
// when the store opens, as bytes: every value comes back exactly as it was
// written, whatever its bytes. Save replaces the file as a whole.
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
    // over the old one, so a failed write never costs the previous settings. A
    // symbolic link is followed: its target is replaced, the link stays. A file
    // that could not be read is never replaced.
    FlushResult Save(std::string& error) override;
    std::string ReadError() const override { return m_readError; }

    std::string FileName() const { return m_fileName; }

    // The INI text of one value and back, as the file holds them.
    static std::string EscapedValue(const std::string& value);
    static std::string UnescapedValue(const std::string& text);

private:
    struct Entry {
        std::string storedKey;  // "Section/Key" as first spelled
        std::string value;
    };

    struct FromFile {};
    CQtSettingsStore(FromFile, std::string path);
    void Load();
    void Parse(const std::string& text);
    const Entry* Find(const std::string& section, const std::string& key) const;
    static std::string EscapedKey(const std::string& key);
    static std::string UnescapedKey(const std::string& text);
    std::string IniText() const;

    std::string m_fileName;
    std::map<std::string, Entry> m_values;  // by folded "section/key"
    std::string m_readError;                // the sentence
    std::string m_readCause;                // the system's reason in it
    bool m_dirty = false;
    bool m_readOnlyTold = false;
};
