#pragma once
// Rows read from several tables and record files (two computers' copies of a table, a table and the
// records it came from), each session once. Two rows are one session when their session_id agrees, or,
// where either has none (rows of earlier versions, rows made from records), when their record file's
// name, code and registration time agree and they were read from different files (one record file
// holds the sessions appended to it one after the other).

#include "run/SessionRow.h"

#include <QString>

#include <vector>

struct SeenRow
{
    SessionRow row;
    QString file; // the file it was read from
    QString where; // "FILE:LINE", for the notes
    bool fromTable = false; // read from a table, at full precision; else made from a record
};

struct MergeNote
{
    QString where;
    QString message;
};

struct MergedRows
{
    // Indices into the rows given, in their order.
    std::vector<std::size_t> kept;
    // Each row left out, with where the session's kept row was seen; and each conflict.
    std::vector<MergeNote> notes;
    // Two rows of one session that disagree: both are kept.
    bool conflict = false;
};

// A session seen twice keeps one row: a table's over a record's (which has the record's rounding), else
// the first. Rows of one session that disagree on anything but the record file's place (a copy's) are
// a conflict, and both are kept.
MergedRows mergeSessions(const std::vector<SeenRow> &rows);
