#pragma once

#include <QString>

class QBoxLayout;
class QLabel;

// The head of the About and splash boxes: the program's picture, the title line
// with the version (control 3006) after it, the maker's notice and a rule
// below. Gives back the version label.
QLabel* AddProgramTitle(QBoxLayout& layout, const QString& title);
