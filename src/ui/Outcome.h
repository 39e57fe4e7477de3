#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QPalette;

// How a socket or a response line ended, drawn always with an icon and a word
// beside its colour, so that no one depends on telling red from green.
enum class COutcome { NotRun, Passed, Failed, Empty, Error };

QIcon OutcomeIcon(COutcome outcome);
// "PASSED", "FAILED", "EMPTY", "NOT RUN", "ERROR".
QString OutcomeWord(COutcome outcome);
// The fill of a tile or the mark of a line, chosen to read on light and dark
// palettes alike; NotRun takes the palette's own window colour.
QColor OutcomeFill(COutcome outcome, const QPalette& palette);
// The text drawn on that fill.
QColor OutcomeText(COutcome outcome, const QPalette& palette);

// What kind of line the response window shows, for its icon: a failure or an
// error of the programmer or the program, a pass, or none of these (NotRun).
COutcome KindOfLine(const QString& line);
