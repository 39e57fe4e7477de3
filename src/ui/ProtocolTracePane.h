#pragma once

#include <QDockWidget>
#include <string>

class QPlainTextEdit;

// Window > Protocol Trace: the lines of the protocol trace as they are made, in
// a pane the person can dock or float. Like the response window it keeps only
// the newest lines, so a long download cannot fill the memory.
class CProtocolTracePane : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int kLinesKept = 1024;

    explicit CProtocolTracePane(QWidget* parent = nullptr);

    void AppendLine(const std::string& line);
    QPlainTextEdit* Lines() const { return m_lines; }

private:
    QPlainTextEdit* m_lines = nullptr;
};
