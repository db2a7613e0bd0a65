#pragma once
// The command line: where the record file goes and in which encoding, the sessions table, the content
// set, the name's letters, and the lab's settings it sets over the files'.

#include "settings/LabSettings.h"
#include "storage/RecordSinks.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct Options
{
    std::optional<QByteArray>
        recordPath; // --record PATH, its bytes as given; none: a new file in the default folder
    platform::RecordEncoding encoding = platform::RecordEncoding::Utf8;
    // --sessions PATH, in place of the lab's shared table too; none: the lab's shared table, else
    // sessions.csv in the default folder. Empty: --sessions none, no table.
    std::optional<QByteArray> sessionsPath;
    // --shared-records, --station, --lab-group: over the settings files' values.
    settings::SettingOverrides lab;
    // --content-set N: the test runs on set N (0..3) whatever the variant; none: the variant's set.
    std::optional<std::uint8_t> contentSet;
    // --latin-name: the subject's name is typed in Latin letters, as the desktop's layout gives them.
    bool latinName = false;
    bool help = false;
    bool version = false;
};

struct ParsedOptions
{
    Options options;
    QString error; // empty when the command line is good
};

// Reads argv[1..]; needs no application object.
ParsedOptions parseOptions(int argc, const char *const *argv);
QString usageText();
QString versionText();
