#pragma once
// Named colours and fonts as the forms were designed with them: fonts in points at 96 pixels per
// inch, the original faces mapped onto their metric twins.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace platform {

inline const QColor clBtnFace(240, 240, 240);
inline const QColor clWindowText(0, 0, 0);
inline const QColor clBlack(0, 0, 0);
inline const QColor clWhite(255, 255, 255);
inline const QColor clGray(128, 128, 128);
inline const QColor clMaroon(128, 0, 0);
inline const QColor clRed(255, 0, 0);
inline const QColor clGreen(0, 128, 0);
inline const QColor clBlue(0, 0, 255);
inline const QColor clHighlight(0, 120, 215);

// Pixel height of a font size in points at 96 per inch: 8 pt = 11 px, 14 pt = 19 px, 30 pt = 40 px.
int pixelsForPoints(int points);

// A font by its design name and size in points.
QFont vclFont(const QString &name, int points, bool bold = false);

// Maps "MS Sans Serif", "Arial", "System", "Courier New" and "Times New Roman" onto the Liberation
// faces, and makes "MS Sans Serif" 8 pt the application's font, as the system font of the forms'
// design; after the application object and before any text is measured. Qt reads the system's font
// configuration once, so every screen is drawn with the same faces and settings from the first to the
// last.
void installFonts();

// A PNG picture of the program's resources. Read as PNG outright: guessing the format would load
// every image plugin to ask it.
QPixmap resourcePicture(const QString &path);

// The program's icon, for its windows.
QIcon programIcon();

} // namespace platform
