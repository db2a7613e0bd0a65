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

#include <vector>

// Writes the workbook to `path`, replacing a file there only once the whole workbook is written, with
// mode 0600: it holds the subjects' names. False, with what went wrong in `error`, when it cannot.
// Text shows by the record's rule (controls as blanks); a text longer than a cell holds is cut to it
// with a mark, and each such cell named in `cuts`.
bool writeWorkbook(const QString &path, const std::vector<SessionRow> &rows, QString *error,
                   QStringList *cuts);
