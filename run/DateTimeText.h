#pragma once
// The date and time texts of the record, in the regional short date and long time formats.

#include "run/RegionalSettings.h"

#include <QDateTime>
#include <QString>
#include <QTime>

// The short date, a blank and the long time; at midnight to the second, the date alone.
QString DateTimeToStr(const QDateTime &dateTime, const RegionalSettings &regional);
// The long time.
QString TimeToStr(const QTime &time, const RegionalSettings &regional);
