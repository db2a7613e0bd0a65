#pragma once
// The texts the instruction memo shows on its three screens, line for line.

#include <QStringList>

// The instruction, as the memo holds it at start-up.
QStringList instructionLines();
// The familiarisation-finished screen (bold red, centred, 22 points).
QStringList familiarisationFinishedLines();
// The closing screen (bold blue, centred, 24 points).
QStringList closingLines();

// The registration's line on the keyboard layout the subject's name is typed in, `layout` being the
// active group's as the window system names it ("ru", "us"); empty where it is not known. Some
// desktops keep their own group whatever the program locks, so the psychologist is told which is on.
struct KeyboardLayoutLine
{
    QString text; // empty: nothing to show
    bool russian = false;
};
KeyboardLayoutLine keyboardLayoutLine(const QString &layout);
