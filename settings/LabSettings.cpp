#include "settings/LabSettings.h"

#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QSysInfo>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

constexpr const char *SharedRecordsKey = "shared_records";
constexpr const char *SharedSessionsKey = "shared_sessions";
constexpr const char *StationKey = "station";
constexpr const char *LabGroupKey = "lab_group";
constexpr std::array<const char *, 4> Keys = { SharedRecordsKey, SharedSessionsKey, StationKey, LabGroupKey };

// More than any settings file needs; a bigger one is not one.
constexpr qsizetype MaxFileSize = 64 * 1024;

QString shown(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// What a file's lines say: each key with its line, or the first fault.
struct Scan
{
    std::map<QString, int> lines;
    QString error;
};

Scan scanLines(const QByteArray &bytes, const QString &file)
{
    Scan scan;
    auto fail = [&](int line, const QString &what) {
        scan.error = QStringLiteral("%1: line %2: %3").arg(file).arg(line).arg(what);
        return scan;
    };
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    const QByteArrayList lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8.decode(line);
        if (utf8.hasError())
            return fail(number, QStringLiteral("it is not UTF-8 text"));
        const QString trimmed = decoded.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.endsWith(QLatin1Char('\\')))
            return fail(number,
                        QStringLiteral("a line that goes on to the next (a \\ at its end) is not taken"));
        if (trimmed.startsWith(QLatin1Char('['))) {
            // QSettings' name for the keys before any section.
            if (trimmed == QLatin1String("[General]"))
                continue;
            return fail(number,
                        QStringLiteral("the section %1 is not one of this program's: its keys go at "
                                       "the top of the file")
                            .arg(trimmed));
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals < 0)
            return fail(number,
                        QStringLiteral("\"%1\" is not a setting (key = value) nor a comment").arg(trimmed));
        const QString key = trimmed.left(equals).trimmed();
        if (key.isEmpty())
            return fail(number, QStringLiteral("there is no key before the ="));
        if (std::find_if(Keys.begin(), Keys.end(), [&](const char *k) { return key == QLatin1String(k); })
            == Keys.end())
            return fail(number,
                        QStringLiteral("unknown key \"%1\" (the keys are shared_records, "
                                       "shared_sessions, station and lab_group)")
                            .arg(key));
        if (const auto seen = scan.lines.find(key); seen != scan.lines.end())
            return fail(
                number,
                QStringLiteral("the key %1 is given twice (first on line %2)").arg(key).arg(seen->second));
        scan.lines.emplace(key, number);
    }
    return scan;
}

// The file's bytes; none when it is missing; `error` set when it cannot be the settings it should.
std::optional<QByteArray> readFile(const QByteArray &path, std::optional<uid_t> owner, QString *error)
{
    const QString name = shown(path);
    int fd;
    do
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            *error = QStringLiteral("%1: it cannot be read: %2").arg(name, systemError(errno));
        return std::nullopt;
    }
    struct stat st = {};
    QByteArray bytes;
    if (::fstat(fd, &st) != 0)
        *error = QStringLiteral("%1: it cannot be examined: %2").arg(name, systemError(errno));
    else if (!S_ISREG(st.st_mode))
        *error = QStringLiteral("%1: it is not a regular file").arg(name);
    else if (st.st_size > MaxFileSize)
        *error
            = QStringLiteral("%1: it is too large for a settings file (%2 bytes)").arg(name).arg(st.st_size);
    else if (owner && st.st_uid != *owner)
        *error = QStringLiteral("%1: it is not owned by %2, as the lab's settings must be (chown %2 %1)")
                     .arg(name, *owner == 0 ? QStringLiteral("root") : QString::number(*owner));
    else if (owner && (st.st_mode & (S_IWGRP | S_IWOTH)))
        *error = QStringLiteral("%1: others than its owner can change it (mode %2); chmod go-w %1")
                     .arg(name, modeText(st.st_mode));
    if (error->isEmpty()) {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            bytes = file.read(MaxFileSize + 1);
        if (file.error() != QFileDevice::NoError)
            *error = QStringLiteral("%1: it cannot be read: %2").arg(name, file.errorString());
    }
    ::close(fd);
    if (!error->isEmpty())
        return std::nullopt;
    return bytes;
}

// The lab's file is only as safe as its folder: whoever can write there can put another file in its
// place.
QString folderRefusal(const QByteArray &file, uid_t owner)
{
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? file.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    struct stat st = {};
    if (::stat(folder.constData(), &st) != 0)
        return {};
    const QString who = owner == 0 ? QStringLiteral("root") : QString::number(owner);
    if (st.st_uid != owner)
        return QStringLiteral("%1: its folder %2 is not owned by %3, as the lab's settings must be")
            .arg(shown(file), shown(folder), who);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1: others than %3 can write in its folder %2 (mode %4); chmod go-w %2")
            .arg(shown(file), shown(folder), who, modeText(st.st_mode));
    return {};
}

bool isRoot(const QByteArray &path)
{
    for (const QByteArray &part : path.split('/'))
        if (!part.isEmpty() && part != ".")
            return false;
    return true;
}

QString pathProblem(const QByteArray &path, const char *what)
{
    if (path.isEmpty())
        return QStringLiteral("it needs %1, or none, not an empty text").arg(QLatin1String(what));
    if (!path.startsWith('/'))
        return QStringLiteral("it needs %1 as a whole path from /, not \"%2\"")
            .arg(QLatin1String(what), shown(path));
    if (isRoot(path))
        return QStringLiteral("it needs %1, not the root folder").arg(QLatin1String(what));
    return {};
}

