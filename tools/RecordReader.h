#pragma once
// Record files read back into sessions-table rows.
//
// A file holds one record or several (a record file named with --record is appended to), each from its
// line R1 on; it is UTF-8 when its whole lines are valid UTF-8 and cp1251 otherwise. A line a kill cut
// short (the file's last without its line end, or one before another record's R1 that is not what its
// place holds) is left out with a note, and its record is incomplete. Numbers may have any decimal
// separator, dates and times any short date and long time format the regional settings can give. The
// values keep the record's precision: the digits it shows, with '.' for the separator.

#include "run/SessionRow.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <optional>
#include <vector>

// How to read a numeric date whose order its digits leave open ("05/04/04").
enum class DateOrder { Unknown, DayMonthYear, MonthDayYear, YearMonthDay };

struct RecordProblem
{
    int line = 0; // in the file, from 1
    QString message;
    bool damage = false; // a value no run can give (out of range): the file is not as the program wrote it
};

struct RecordFileReading
{
    // One row per record in the file, in order; a record cut short has complete = 0.
    std::vector<SessionRow> rows;
    // The line of the file each row begins at, from 1.
    std::vector<int> rowLines;
    // Set when the file is not a record file; it then gives no rows.
    std::optional<RecordProblem> refusal;
    // Values left empty although their line was there, with the reason.
    std::vector<RecordProblem> notes;
};

// `recordFile` goes into the rows' record_file column; a name of the program's own form
// (oc-YYYYMMDD-HHMMSS...) also tells which day an ambiguous date is. Every number is range-checked: one
// no run can give, or a date or time that is none, is left empty with a note (`damage`). An empty file
// of the program's own name (oc-*.txt: a start killed before registration) is no record and no error.
RecordFileReading readRecordFile(const QByteArray &bytes, const QString &recordFile,
                                 DateOrder order = DateOrder::Unknown);

// The date and time of R2, and the time of R6, read without knowing the format that wrote them.
struct RecordDateTime
{
    std::optional<QDate> date; // unset when the text leaves the day open
    QList<QDate> candidates; // the days it can be, when more than one
    int hour = 0;
    int minute = 0;
    std::optional<int> second; // unset when the format shows none
};
// `fileDate` is the day the record file's name gives, if any.
std::optional<RecordDateTime> readDateTimeText(const QString &text, bool hasDate, DateOrder order,
                                               std::optional<QDate> fileDate);

// The day of R6's time: R2's day, or the next when the end reads earlier than the registration, unless
// `zone`'s clock (the system's when none is given) was put back between the two (daylight saving's end)
// by at least the difference.
QDate testEndDay(const QDate &registrationDay, const QTime &registered, const QTime &ended,
                 const QTimeZone &zone);
QDate testEndDay(const QDate &registrationDay, const QTime &registered, const QTime &ended);
