#pragma once
// The user's regional settings that the record's numbers and dates follow.

#include <QChar>
#include <QString>
#include <QStringView>

struct RegionalSettings
{
    QChar DecimalSeparator = QLatin1Char(',');
    // Qt date and time patterns ("dd.MM.yyyy", "H:mm:ss").
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString LongTimeFormat = QStringLiteral("H:mm:ss");

    // From the user's locale (LC_NUMERIC and LC_TIME, as the environment sets them); a category whose
    // locale is not installed falls back to the C locale's settings.
    static RegionalSettings fromLocale();
};

// A strftime pattern (as the locale's D_FMT or T_FMT gives it) turned into a Qt date/time pattern:
// "%d.%m.%Y" gives "dd.MM.yyyy", "%T" gives "HH:mm:ss". `ampmPattern` is the locale's T_FMT_AMPM,
// which %r stands for. Conversions Qt cannot show (week numbers, day of the year, time zone) are left
// out; day,
// month and AM/PM names come out in English.
QString qtPatternFromStrftime(QStringView pattern, QStringView ampmPattern = u"%I:%M:%S %p");
