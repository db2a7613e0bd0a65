#pragma once
// The texts the instruction memo shows on its three screens, line for line.

#include <QStringList>

// The instruction, as the memo holds it at start-up.
QStringList instructionLines();
// The familiarisation-finished screen (bold red, centred, 22 points).
QStringList familiarisationFinishedLines();
// The closing screen (bold blue, centred, 24 points).
QStringList closingLines();
