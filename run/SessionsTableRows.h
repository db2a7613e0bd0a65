#pragma once
// A sessions table's rows read back: by zord-oc-records, and by the program for the subjects it has
// seen. Only a table of this program's columns is read: its first line is the header, or the header of
// an earlier version's columns (its rows then have the later fields empty), with or without the
// byte-order mark and with CRLF or LF line ends that a spreadsheet may have saved it with. Values are
// taken as they are, except the apostrophe the table puts before text that a spreadsheet would take for
// a formula, which is taken off again, and a date and time in the form of earlier versions (with
// milliseconds and a UTC offset), which takes today's one form.

#include "run/SessionRow.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

struct SessionTableRecord
{
    int line = 0; // the file line it begins on
    qsizetype fields = 0;
    SessionRow row; // only where `fields` is the table's number of columns
};

struct SessionTableRows
{
    qsizetype columns = 0; // the header's; 0: not a sessions table
    std::vector<SessionTableRecord> records; // the rows after the header, in order
};

// Whether `bytes` begin with a header line of the sessions table, today's or an earlier one.
bool isSessionTable(QByteArrayView bytes);

// The value of column `column` as read from its field: without the apostrophe kept from formulas, a
// date and time of an earlier form in today's.
QString sessionTableValue(qsizetype column, const QString &field);

// The rows of `bytes`, as the program's own append reads them.
SessionTableRows readSessionTableRows(const QByteArray &bytes);

// A row of the table's fields in the columns' order; fields past the columns are ignored, and those
// missing are empty.
SessionRow sessionRowOfFields(const QStringList &fields);

// The row's fields in the columns' order, to be read or changed in place.
std::vector<QString *> sessionRowFields(SessionRow &row);
