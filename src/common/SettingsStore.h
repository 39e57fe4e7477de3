#pragma once

#include <map>
#include <string>

// The one spelling under which stores compare section and key names, which are
// not case-sensitive: "Com" and "COM" are the same key.
std::string FoldSettingsName(std::string name);

// String and integer values by section and key. Key and section names are not
// case-sensitive: "Com" and "COM" are the same key.
class CSettingsStore {
public:
    virtual ~CSettingsStore() = default;

    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) = 0;
    // A missing or non-numeric value gives the default.
    virtual int GetInt(const std::string& section, const std::string& key, int defaultValue) = 0;
    virtual void WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
    virtual void WriteInt(const std::string& section, const std::string& key, int value) = 0;

    // Writes pending values to permanent storage atomically. On failure returns
    // false and sets error to a sentence naming the file and the cause.
    virtual bool Flush(std::string& error) = 0;
};

// Settings in memory, for tests and for runs that must not touch the user's store.
class CMemorySettingsStore : public CSettingsStore {
public:
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) override;
    int GetInt(const std::string& section, const std::string& key, int defaultValue) override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;
    bool Flush(std::string& error) override;

    bool Contains(const std::string& section, const std::string& key) const;

private:
    static std::string Fold(const std::string& section, const std::string& key);
    std::map<std::string, std::string> m_values;  // folded "section\nkey" -> value
};
