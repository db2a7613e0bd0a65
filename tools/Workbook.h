#pragma once
// The sessions table as a workbook that a spreadsheet opens under any regional settings with no import
// settings at all: numbers as numbers, dates and times as dates, text as text (a code keeps its leading
// zeros), the header row frozen. Written through libxlsxwriter.
//
// Sheet "sessions": one row per session, its number and then the sessions table's columns.
// Sheet "tasks": one row per task of each session, the long form R and pandas take: session, task,
// answer, key, correct, time_sec, gauges, time_per_gauge_sec.

#include "run/SessionRow.h"

#include <QString>
#include <QStringList>

#include <memory>

// The workbook written as the rows come, in a constant memory whatever their number (libxlsxwriter's
// constant_memory mode: each row goes to a temporary file as the next begins, and texts are written in
// their cells rather than shared). The workbook replaces a file at `path` only once it is whole, with
// mode 0600: it holds the subjects' names. Text shows by the record's rule (controls as blanks); a text
// longer than a cell holds is cut to it with a mark, and each such cell told.
class WorkbookWriter
{
public:
    explicit WorkbookWriter(QString path);
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    // False, with what went wrong, when the workbook cannot be begun.
    bool open(QString *error);
    // The next session's row in the sessions sheet and its tasks' in the tasks sheet; the cells it had
    // to cut are added to `cuts`.
    void add(const SessionRow &row, QStringList *cuts);
    // Writes the workbook and puts it in place; false, with what went wrong, when it cannot.
    bool finish(QString *error);

private:
    struct State;
    std::unique_ptr<State> m;
};
