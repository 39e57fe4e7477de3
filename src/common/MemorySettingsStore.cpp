/*
 * Keeps settings as text in one map, under a key folded from section and name. Reads and writes
 * all go through the same folding, so case never separates two entries. Integers are stored as
 * decimal text and parsed again on reading.
 */
#include <cctype>
#include <charconv>

#include "common/SettingsStore.h"

std::string FoldSettingsName(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string CMemorySettingsStore::Fold(const std::string& section, const std::string& key) {
    // The newline keeps the parts apart: "ab" with "c" and "a" with "bc" would otherwise share a
    // key.
    return FoldSettingsName(section + '\n' + key);
}

std::string CMemorySettingsStore::GetString(const std::string& section, const std::string& key,
                                            const std::string& defaultValue) {
    const auto it = m_values.find(Fold(section, key));
    return it == m_values.end() ? defaultValue : it->second;
}

int CMemorySettingsStore::GetInt(const std::string& section, const std::string& key,
                                 int defaultValue) {
    const auto it = m_values.find(Fold(section, key));
    if (it == m_values.end())
        return defaultValue;
    int value = 0;
    const std::string& text = it->second;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits int: "12a", " 12" and "" all give the default.
    return ec == std::errc() && end == text.data() + text.size() ? value : defaultValue;
}

void CMemorySettingsStore::WriteString(const std::string& section, const std::string& key,
                                       const std::string& value) {
    m_values[Fold(section, key)] = value;
}

void CMemorySettingsStore::WriteInt(const std::string& section, const std::string& key, int value) {
    m_values[Fold(section, key)] = std::to_string(value);
}

FlushResult CMemorySettingsStore::Save(std::string&) {
    return FlushResult::Written;
}

bool CMemorySettingsStore::Contains(const std::string& section, const std::string& key) const {
    return m_values.count(Fold(section, key)) != 0;
}
