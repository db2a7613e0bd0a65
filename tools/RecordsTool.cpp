// zord-oc-records FILE|DIR ...: the sessions table of record files, on standard output, or with
// --xlsx OUT.xlsx as a workbook. A folder gives its *.txt files in name order; a file that is a sessions
// table gives its rows. A file that is not a record is told on stderr, by name and line, and left out;
// the exit status is 1 when any file or row was left out or the workbook was not written, 2 for a bad
// command line.

#include "run/RecordReader.h"
#include "run/SessionTable.h"
#include "tools/SessionTableReader.h"
#include "tools/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

const char usage[] = "Usage: zord-oc-records [--date-order dmy|mdy|ymd] [--xlsx OUT.xlsx] FILE|DIR ...\n"
                     "       zord-oc-records --help | --version\n"
                     "\n"
                     "Reads record files of zord-oc (UTF-8 or cp1251, any regional settings) and prints\n"
                     "the sessions table for them on standard output: CSV, one row per record, the\n"
                     "columns of the sessions.csv that zord-oc keeps. A folder stands for its *.txt files;\n"
                     "a sessions table (sessions.csv, or this program's output) gives its rows.\n"
                     "\n"
                     "  --date-order ORDER  how to read a date such as 05/04/04 that fits more than one\n"
                     "                      day: dmy, mdy or ymd (without it such a date is left empty).\n"
                     "  --xlsx OUT.xlsx     write the rows to the workbook OUT.xlsx instead: a sheet of\n"
                     "                      sessions and one of tasks, one row per task, with numbers,\n"
                     "                      dates and text as such for any spreadsheet.\n"
                     "\n"
                     "Exit status: 0 every file was read, 1 some file or row was left out (told on\n"
                     "stderr) or the workbook could not be written, 2 a bad command line.\n";

void put(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = stream == stdout ? text.toUtf8() : text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

int badUsage(const QString &message)
{
    put(stderr, QStringLiteral("zord-oc-records: %1\n").arg(message) + QString::fromLatin1(usage));
    return 2;
}

// The value of "--name VALUE" or "--name=VALUE"; unset when none follows.
std::optional<QString> optionValue(const QString &arg, int argc, char **argv, int &i)
{
    if (arg.contains(QLatin1Char('=')))
        return arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
    if (i + 1 < argc)
        return QFile::decodeName(argv[++i]);
    return std::nullopt;
}

// The rows as the workbook `path`; the exit status.
int finishWorkbook(const QString &path, const std::vector<SessionRow> &rows, bool refused)
{
    QString error;
    if (!writeWorkbook(path, rows, &error)) {
        put(stderr, QStringLiteral("zord-oc-records: %1\n").arg(error));
        return 1;
    }
    return refused ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    DateOrder order = DateOrder::Unknown;
    std::optional<QString> workbook;
    QStringList paths;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QFile::decodeName(argv[i]);
        if (optionsEnd || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            paths << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnd = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            put(stdout, QString::fromLatin1(usage));
            return 0;
        } else if (arg == QLatin1String("--version")) {
            put(stdout, QStringLiteral("zord-oc-records " ZORD_OC_VERSION "\n"));
            return 0;
        } else if (arg == QLatin1String("--date-order") || arg.startsWith(QLatin1String("--date-order="))) {
            const std::optional<QString> given = optionValue(arg, argc, argv, i);
            if (!given)
                return badUsage(QStringLiteral("option --date-order needs a value"));
            const QString &value = *given;
            if (value == QLatin1String("dmy"))
                order = DateOrder::DayMonthYear;
            else if (value == QLatin1String("mdy"))
                order = DateOrder::MonthDayYear;
            else if (value == QLatin1String("ymd"))
                order = DateOrder::YearMonthDay;
            else
                return badUsage(QStringLiteral("unknown date order \"%1\" (use dmy, mdy or ymd)").arg(value));
        } else if (arg == QLatin1String("--xlsx") || arg.startsWith(QLatin1String("--xlsx="))) {
            if (workbook)
                return badUsage(QStringLiteral("option --xlsx is given twice"));
            workbook = optionValue(arg, argc, argv, i);
            if (!workbook || workbook->isEmpty())
                return badUsage(QStringLiteral("option --xlsx needs the workbook's file name"));
        } else {
            return badUsage(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (paths.isEmpty())
        return badUsage(QStringLiteral("no record file or folder given"));

    QStringList files;
    bool refused = false;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const QDir dir(path);
            for (const QString &name : dir.entryList({ QStringLiteral("*.txt") }, QDir::Files, QDir::Name))
                files << dir.filePath(name);
        } else {
            files << path;
        }
    }

    std::vector<SessionRow> workbookRows;
    if (!workbook)
        put(stdout, sessionTableHeader());
    std::fflush(stdout);
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            put(stderr,
                QStringLiteral("zord-oc-records: %1: cannot be read: %2\n").arg(path, file.errorString()));
            refused = true;
            continue;
        }
        const QByteArray bytes = file.readAll();
        const bool table = isSessionTable(bytes);
        const RecordFileReading reading = table
            ? readSessionTable(bytes)
            : readRecordFile(bytes, QFileInfo(path).absoluteFilePath(), order);
        // A table's notes are the rows it left out.
        refused = refused || (table && !reading.notes.empty());
        for (const RecordProblem &note : reading.notes)
            put(stderr,
                QStringLiteral("zord-oc-records: %1:%2: %3\n").arg(path).arg(note.line).arg(note.message));
        if (reading.refusal) {
            put(stderr,
                QStringLiteral("zord-oc-records: %1:%2: %3; the file is left out\n")
                    .arg(path)
                    .arg(reading.refusal->line)
                    .arg(reading.refusal->message));
            refused = true;
            continue;
        }
        for (const SessionRow &row : reading.rows) {
            if (workbook)
                workbookRows.push_back(row);
            else
                put(stdout, sessionTableLine(row));
        }
        std::fflush(stdout);
    }
    if (workbook)
        return finishWorkbook(*workbook, workbookRows, refused);
    return refused ? 1 : 0;
}
