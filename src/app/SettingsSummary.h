#pragma once

#include <string>
#include <vector>

struct CDeviceContext;

// The settings summary beside the response window: one row per setting, a label
// from the string table and the value as it stands in the device context.
class CSettingsSummary {
public:
    struct Row {
        unsigned label;  // string number of the label
        std::string labelText;
        std::string value;
    };

    // The rows in display order with their first values; the EPROM Emulation
    // row only when emulation is available now. Built once: the row never comes
    // or goes afterwards.
    void Build(bool emulationAvailable);
    bool IsBuilt() const { return !m_rows.empty(); }

    // Every value by the rules of its row. Without a device the Programming
    // Mode keeps its last text.
    void Refresh(const CDeviceContext& context);

    const std::vector<Row>& Rows() const { return m_rows; }
    // The value of the row with that label, or null when there is no such row.
    const std::string* Value(unsigned label) const;

private:
    void Set(unsigned label, std::string value);

    std::vector<Row> m_rows;
};