// The value QSettings made of the key's line, checked.
QString takeValue(const QSettings &ini, const QString &key, const Origin &at, LabSettings *into)
{
    const QVariant value = ini.value(key);
    if (value.typeId() != QMetaType::QString)
        return value.typeId() == QMetaType::QStringList
            ? QStringLiteral("a value with a comma in it needs double quotes around it")
            : QStringLiteral("the value is not a text");
    const QString text = value.toString();
    if (key == QLatin1String(StationKey)) {
        const QString problem = stationProblem(text);
        if (problem.isEmpty())
            into->station = { text, at };
        return problem;
    }
    if (key == QLatin1String(LabGroupKey)) {
        const QString problem = labGroupProblem(text);
        if (problem.isEmpty())
            into->labGroup = { text, at };
        return problem;
    }
    const QByteArray path = text == QLatin1String("none") ? QByteArray() : QFile::encodeName(text);
    const bool folder = key == QLatin1String(SharedRecordsKey);
    const QString problem = text == QLatin1String("none") ? QString()
        : folder                                          ? sharedFolderProblem(path)
                                                          : sharedTableProblem(path);
    if (problem.isEmpty())
        (folder ? into->sharedRecords : into->sharedSessions) = { path, at };
    return problem;
}

// Lays one file over `into`; an error names the file and the line.
QString readOne(const QByteArray &path, std::optional<uid_t> owner, LabSettings *into)
{
    QString error;
    const std::optional<QByteArray> bytes = readFile(path, owner, &error);
    if (!bytes)
        return error;
    if (owner) {
        error = folderRefusal(path, *owner);
        if (!error.isEmpty())
            return error;
    }
    const QString name = shown(path);
    const Scan scan = scanLines(*bytes, name);
    if (!scan.error.isEmpty())
        return scan.error;
    const QSettings ini(name, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return QStringLiteral("%1: it cannot be read as settings").arg(name);
    for (const auto &[key, line] : scan.lines) {
        const QString problem = takeValue(ini, key, Origin { name, line }, into);
        if (!problem.isEmpty())
            return QStringLiteral("%1: line %2: %3: %4").arg(name).arg(line).arg(key, problem);
    }
    return {};
}

} // namespace

QString Origin::where() const
{
    return file.isEmpty() ? QStringLiteral("the command line")
                          : QStringLiteral("%1: line %2").arg(file).arg(line);
}

QString Origin::text() const
{
    return file.isEmpty() ? QStringLiteral("the command line")
                          : QStringLiteral("%1 line %2").arg(file).arg(line);
}

SettingsFiles settingsFiles()
{
    SettingsFiles files;
    files.lab = "/etc/zord-oc/zord-oc.conf";
    QByteArray config = qgetenv("XDG_CONFIG_HOME");
    if (!config.startsWith('/')) {
        QByteArray home = qgetenv("HOME");
        if (!qEnvironmentVariableIsSet("HOME"))
            if (const passwd *pw = ::getpwuid(::getuid()))
                home = pw->pw_dir;
        config = home.startsWith('/') ? home + "/.config" : QByteArray();
    }
    if (!config.isEmpty())
        files.user = config + "/zord-oc/zord-oc.conf";
    return files;
}

SettingsRead readSettings(const SettingsFiles &files, const SettingOverrides &overrides)
{
    SettingsRead read;
    LabSettings &s = read.settings;
    s.station.value = QSysInfo::machineHostName();
    read.error = readOne(files.lab, files.labOwner, &s);
    if (read.error.isEmpty() && !files.user.isEmpty())
        read.error = readOne(files.user, std::nullopt, &s);
    if (!read.error.isEmpty())
        return read;
    const Origin commandLine;
    if (overrides.sharedRecords)
        s.sharedRecords = { *overrides.sharedRecords, commandLine };
    if (overrides.sharedSessions)
        s.sharedSessions = { *overrides.sharedSessions, commandLine };
    if (overrides.station)
        s.station = { *overrides.station, commandLine };
    if (overrides.labGroup)
        s.labGroup = { *overrides.labGroup, commandLine };
    // Without it no share can be known to be the lab's.
    for (const Setting<QByteArray> *share : { &s.sharedRecords, &s.sharedSessions })
        if (!share->value.isEmpty() && s.labGroup.value.isEmpty()) {
            read.error
                = QStringLiteral("%1: a shared %2 is set, but no lab_group names the group whose share it is")
                      .arg(share->origin.where(),
                           share == &s.sharedRecords ? QStringLiteral("records folder")
                                                     : QStringLiteral("sessions table"));
            return read;
        }
    return read;
}

QString sharedFolderProblem(const QByteArray &path)
{
    return pathProblem(path, "a folder");
}

QString sharedTableProblem(const QByteArray &path)
{
    if (path.endsWith('/'))
        return QStringLiteral("it needs a file, not the folder \"%1\"").arg(shown(path));
    return pathProblem(path, "a file");
}

QString stationProblem(const QString &station)
{
    // It names this computer's rows, and its files on the share.
    const bool fits = !station.isEmpty() && station.size() <= 64 && station.at(0).isLetterOrNumber()
        && std::all_of(station.begin(), station.end(), [](QChar c) {
               return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')
                   || c == QLatin1Char('.');
           });
    if (fits)
        return {};
    return QStringLiteral(
               "a station's name is 1 to 64 letters, digits, \"-\", \"_\" and \".\", beginning with a "
               "letter or digit, not \"%1\"")
        .arg(station);
}

QString labGroupProblem(const QString &group)
{
    if (group.isEmpty())
        return QStringLiteral("it needs a group's name, not an empty text");
    if (!::getgrnam(QFile::encodeName(group).constData()))
        return QStringLiteral("there is no group \"%1\" on this computer").arg(group);
    return {};
}

} // namespace settings
