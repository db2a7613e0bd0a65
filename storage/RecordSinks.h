#pragma once
// Where the record's lines go besides the record itself: the record file and standard output.

#include "run/ResultsRecord.h"
#include "storage/SafeFiles.h"
#include "threads/BoundedFifo.h"
#include "threads/WorkerThread.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>

namespace platform {

enum class RecordEncoding { Utf8, Cp1251 };

// One output descriptor written by a thread of its own; the thread outlives its owner while it waits
// in write().
using StreamWriter = WorkerThread<BoundedFifo<QByteArray>>;

// Standard output, UTF-8, one line each. A thread of its own writes them, so that a reader that
// stalls (a terminal stopped by Ctrl-S, a full pipe) never holds up the program: while `bufferLimit`
// bytes wait, further lines are dropped there, which is told once on stderr. A closed or broken
// standard output is no error: the lines are then dropped there (SIGPIPE is ignored from
// construction on).
class StdoutSink final : public RecordSink
{
public:
    static constexpr std::size_t DefaultBufferLimit = 1 << 20;
    explicit StdoutSink(std::size_t bufferLimit = DefaultBufferLimit);
    ~StdoutSink() override;
    void lineAppended(const QString &line) override;
    // At the end: passes on what waits, unless the reader makes no progress for `stall`.
    void finish(std::chrono::milliseconds stall = std::chrono::milliseconds(500));

private:
    StreamWriter m_writer;
    bool m_toldDropped = false;
};

// The record file: each line appended and synced to the disk before the next, so that a crash or a
// kill loses no appended line. A write that fails is told once on stderr, with what the file then
// holds; the file is left at its last whole line and receives no more lines, while the run goes on
// and the lines are kept for a copy.
class FileSink final : public RecordSink
{
public:
    // Removes a file it made when no line came (a start that ended before registration).
    ~FileSink() override;
    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

    // Opens `path` for appending, creating it with mode 0600 when missing (see openAppendFile), and
    // proves it can take lines. On failure returns null and sets `error` to a message for the user.
    static std::unique_ptr<FileSink> openAppend(const QByteArray &path, RecordEncoding encoding,
                                                QString *error);
    // A new file "oc-YYYYMMDD-HHMMSS.txt" named by `startTime` in `folder` (see openPrivateFolder), with
    // "-2", "-3", ... added rather than touching an existing file.
    static std::unique_ptr<FileSink> createNew(const PrivateFolder &folder, const QDateTime &startTime,
                                               RecordEncoding encoding, QString *error);

    void lineAppended(const QString &line) override;
    const QByteArray &path() const { return m_path; }
    // Whether a line could not be written: the file does not hold the whole record.
    bool failed() const { return m_failed; }
    // What the file holds since the failure, as a sentence for the user.
    QString failureText() const;

    // Where a copy of the whole record goes when the file failed: `folder` first (absent: none), then
    // the temporary folder; the copy's name is made from `startTime`.
    void setCopyPlace(std::optional<PrivateFolder> folder, const QDateTime &startTime);
    // Writes the whole record to a new file; its path, or null with `error` saying why none could be.
    std::optional<QByteArray> writeCopy(const QStringList &lines, QString *error) const;
    // The record's `lines` as the file holds them.
    QByteArray bytesOf(const QStringList &lines) const;

    // Where a file that goes with the record is made: the record's folder, on a descriptor of the
    // caller's own, and the record's name without ".txt".
    struct PlaceBeside
    {
        int folderFd = -1;
        QByteArray folder;
        QByteArray stem;
    };
    std::optional<PlaceBeside> placeBeside(QString *error) const;

private:
    FileSink(int fd, int folderFd, QByteArray name, QByteArray path, bool created, RecordEncoding encoding);
    QByteArray encoded(const QString &line) const;
    // Syncs the folder of the file just made on a thread of its own, as the form is built meanwhile;
    // `folderFd` is closed after it unless it is the sink's own.
    void syncFolderAside(int folderFd);
    // Until the new file's name is lasting.
    void awaitFolderSync();

    int m_fd = -1;
    int m_folderFd = -1; // the folder a new file was made in; -1 for a --record path
    QByteArray m_name;
    QByteArray m_path;
    bool m_created = false;
    RecordEncoding m_encoding;
    long m_lines = 0; // lines handed to the file
    long m_linesOnDisk = 0; // of those, written and synced
    bool m_failed = false;
    int m_error = 0;
    bool m_removed = false;
    bool m_partLeft = false;
    std::optional<PrivateFolder> m_copyFolder;
    QDateTime m_startTime;
    std::thread m_folderSync;
};

// Writes `bytes` whole to a new file beside the record, the stem + ("" | "-2" | "-3" ...) + `extension`
// (mode 0600, never a file already there), synced with its folder, and closes the place's descriptor;
// the file's path, or null with `error` saying why (a file begun is removed again). Any thread.
std::optional<QByteArray> writeBeside(const FileSink::PlaceBeside &place, const QByteArray &extension,
                                      const QByteArray &bytes, QString *error);

// $XDG_DATA_HOME/zord-oc/records, or ~/.local/share/zord-oc/records; null with `error` without a
// usable home (see userDataFolder).
std::optional<PrivateFolder> defaultRecordFolder(QString *error);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file the program opens
// can take the place of standard output.
void ensureStandardDescriptors();

// Tells the user on stderr from a thread of its own: a stopped terminal never stalls the caller.
void tellStderr(const QString &text);
// Passes on what waits for stderr, unless it makes no progress for `stall`.
void finishStderr(std::chrono::milliseconds stall = std::chrono::milliseconds(500));

} // namespace platform
