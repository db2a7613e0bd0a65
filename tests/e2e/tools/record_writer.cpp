// Appends lines to a record file through the program's own record and sinks, for the tests that
// kill it, break its output or take its file away.
//
//   record_writer (--append PATH | --new FOLDER) [--encoding utf-8|cp1251] [--stdout]
//                 [--stdout-buffer BYTES] [--delay MS] [--pause-after K] [--stream] [--wait] [LINE...]
//
// After each line it reports "appended N" on stderr. --stream appends numbered lines without end;
// --wait sleeps after the last line until it is killed; --pause-after K reads one line of standard
// input after the K-th line before it goes on. At the end it reports "copy PATH" when the file
// failed and a copy of every line was written, and exits 1 then, as the program does.

#include "run/ResultsRecord.h"
#include "storage/RecordSinks.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    platform::ensureStandardDescriptors();

    QByteArray appendPath, newFolder;
    std::size_t stdoutBuffer = platform::StdoutSink::DefaultBufferLimit;
    platform::RecordEncoding encoding = platform::RecordEncoding::Utf8;
    bool toStdout = false, stream = false, wait = false;
    long pauseAfter = -1;
    int delayMs = 0;
    QStringList lines;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() { return i + 1 < argc ? QString::fromUtf8(argv[++i]) : QString(); };
        auto bytes = [&]() { return i + 1 < argc ? QByteArray(argv[++i]) : QByteArray(); };
        if (a == "--append")
            appendPath = bytes();
        else if (a == "--new")
            newFolder = bytes();
        else if (a == "--stdout-buffer")
            stdoutBuffer = value().toULong();
        else if (a == "--encoding")
            encoding = value() == QLatin1String("cp1251") ? platform::RecordEncoding::Cp1251
                                                          : platform::RecordEncoding::Utf8;
        else if (a == "--stdout")
            toStdout = true;
        else if (a == "--delay")
            delayMs = value().toInt();
        else if (a == "--pause-after")
            pauseAfter = value().toLong();
        else if (a == "--stream")
            stream = true;
        else if (a == "--wait")
            wait = true;
        else
            lines << QString::fromUtf8(argv[i]);
    }

    QString error;
    std::unique_ptr<platform::FileSink> file;
    if (appendPath.isEmpty()) {
        const qsizetype slash = newFolder.lastIndexOf('/');
        file = platform::FileSink::createNew(
            { slash > 0 ? newFolder.left(slash) : QByteArray("."), { newFolder.mid(slash + 1) } },
            QDateTime::currentDateTime(), encoding, &error);
    } else {
        file = platform::FileSink::openAppend(appendPath, encoding, &error);
    }
    if (!file) {
        std::fprintf(stderr, "record_writer: %s\n", error.toUtf8().constData());
        return 2;
    }
    std::fprintf(stderr, "file %s\n", file->path().constData());
    std::unique_ptr<platform::StdoutSink> out;
    std::vector<RecordSink *> sinks { file.get() };
    if (toStdout) {
        out = std::make_unique<platform::StdoutSink>(stdoutBuffer);
        sinks.push_back(out.get());
    }
    ResultsRecord record(sinks);

    for (long n = 1; stream || n <= lines.size(); ++n) {
        record.Add(stream
                       ? QStringLiteral("line %1 проверка записи %2").arg(n).arg(QString(40, QChar(0x0416)))
                       : lines.at(n - 1));
        std::fprintf(stderr, "appended %ld\n", n);
        std::fflush(stderr);
        if (n == pauseAfter) {
            std::string go;
            std::getline(std::cin, go);
        }
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    while (wait)
        ::pause();
    int status = 0;
    if (file->failed()) {
        status = 1;
        if (const std::optional<QByteArray> copy = file->writeCopy(record.Lines(), &error))
            std::fprintf(stderr, "copy %s\n", copy->constData());
        else
            std::fprintf(stderr, "no copy: %s\n", error.toUtf8().constData());
    }
    if (out)
        out->finish();
    platform::finishStderr();
    return status;
}
