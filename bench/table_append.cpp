// Appends of a session's row to the sessions table TABLE, as the program makes one at the test end:
//   table_append TABLE [TIMES [OTHER_TABLE]]
// TIMES appends (default 1), the table cut back to its size and synced after each, untimed, so that
// every append meets the same table; with OTHER_TABLE, as many to it, in turn with those to TABLE, and a
// second line for them. Prints "MICROSECONDS BYTES_READ CPU_MICROSECONDS": the median
// append's wall time, what the appends read of files at the most (/proc/self/io's rchar, less what
// reading that file itself counts), and the median append's processor time (user and system), which
// the disk's sync leaves out.

#include "run/SessionRow.h"
#include "storage/SessionsTableAppend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

long long cpuMicros()
{
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec
        + usage.ru_stime.tv_usec;
}

long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

SessionRow row()
{
    SessionRow r;
    r.recordFile = QStringLiteral("/home/lab/.local/share/zord-oc/records/oc-20240101-100000.txt");
    r.complete = QStringLiteral("1");
    r.programVersion = QStringLiteral("3.3.0");
    r.contentSet = QStringLiteral("1");
    r.code = QStringLiteral("105");
    r.name = QStringLiteral("Обследуемый А.Б.");
    r.variant = QStringLiteral("Вариант A");
    r.registrationTime = QStringLiteral("2024-01-01 10:01:02");
    r.studyTimeSec = QStringLiteral("192.250");
    r.testEndTime = QStringLiteral("2024-01-01 10:06:47");
    for (SessionTaskRow &t : r.tasks) {
        t.answer = QStringLiteral("-5");
        t.timeSec = QStringLiteral("24.456");
        t.key = QStringLiteral("-5");
        t.gauges = QStringLiteral("3");
        t.timePerGaugeSec = QStringLiteral("8.152");
        t.correct = QStringLiteral("1");
    }
    r.focusLosses = QStringLiteral("0");
    r.focusLostSec = QStringLiteral("0.000");
    r.station = QStringLiteral("lab-1");
    r.sessionId = QStringLiteral("0f8a3c2e-6b1d-4c47-9a53-2d6e8f0b7a41");
    r.endedAt = QStringLiteral("closing");
    return r;
}

} // namespace

// The appends to one table and what they cost.
struct Appends
{
    const char *path;
    off_t size = 0;
    std::vector<long long> micros;
    std::vector<long long> cpu;
    long long mostRead = 0;
};

// One append to `a`'s table, measured, and the table cut back to its size and synced; false, told, when
// it fails.
bool appendOnce(Appends &a, const SessionRow &session)
{
    const platform::SessionsTableAppend table = platform::SessionsTableAppend::at(QByteArray(a.path));
    // What two readings of /proc/self/io count of their own.
    const long long calibrate = bytesRead();
    const long long before = bytesRead();
    const long long cpuBefore = cpuMicros();
    const auto start = std::chrono::steady_clock::now();
    const platform::SessionsTableAppend::Appended done = table.append(session);
    const auto end = std::chrono::steady_clock::now();
    a.cpu.push_back(cpuMicros() - cpuBefore);
    const long long after = bytesRead();
    if (!done.written) {
        std::fprintf(stderr, "table_append: %s\n", done.error.toLocal8Bit().constData());
        return false;
    }
    a.micros.push_back(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
    a.mostRead = std::max(a.mostRead, (after - before) - (before - calibrate));
    const int fd = ::open(a.path, O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, a.size) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
        std::perror(a.path);
        return false;
    }
    return true;
}

long long median(std::vector<long long> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv)
{
    const int times = argc >= 3 ? std::atoi(argv[2]) : 1;
    if (argc < 2 || argc > 4 || times < 1) {
        std::fprintf(stderr, "usage: table_append TABLE [TIMES [OTHER_TABLE]]\n");
        return 2;
    }
    std::vector<Appends> tables;
    for (int i = 1; i < argc; i += 2) {
        Appends a;
        a.path = argv[i];
        struct stat st = {};
        if (::stat(a.path, &st) != 0) {
            std::perror(a.path);
            return 1;
        }
        a.size = st.st_size;
        tables.push_back(a);
    }
    const SessionRow session = row();
    // In turn, so that each meets the disk as the other does.
    for (int i = 0; i < times; ++i) {
        for (Appends &a : tables) {
            if (!appendOnce(a, session))
                return 1;
        }
    }
    for (const Appends &a : tables)
        std::printf("%lld %lld %lld\n", median(a.micros), a.mostRead, median(a.cpu));
    return 0;
}
