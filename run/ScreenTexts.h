#pragma once
// The texts the instruction memo shows on its three screens, line for line.

#include "run/NameLetters.h"

#include <QStringList>

// The instruction, as the memo holds it at start-up.
QStringList instructionLines();
// The familiarisation-finished screen (bold red, centred, 22 points).
QStringList familiarisationFinishedLines();
// The closing screen (bold blue, centred, 24 points).
QStringList closingLines();

// The registration's line on the keyboard layout the subject's name is typed in, `layout` being the
// active group's as the window system names it ("ru", "us"); empty where it is not known. Some
// desktops keep their own group whatever the program locks, so the psychologist is told which is on,
// and whether the name box puts the Russian letters by key position itself.
struct KeyboardLayoutLine
{
    QString text; // empty: nothing to show
    bool green = false; // the name comes out in the letters wanted; red otherwise
    // The name box types the Russian layout's letters for the keys' positions (RussianLayout).
    bool russianByKeyPosition = false;
};
KeyboardLayoutLine keyboardLayoutLine(const QString &layout, NameLetters letters = NameLetters::Russian);
