#pragma once
// A sessions table (zord-oc's own sessions.csv, or what zord-oc-records printed) read back into rows,
// so that the table can be turned into a workbook, or joined with rows read from records. The reading
// itself is oc_core's (run/SessionsTableRows.h), the program's own.

#include "run/CsvReading.h"
#include "run/SessionsTableRows.h"
#include "tools/RecordReader.h"
#include "tools/SessionMerge.h"

#include <QByteArray>

// The table's rows, in order. A line that is not one whole row of the columns (a row torn by a crash,
// one a hand edit left short) is left out with a note naming its line; the other rows are still read.
// A value that is not of its column's kind (see TableValues.h) is left empty, with a note.
RecordFileReading readSessionTable(const QByteArray &bytes);

// One row of a table read on its own (a CSV record of its fields), its values checked as above but not
// told; and its keys alone, as sessionKeysOf that row gives them.
SessionRow sessionRowOfTableRecord(const CsvRecord &record);
SessionKeys sessionKeysOfTableRecord(const CsvRecord &record);

struct TableRowRead
{
    int line = 0; // the file line it begins on
    qint64 at = 0; // its first byte's offset in the bytes fed, byte-order mark and all
    SessionRow row; // without `lines`
    QByteArray csvLine; // with them: the line sessionTableLine() gives for the row
    CsvRecord record; // with them: its fields, for the row when it is asked for
    SessionPrints prints;
};

struct TableReading
{
    std::vector<TableRowRead> rows;
    std::vector<RecordProblem> notes;
};

// The same reading of a table that comes in pieces, in a piece's memory whatever its length: the rows
// and notes each piece completes are added to `out`, for the caller to take. The first piece begins
// with the header (isSessionTable); a byte-order mark before it must be in the first piece whole. With
// `lines`, each row comes as its line instead, most fields straight from their bytes.
class SessionTableStream
{
public:
    explicit SessionTableStream(bool lines = false);
    void feed(QByteArrayView bytes, TableReading &out);
    void finish(TableReading &out);

private:
    void take(TableReading &out);

    CsvStream m_csv;
    bool m_lines;
    qsizetype m_columns = 0;
    qsizetype m_skipped = 0; // the byte-order mark's bytes
    bool m_started = false;
    bool m_headerTaken = false;
};
