#pragma once
// A picture's pixels told as text and sets, for the canvas tests' readable failures and colour checks.

#include <QColor>
#include <QImage>
#include <QSet>
#include <QStringList>

// The pixels of `image` in `colour`, as a picture of '#' and '.' rows.
inline QStringList rows(const QImage &image, const QColor &colour)
{
    QStringList out;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x)
            row += image.pixelColor(x, y) == colour ? QLatin1Char('#') : QLatin1Char('.');
        out << row;
    }
    return out;
}

inline QSet<QRgb> colours(const QImage &image)
{
    QSet<QRgb> set;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            set.insert(image.pixel(x, y));
    return set;
}
