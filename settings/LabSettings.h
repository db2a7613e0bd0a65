#pragma once
// The lab's settings: the lab's file (/etc/zord-oc/zord-oc.conf), then the user's
// ($XDG_CONFIG_HOME/zord-oc/zord-oc.conf), then the command line, each key taken from the last that
// gives it. A file is INI as QSettings reads it; since QSettings passes over what it cannot take, each
// file is first scanned here, so that a bad line or an unknown key is named by its file and line.

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace settings {

// Where a value came from, for messages: a file's line, or the command line when `file` is empty.
struct Origin
{
    QString file;
    int line = 0;

    QString text() const; // "FILE line N", for within a message
    QString where() const; // "FILE: line N", to begin one
};

template<typename T> struct Setting
{
    T value {};
    Origin origin {};
};

struct LabSettings
{
    // A folder on the lab's share for the records; empty: none.
    Setting<QByteArray> sharedRecords;
    // The lab's sessions table on its share; empty: none.
    Setting<QByteArray> sharedSessions;
    // This computer as the lab knows it; the host name unless set.
    Setting<QString> station;
    // The group whose users share the lab's folders; empty: none.
    Setting<QString> labGroup;
};

// What the command line gives; each value set is taken over the files'. An empty path is none.
struct SettingOverrides
{
    std::optional<QByteArray> sharedRecords;
    std::optional<QByteArray> sharedSessions;
    std::optional<QString> station;
    std::optional<QString> labGroup;
};

struct SettingsFiles
{
    QByteArray lab;
    QByteArray user; // empty: there is no home to hold one
    // Who must own the lab's file and its folder (root, but for the tests).
    uid_t labOwner = 0;
};

// The lab's file and the user's, as the environment places them.
SettingsFiles settingsFiles();

struct SettingsRead
{
    LabSettings settings;
    QString error; // empty when the files are good: "FILE: line N: what is wrong"
};

// Reads both files (a missing one is no error) and lays the command line over them. The lab's file
// must be its owner's alone: owned by them, in a folder of theirs, and writable by no one else.
SettingsRead readSettings(const SettingsFiles &files, const SettingOverrides &overrides);

// Why a value cannot be the key's, or empty; the command line's options check theirs by the same rules.
QString sharedFolderProblem(const QByteArray &path);
QString sharedTableProblem(const QByteArray &path);
QString stationProblem(const QString &station);
QString labGroupProblem(const QString &group);

} // namespace settings
