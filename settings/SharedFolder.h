#pragma once
// The rules of a lab's shared folder: it is the lab group's, with mode 2770 (setgid, so that what is
// made there stays the group's; nothing for others), and this user is one of the group.

#include "settings/LabSettings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace settings {

// The mode of the files the program makes in a shared folder: the group's to read and append to.
constexpr unsigned SharedFileMode = 0660;

// Why `folder` cannot be `group`'s share, or empty; `named` says in messages which folder it is.
QString sharedFolderRefusal(const QByteArray &folder, const QString &group, const QString &named);

// Why the shares the settings set cannot be used (for the sessions table: its folder), or empty.
QString shareRefusal(const LabSettings &settings);

// `check`'s answer if it comes within `wait`; none otherwise. A file server that does not answer holds
// the first stat of its share until it is back (a hard NFS mount): the check runs on a thread of its
// own, which is left to end with the server or with the process.
std::optional<QString> answerWithin(std::function<QString()> check, std::chrono::milliseconds wait);

} // namespace settings
