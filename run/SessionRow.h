#pragma once
// The sessions table: one CSV row per session, in machine form, for statistics packages and
// spreadsheets. The program appends the row of its own run at the test end; zord-oc-records builds the
// same rows from record files.
//
// The file is RFC 4180 with CRLF line ends, UTF-8 without a byte-order mark. Numbers use '.' and no
// grouping; an unknown value (no answer, a line a cut record lacks) is an empty field. Text that came
// from outside the program (the record file's name, code, name, variant) is quoted where needed and,
// when it starts with = + - @, a tab or a CR, gets a leading apostrophe so that no spreadsheet takes it
// for a formula. Numbers the program writes itself are never given one: "-5" is the number -5 to a
// spreadsheet, not a formula.

#include "run/RunState.h"
#include "run/Scoring.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct SessionTaskRow
{
    QString answer; // empty: no answer
    QString timeSec;
    QString key;
    QString gauges;
    QString timePerGaugeSec;
    QString correct; // "1" or "0"
};

// Every field as it goes into the file (before quoting); empty where unknown.
struct SessionRow
{
    QString recordFile;
    QString complete; // "1": all 17 lines; "0": a record cut short
    QString programVersion;
    QString contentSet;
    QString code;
    QString name;
    QString variant;
    QString registrationTime; // ISO 8601
    QString studyTimeSec;
    QString testEndTime; // ISO 8601
    QString nPlus;
    QString tSec;
    QString p;
    QString tcpSec;
    QString sdSec;
    QString vPercent;
    std::array<SessionTaskRow, 5> tasks; // tasks 1..5
    // How often the main window lost the focus during the test, and for how long in all; empty when
    // unknown (a row made from a record, or from a table of earlier columns).
    QString focusLosses;
    QString focusLostSec;
    // The computer the session ran on; a random UUID of the session; where the session ended: one of
    // EndedAt's words. Empty in rows of earlier tables and those made from records.
    QString station;
    QString sessionId;
    QString endedAt;
};

// The stages a session can end in, as ended_at names them: "closing" once the test has ended.
namespace EndedAt {
inline constexpr const char *Registration = "registration";
inline constexpr const char *Instruction = "instruction";
inline constexpr const char *Example = "example";
inline constexpr const char *Test = "test";
inline constexpr const char *Closing = "closing";
inline constexpr const char *words[] = { Registration, Instruction, Example, Test, Closing };
} // namespace EndedAt

// The column names, in order.
QStringList sessionTableColumns();
// The header line and a row's line, each ending in CRLF.
QString sessionTableHeader();
QString sessionTableLine(const SessionRow &row);
// Field `column` (from 0, in the columns' order) of a row's line, holding `value`.
QString sessionTableField(qsizetype column, const QString &value);
// A row's fields in the columns' order, as they go into the file before quoting.
QStringList sessionTableFields(const SessionRow &row);

// What the program knows of its run at the test end besides the scores and the task records.
struct SessionFacts
{
    QString recordFile;
    QString programVersion;
    std::uint8_t contentSet = 0;
    QString code;
    QString name;
    QString variant;
    QDateTime registrationTime;
    double studySeconds = 0.0;
    QDateTime testEndTime;
    int focusLosses = 0;
    std::int64_t focusLostMs = 0;
    QString station;
    QString sessionId;
};

// The row of a finished run at full precision: times to the millisecond, the scores and per-gauge times
// unrounded (the shortest text that reads back as the same double), answers as their single-precision
// value. Tables indexed 1..5, as ScoreTest takes them.
SessionRow sessionRowOfRun(const SessionFacts &facts, const Scores &scores,
                           std::span<const TaskRecord, 6> records, std::span<const std::int32_t, 6> keys,
                           std::span<const std::uint8_t, 6> gaugesPerTask);

