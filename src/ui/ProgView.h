#pragma once

#include <QWidget>

// The memory editor's pane. Outside edit mode it shows nothing but its
// background; its page is drawn in the fixed-pitch font of the editor.
class CProgView : public QWidget {
    Q_OBJECT
public:
    explicit CProgView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
