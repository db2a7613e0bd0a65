// peak_of REPORT COMMAND ARGS...: runs COMMAND as a child of this small process and writes to REPORT its
// wall time from fork to wait4, its processor time, its peak resident memory and its wait status:
// "WALL_NS USER_US SYSTEM_US MAXRSS_KB STATUS". A child's peak counts the memory of the process it was
// forked from, before its exec: forked from a bench that holds an archive in memory, even `cat` would
// show that archive's megabytes.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_of REPORT COMMAND ARGS...\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return 127;
    if (pid == 0) {
        ::execvp(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return 127;
    }
    const long long wallNs
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
              .count();
    std::FILE *report = std::fopen(argv[1], "w");
    if (!report)
        return 127;
    std::fprintf(report, "%lld %lld %lld %ld %d\n", wallNs,
                 static_cast<long long>(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec,
                 static_cast<long long>(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec,
                 usage.ru_maxrss, status);
    return std::fclose(report) == 0 ? 0 : 127;
}
