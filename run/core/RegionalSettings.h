#pragma once
// The user's regional settings that the record's numbers and dates follow.

#include <QChar>
#include <QString>

struct RegionalSettings
{
    QChar DecimalSeparator = QLatin1Char(',');
    // Qt date and time patterns ("dd.MM.yyyy", "H:mm:ss").
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString LongTimeFormat = QStringLiteral("H:mm:ss");

    // From the user's locale (LC_NUMERIC and LC_TIME).
    static RegionalSettings fromLocale();
};
