#pragma once

#include <map>
#include <string>

// The one spelling under which stores compare section and key names, which are
// not case-sensitive: "Com" and "COM" are the same key.
std::string FoldSettingsName(std::string name);

// How writing the store ended.
enum class FlushResult {
    Written,   // the store holds every value (or nothing was waiting)
    ReadOnly,  // the file is read-only, the person's way of keeping it as it is
    Failed,    // nothing was written; the previous contents are as they were
};

// String and integer values by section and key, each value a string of bytes
// that comes back exactly as it went in. Key and section names are not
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

    // Writes pending values to permanent storage atomically. Unless Written,
    // error is a sentence naming the file and the cause; for ReadOnly it is set
    // the first time only, so that the person is told once per run, and empty
    // after that.
    virtual FlushResult Save(std::string& error) = 0;
    bool Flush(std::string& error) { return Save(error) == FlushResult::Written; }

    // Why the stored values could not be read when the store opened (the store
    // then starts empty and Save leaves the file alone); empty when they were
    // read or there were none.
    virtual std::string ReadError() const { return {}; }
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
    FlushResult Save(std::string& error) override;

    bool Contains(const std::string& section, const std::string& key) const;

private:
    static std::string Fold(const std::string& section, const std::string& key);
    std::map<std::string, std::string> m_values;  // folded "section\nkey" -> value
};
