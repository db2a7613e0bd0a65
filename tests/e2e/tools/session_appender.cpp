// Appends rows to sessions tables through the program's own locked append, for the test that runs two
// of it at once.
//
//   session_appender FOLDER TABLES ROWS ROWBYTES TAG
//
// Waits for FOLDER/go to appear, then appends ROWS rows of ROWBYTES payload bytes to each of
// FOLDER/t0.csv ... FOLDER/t<TABLES-1>.csv in turn. A row is "TAG,N,xxx...". Exits 1 at the first
// failed append. With APPENDER_FILE_LIMIT=BYTES in the environment no file may grow past BYTES, as on
// a disk that fills up.

#include "platform/desktop/LockedAppend.h"

#include <QFile>

#include <QString>
#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    const QString folder = QFile::decodeName(argv[1]);
    const int tables = std::atoi(argv[2]);
    const int rows = std::atoi(argv[3]);
    const int rowBytes = std::atoi(argv[4]);
    const QByteArray tag(argv[5]);
    if (const char *limit = std::getenv("APPENDER_FILE_LIMIT")) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size = { rlim_t(std::atoll(limit)), rlim_t(std::atoll(limit)) };
        ::setrlimit(RLIMIT_FSIZE, &size);
    }
    const QByteArray go = QFile::encodeName(folder + QStringLiteral("/go"));
    while (::access(go.constData(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const QByteArray header("tag,n,payload\r\n");
    for (int n = 0; n < rows; ++n) {
        for (int t = 0; t < tables; ++t) {
            const QByteArray row
                = tag + ',' + QByteArray::number(n) + ',' + QByteArray(rowBytes, 'x') + "\r\n";
            QString error;
            const QByteArray table = QFile::encodeName(folder + QStringLiteral("/t%1.csv").arg(t));
            if (!platform::appendLocked(AT_FDCWD, table, table, header, row, &error)) {
                std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
                return 1;
            }
        }
    }
    return 0;
}
