/*
 * Turns dates and times into text by the patterns of the regional settings passed in.
 */
#include "run/DateTimeText.h"

QString DateTimeToStr(const QDateTime &dateTime, const RegionalSettings &regional)
{
    QString text = dateTime.date().toString(regional.ShortDateFormat);
    const QTime time = dateTime.time();
    // Milliseconds are not tested: 00:00:00.500 still gives the date alone.
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += QLatin1Char(' ') + TimeToStr(time, regional);
    return text;
}

QString TimeToStr(const QTime &time, const RegionalSettings &regional)
{
    return time.toString(regional.LongTimeFormat);
}
