#pragma once
// A sessions table (zord-oc's own sessions.csv, or what zord-oc-records printed) read back into rows,
// so that the table can be turned into a workbook, or joined with rows read from records.
//
// Only a table of this program's columns is read: its first line is the header, or the header of an
// earlier version's columns (its rows then have the later fields empty), with or without the byte-order
// mark and with CRLF or LF line ends that a spreadsheet may have saved it with. Values are
// taken as they are, except the apostrophe the table puts before text that a spreadsheet would take for
// a formula, which is taken off again, and a date and time in the form of earlier versions (with
// milliseconds and a UTC offset), which takes today's one form.

#include "tools/RecordReader.h"

#include <QByteArray>
#include <QStringList>

// Whether `bytes` begin with a header line of the sessions table, today's or an earlier one.
bool isSessionTable(const QByteArray &bytes);

// The table's rows, in order. A line that is not one whole row of the columns (a row torn by a crash,
// one a hand edit left short) is left out with a note naming its line; the other rows are still read.
// A value that is not of its column's kind (see TableValues.h) is left empty, with a note.
RecordFileReading readSessionTable(const QByteArray &bytes);

// A row of the table's fields in the columns' order; fields past the columns are ignored, and those
// missing are empty.
SessionRow sessionRowOfFields(const QStringList &fields);
