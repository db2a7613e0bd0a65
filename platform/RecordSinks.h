#pragma once
// Where the record's lines go besides the record itself: standard output and the record file.

#include "run/core/ResultsRecord.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace platform {

enum class RecordEncoding { Utf8, Cp1251 };

// Standard output, UTF-8, one line each, written at once. A closed or broken standard output is no
// error: the lines are then dropped there (SIGPIPE is ignored from construction on).
class StdoutSink final : public RecordSink
{
public:
    StdoutSink();
    void lineAppended(const QString &line) override;

private:
    bool m_broken = false;
};

// The record file: each line appended and flushed to the disk before the next, so that a crash or a
// kill loses no appended line. A write that fails is told once on stderr; the file is then left as it
// was before that line and receives no more lines, while the run goes on.
class FileSink final : public RecordSink
{
public:
    ~FileSink() override;
    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

    // Opens `path` for appending, creating it with mode 0600 when missing. On failure returns null and
    // sets `error` to a message for the user.
    static std::unique_ptr<FileSink> openAppend(const QString &path, RecordEncoding encoding, QString *error);
    // A new file "oc-YYYYMMDD-HHMMSS.txt" named by `startTime` in `folder` (made with mode 0700 where
    // missing), with "-2", "-3", ... added rather than touching an existing file.
    static std::unique_ptr<FileSink> createNew(const QString &folder, const QDateTime &startTime,
                                               RecordEncoding encoding, QString *error);

    void lineAppended(const QString &line) override;
    const QString &path() const { return m_path; }
    bool failed() const { return m_failed; }

private:
    FileSink(int fd, QString path, RecordEncoding encoding);

    int m_fd = -1;
    QString m_path;
    RecordEncoding m_encoding;
    bool m_failed = false;
};

// $XDG_DATA_HOME/zord-oc/records, or ~/.local/share/zord-oc/records.
QString defaultRecordFolder();
// sessions.csv in that folder.
QString defaultSessionsTable();

// Writes all of `data`, again after an interruption; false with errno set when the descriptor refuses.
bool writeAll(int fd, const char *data, std::size_t size);
// Makes `folder` and its missing parents with mode 0700; on failure sets `error` for the user.
bool makeFolder(const QString &folder, QString *error);
// Makes a new file's name lasting, so a power loss cannot leave the written lines nameless.
void syncFolderOf(const QByteArray &filePath);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file the program opens
// can take the place of standard output.
void ensureStandardDescriptors();

} // namespace platform
