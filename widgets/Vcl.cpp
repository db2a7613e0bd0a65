#include "widgets/Vcl.h"

#include <QGuiApplication>
#include <QImageReader>

#include <cmath>

namespace platform {

int pixelsForPoints(int points)
{
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

QFont vclFont(const QString &name, int points, bool bold)
{
    QFont f(name);
    f.setPixelSize(pixelsForPoints(points));
    f.setBold(bold);
    // Grey edges at most, never the coloured ones of subpixel rendering that a desktop's settings may
    // ask for: what the forms show does not take the machine's rules on that.
    f.setStyleStrategy(QFont::NoSubpixelAntialias);
    // Whole-pixel advances, as the forms were laid out with: a line of the instruction then fits
    // its memo as designed; it also sets the hinting, whatever the machine's rules say.
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void installFonts()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    // Also spares loading a second face for what starts in the default font (an edit's empty text).
    QGuiApplication::setFont(vclFont(QStringLiteral("MS Sans Serif"), 8));
}

QPixmap resourcePicture(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon programIcon()
{
    return QIcon(resourcePicture(QStringLiteral(":/icons/zord-oc.png")));
}

} // namespace platform
