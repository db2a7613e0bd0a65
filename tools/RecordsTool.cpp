// zord-oc-records FILE|DIR ...: the sessions table of record files, on standard output. A folder gives
// its *.txt files in name order. A file that is not a record is told on stderr, by name and line, and
// left out; the exit status is 1 when any file was left out, 2 for a bad command line.

#include "run/RecordReader.h"
#include "run/SessionTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

const char usage[] = "Usage: zord-oc-records [--date-order dmy|mdy|ymd] FILE|DIR ...\n"
                     "       zord-oc-records --help | --version\n"
                     "\n"
                     "Reads record files of zord-oc (UTF-8 or cp1251, any regional settings) and prints\n"
                     "the sessions table for them on standard output: CSV, one row per record, the\n"
                     "columns of the sessions.csv that zord-oc keeps. A folder stands for its *.txt files.\n"
                     "\n"
                     "  --date-order ORDER  how to read a date such as 05/04/04 that fits more than one\n"
                     "                      day: dmy, mdy or ymd (without it such a date is left empty).\n"
                     "\n"
                     "Exit status: 0 every file was read, 1 some file was not a record or could not be\n"
                     "read (told on stderr), 2 a bad command line.\n";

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

} // namespace

int main(int argc, char **argv)
{
    DateOrder order = DateOrder::Unknown;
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
            QString value;
            if (arg.contains(QLatin1Char('=')))
                value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            else if (i + 1 < argc)
                value = QFile::decodeName(argv[++i]);
            else
                return badUsage(QStringLiteral("option --date-order needs a value"));
            if (value == QLatin1String("dmy"))
                order = DateOrder::DayMonthYear;
            else if (value == QLatin1String("mdy"))
                order = DateOrder::MonthDayYear;
            else if (value == QLatin1String("ymd"))
                order = DateOrder::YearMonthDay;
            else
                return badUsage(QStringLiteral("unknown date order \"%1\" (use dmy, mdy or ymd)").arg(value));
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
        const RecordFileReading reading
            = readRecordFile(file.readAll(), QFileInfo(path).absoluteFilePath(), order);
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
        for (const SessionRow &row : reading.rows)
            put(stdout, sessionTableLine(row));
        std::fflush(stdout);
    }
    return refused ? 1 : 0;
}
