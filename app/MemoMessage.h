#pragma once

#include <QColor>
#include <QStringList>

class QTextEdit;

// Replaces the instruction memo's lines at once by a message: centred, bold, in one size and colour;
// the face, background and read-only setting stay.
void showMemoMessage(QTextEdit *memo, const QStringList &lines, int points, const QColor &colour);
