#pragma once
// A sessions table (zord-oc's own sessions.csv, or what zord-oc-records printed) read back into rows,
// so that the table can be turned into a workbook, or joined with rows read from records. The reading
// itself is oc_core's (run/SessionsTableRows.h), the program's own.

#include "run/SessionsTableRows.h"
#include "tools/RecordReader.h"

#include <QByteArray>

// The table's rows, in order. A line that is not one whole row of the columns (a row torn by a crash,
// one a hand edit left short) is left out with a note naming its line; the other rows are still read.
// A value that is not of its column's kind (see TableValues.h) is left empty, with a note.
RecordFileReading readSessionTable(const QByteArray &bytes);
