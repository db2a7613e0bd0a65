#pragma once
// What each column of the sessions table holds, and whether a value is of that kind as the tables write
// it. A value of another kind in a column that is not text (a hand edit, "=HYPERLINK(...)" in `p`)
// must not reach a spreadsheet: the reader leaves it empty and tells it.

#include <QByteArrayView>
#include <QString>

#include <optional>

enum class ValueKind {
    Text, // from outside the program: the record file's name, the code, the name, the variant
    Version, // program_version: "3.3.0"
    Number, // "-5", "192.250", "209.50223578167248"
    DateTime, // the tables' one form, "2004-05-14 10:15:02"
    SessionId, // session_id: a UUID, "0f8a3c2e-6b1d-4c47-9a53-2d6e8f0b7a41"
    Stage, // ended_at: "registration", "instruction", "example", "test" or "closing"
};

ValueKind valueKindOf(const QString &column);

// Whether `value` (not empty) is one of `kind`; text is always. The bytes are read as Latin-1, which
// for every kind but text is the same: only ASCII is of one.
bool isOfKind(const QString &value, ValueKind kind);
bool isOfKind(QByteArrayView value, ValueKind kind);

// A number as the tables write it, finite; unset when `text` is none.
std::optional<double> tableNumber(const QString &text);

struct DateTimeParts
{
    int year, month, day, hour, minute, second;
};
// The date and time of the one form, a day and a time that exist, from 1900 on; unset when `text` is
// none.
std::optional<DateTimeParts> tableDateTime(const QString &text);
