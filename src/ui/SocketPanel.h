#pragma once

#include <QWidget>
#include <array>

#include "ui/Outcome.h"

class CEventStream;
class CStatistics;
class QGridLayout;
class QLabel;
struct CRunEvent;

// One socket's tile: its number, the outcome of the last operation as icon,
// word and colour, and the serial number written into it.
class CSocketTile : public QWidget {
    Q_OBJECT
public:
    CSocketTile(int socket, QWidget* parent = nullptr);

    void Show(COutcome outcome, const QString& serial);
    COutcome Outcome() const { return m_outcome; }
    QString Serial() const { return m_serial; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_socket;
    COutcome m_outcome = COutcome::NotRun;
    QString m_serial;
};

// The programmer's sockets at a glance (1, 4 or 8 tiles), after the last
// device operation, and under them the session's counts and first-pass yield.
// It follows the core's events: the occupied and failed masks of each device
// command's end, the serial numbers as they are committed.
class CSocketPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMostSockets = 8;

    CSocketPanel(CEventStream& events, const CStatistics& statistics, QWidget* parent = nullptr);
    ~CSocketPanel() override;

    // The programmer's number of sockets; a change starts every tile afresh.
    void SetSocketCount(int count);
    int SocketCount() const { return m_count; }
    // The counts from the statistics, brought up to date.
    void Refresh();

    CSocketTile* Tile(int socket) const { return m_tiles[size_t(socket - 1)]; }
    QLabel* Counts() const { return m_counts; }
    QLabel* Operation() const { return m_operation; }
    // The serial numbers of the last run, socket by socket ("" when none).
    QString LastSerials() const;
    // Tiles in a row now: up to four, fewer when the pane is narrow.
    int Columns() const { return m_columns; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnEvent(const CRunEvent& event);
    void ShowCommandEnd(const CRunEvent& event);
    void Arrange();
    int ColumnsFor(int width) const;

    CEventStream& m_events;
    const CStatistics& m_statistics;
    int m_observer = 0;
    int m_count = 0;
    int m_columns = 4;
    std::array<CSocketTile*, kMostSockets> m_tiles{};
    std::array<QString, kMostSockets> m_serials;
    QGridLayout* m_grid;
    QLabel* m_operation;
    QLabel* m_counts;
};
