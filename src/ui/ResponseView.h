#pragma once

#include <QWidget>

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
    QRect LabelRect(int row) const;
    QRect ValueRect(int row) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CSessionDocument& m_document;
    CSettingsSummary m_summary;
    bool m_ready = false;
    int m_averageWidth;
    int m_maximumWidth;
    int m_lineHeight;
};
