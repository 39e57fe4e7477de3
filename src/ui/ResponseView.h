#pragma once

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "app/SettingsSummary.h"

class CSessionDocument;

// The settings summary: label and value of each setting in two columns.
class CResponseView : public QWidget {
    Q_OBJECT
public:
    CResponseView(CSessionDocument& document, QWidget* parent = nullptr);

    // The frame clears it once start-up knows whether emulation exists.
    void SetReady();
    void OnUpdate();

    const CSettingsSummary& Summary() const { return m_summary; }
    // Rows under the settings that the shell knows and the core does not: who
    // works, for which order, the serial numbers of the last run. An empty
    // value leaves its row out.
    using ExtraRow = std::pair<QString, QString>;
    void SetExtraRows(std::vector<ExtraRow> rows);
    const std::vector<ExtraRow>& ExtraRows() const { return m_extra; }
    QRect LabelRect(int row) const;
    QRect ValueRect(int row) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CSessionDocument& m_document;
    CSettingsSummary m_summary;
    std::vector<ExtraRow> m_extra;
    bool m_ready = false;
    int m_averageWidth;
    int m_maximumWidth;
    int m_lineHeight;
};
