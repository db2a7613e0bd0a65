// Appends rows to sessions tables through the program's own locked append, for the tests that run two
// of it at once, kill it in the middle of a row and hold its table locked.
//
//   session_appender FOLDER TABLES ROWS ROWBYTES TAG [--session]
//
// Waits for FOLDER/go to appear, then appends ROWS rows of ROWBYTES payload bytes to each of
// FOLDER/t0.csv ... FOLDER/t<TABLES-1>.csv in turn. A row is "TAG,N,xxx..."; with --session it is a
// row of the program's own sessions table under its own header, of the record "/records/TAG-N.txt",
// whose name of ROWBYTES bytes needs quoting. Exits 1 at the first failed append, and tells on stderr
// what the append said of the table. With APPENDER_FILE_LIMIT=BYTES in the environment no file may grow
// past BYTES, as on a disk that fills up; with APPENDER_DIE_AT_LIMIT=1 as well, the write that meets the
// limit ends the program there (SIGXFSZ), as a kill in the middle of a row would. With APPENDER_REPORT=1
// each row appended is printed on standard output, without its line end, once the append has returned.

#include "run/SessionRow.h"
#include "storage/LockedAppend.h"

#include <QFile>

#include <QString>
#include <QUuid>
#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray sessionRow(const QByteArray &tag, int n, int nameBytes)
{
    SessionRow row;
    row.recordFile = QStringLiteral("/records/%1-%2.txt").arg(QString::fromLatin1(tag)).arg(n);
    row.complete = QStringLiteral("1");
    row.code = QString::number(n);
    const QByteArray piece("Ivanov, \"I.I.\" ");
    QByteArray name;
    while (name.size() < nameBytes)
        name += piece;
    row.name = QString::fromLatin1(name.left(nameBytes));
    row.variant = QStringLiteral("Вариант A");
    row.nPlus = QStringLiteral("4");
    for (SessionTaskRow &t : row.tasks) {
        t.answer = QStringLiteral("-5");
        t.key = QStringLiteral("-5");
        t.correct = QStringLiteral("1");
    }
    row.focusLosses = QStringLiteral("0");
    row.focusLostSec = QStringLiteral("0.000");
    row.station = QString::fromLatin1(tag);
    // The same row from the same tag and number, run after run.
    row.sessionId = QUuid::createUuidV5(QUuid(), tag + QByteArray::number(n)).toString(QUuid::WithoutBraces);
    row.endedAt = QString::fromLatin1(EndedAt::Closing);
    return sessionTableLine(row).toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    const bool session = argc == 7 && std::strcmp(argv[6], "--session") == 0;
    if (argc != 6 && !session)
        return 2;
    const QString folder = QFile::decodeName(argv[1]);
    const int tables = std::atoi(argv[2]);
    const int rows = std::atoi(argv[3]);
    const int rowBytes = std::atoi(argv[4]);
    const QByteArray tag(argv[5]);
    if (const char *limit = std::getenv("APPENDER_FILE_LIMIT")) {
        if (!std::getenv("APPENDER_DIE_AT_LIMIT"))
            std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size = { rlim_t(std::atoll(limit)), rlim_t(std::atoll(limit)) };
        ::setrlimit(RLIMIT_FSIZE, &size);
    }
    const QByteArray go = QFile::encodeName(folder + QStringLiteral("/go"));
    while (::access(go.constData(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    TableShape shape;
    if (session)
        shape = sessionTableShape();
    else
        shape.header = "tag,n,payload\r\n";
    const bool report = std::getenv("APPENDER_REPORT") != nullptr;
    for (int n = 0; n < rows; ++n) {
        for (int t = 0; t < tables; ++t) {
            const QByteArray row = session
                ? sessionRow(tag, n, rowBytes)
                : tag + ',' + QByteArray::number(n) + ',' + QByteArray(rowBytes, 'x') + "\r\n";
            QString error;
            platform::AppendNotices notices;
            const QByteArray table = QFile::encodeName(folder + QStringLiteral("/t%1.csv").arg(t));
            const bool appended
                = platform::appendLocked(AT_FDCWD, table, table, shape, row, &error, &notices);
            for (const QString &notice : { notices.torn, notices.upgraded, notices.aside, notices.parting }) {
                if (!notice.isEmpty())
                    std::fprintf(stderr, "%s\n", notice.toLocal8Bit().constData());
            }
            if (!appended) {
                std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
                return 1;
            }
            if (report) {
                std::fwrite(row.constData(), 1, std::size_t(row.size() - 2), stdout);
                std::fputc('\n', stdout);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