// Machine forms of single values, shared with the record reader.
// The shortest fixed-point text that reads back as `value` ("8.152", "-5", "0.1"); empty if not finite.
QString machineNumber(double value);
QString machineNumber(float value);
// Seconds rounded to the millisecond, always three decimals ("192.250").
QString machineMilliseconds(double seconds);
// "2004-05-14 10:15:02": the local date and time to the second, as the record shows them, without a UTC
// offset, which a record cannot give. The one form of both tables: pandas, R and spreadsheets under
// any regional settings read it as a date and time, from the program's table and the reader's alike.
QString machineDateTime(const QDate &date, const QTime &time);
QString machineDateTime(const QDateTime &dateTime); // empty if not valid

// The header lines a table may have: today's, and those of earlier versions whose columns are the
// first of today's, which an append brings to today's columns.
struct TableShape
{
    QByteArray header; // today's, ending in CRLF
    QByteArrayList earlierHeaders;
    // Whether the last field of a last row without its line end is all there, as the writer of a table
    // of `columns` columns writes it (null: whatever is not empty). A row cut inside its last value must
    // not pass for whole.
    bool (*lastFieldWhole)(QByteArrayView field, qsizetype columns) = nullptr;
};
// The program's sessions table: its header, those of the columns before focus_losses and
// focus_lost_sec and before station, session_id and ended_at, and a last field that is one of
// EndedAt's words.
TableShape sessionTableShape();

// What an append to the existing table `table` (its bytes) must do first, read as libcsv reads it
// (readCsv). A table whose first line is none of `shape`'s headers is `foreign` (a byte-order mark
// before it and an LF line end are taken). Only what follows the table's last line end is ever cut, and
// only when it is the start of a row as this program writes rows (a row cut short: a program killed as
// it appended, a full disk) and the table before it is read alike by every reader: `keep` is that line
// end, the bytes after it are cut away, kept first in a file beside the table. A last row with every
// field that lacks only its line end is kept and gets `lineEnd` first; other bytes after the last line
// end are kept as a line of their own. A table cut inside its header is made anew (`keep` 0). A table
// under an earlier header gets `upgraded`: the whole table anew under today's header, every row kept as
// it was (torn part cut, line end added) with the new fields empty. A table that cannot take the row
// without a change that could cost a row (an upgrade of a table that readers part on, a quoted field
// never closed) is left as it is: `aside` says why, and the row goes to a table beside it.
struct TableAppend
{
    bool foreign = false;
    qsizetype keep = 0;
    QByteArray lineEnd;
    bool torn = false; // bytes after `keep` are cut away
    QString tornRecordFile; // the cut row's record_file, as far as it got (shown as the record shows text)
    bool tornRecordFileWhole = false; // whether it got to its end
    std::optional<QByteArray> upgraded;
    QStringList addedColumns; // the columns an upgrade adds, in order
    QString aside; // empty: the row goes into this table
    // The line from which other readers read the table otherwise than libcsv (0: none): a quoted field
    // whose closing quote is followed by more text. Such a table is never written anew.
    int partingLine = 0;
};
TableAppend sessionTableAppend(QByteArrayView table, const TableShape &shape);

// The same plan from the table's first bytes `head` (at least its header line) and its last ones `tail`
// alone, for a table of `size` bytes, when they suffice: a table under today's header whose tail, read
// from its first line start on as from a row's start, holds at least one whole row, only whole rows of
// the header's columns, nothing that readers part on and no quote left open, and ends in a line end or
// in a whole row that lacks only its line end. Else null: the whole table must be read. What lies
// before the tail is taken to be as the program's own appends left it: a quote left open or parting
// readers there (only another program's write or a hand edit can put them there) go unseen.
std::optional<TableAppend> sessionTableAppendAtEnd(QByteArrayView head, QByteArrayView tail, qsizetype size,
                                                   const TableShape &shape);

// One CSV field: neutralised if it is text from outside, then quoted when it holds a comma, a double
// quote, a CR or an LF.
QString csvField(const QString &value, bool outsideText);
