#pragma once
// Regional settings with a decimal comma, a dotted date and a 24-hour time, as the worked example's.

#include "run/RegionalSettings.h"

inline RegionalSettings commaSettings()
{
    RegionalSettings r;
    r.DecimalSeparator = QLatin1Char(',');
    r.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    r.LongTimeFormat = QStringLiteral("H:mm:ss");
    return r;
}
