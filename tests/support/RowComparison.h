#pragma once
// Whether a row read back from a record says what the program's own row of that session says, each
// value within the record's rounding: a number to half a unit of its last digit, a date and time to the
// second (to the minute where the record's time format shows no seconds).

#include "run/SessionRow.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>

// Two lines of the table, as written; no field may hold a comma.
inline ::testing::AssertionResult rowAgreesWithRecord(const QString &fromRecord, const QString &full)
{
    const QStringList names = sessionTableColumns();
    auto fields = [](QString line) {
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line.split(QLatin1Char(','));
    };
    const QStringList read = fields(fromRecord);
    const QStringList own = fields(full);
    if (read.size() != names.size() || own.size() != names.size())
        return ::testing::AssertionFailure() << "a field holds a comma";
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        const QString &r = read[i];
        const QString &o = own[i];
        bool agree = r == o;
        if (name == QLatin1String("program_version") || name.startsWith(QLatin1String("focus_"))
            || name == QLatin1String("station") || name == QLatin1String("session_id")) {
            agree = r.isEmpty(); // the record does not say
        } else if (name.endsWith(QLatin1String("_time")) && !r.isEmpty()) {
            // A time format without seconds gives the minute, with :00.
            agree = r == o || (r.endsWith(QLatin1String(":00")) && r.chopped(2) == o.chopped(2));
        } else if (!agree && !r.isEmpty() && !o.isEmpty()) {
            bool okR = false, okO = false;
            const double vr = r.toDouble(&okR), vo = o.toDouble(&okO);
            const qsizetype point = r.indexOf(QLatin1Char('.'));
            const int decimals = point < 0 ? 0 : int(r.size() - point - 1);
            agree = okR && okO && std::fabs(vr - vo) <= 0.5 * std::pow(10.0, -decimals) + 1e-9;
        }
        if (!agree) {
            return ::testing::AssertionFailure()
                << name.toStdString() << ": record gives \"" << r.toStdString() << "\", the program's row \""
                << o.toStdString() << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}
