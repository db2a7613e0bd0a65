#include "settings/SharedFolder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace settings {

namespace {

bool inGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    std::vector<gid_t> groups(std::size_t(std::max(::getgroups(0, nullptr), 0)));
    const int n = ::getgroups(int(groups.size()), groups.data());
    groups.resize(std::size_t(std::max(n, 0)));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

QString userName()
{
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

QString groupName(gid_t gid)
{
    if (const group *gr = ::getgrgid(gid))
        return QString::fromLocal8Bit(gr->gr_name);
    return QString::number(gid);
}

QByteArray folderOf(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    return slash > 0 ? file.left(slash) : QByteArray("/");
}

} // namespace

QString sharedFolderRefusal(const QByteArray &folder, const QString &group, const QString &named)
{
    const QString path = QFile::decodeName(folder);
    const struct group *gr = ::getgrnam(QFile::encodeName(group).constData());
    if (!gr)
        return QStringLiteral("%1: there is no lab group \"%2\" on this computer").arg(named, group);
    const gid_t gid = gr->gr_gid;
    struct stat st = {};
    // A share is often a mount point reached through a link; what counts is the folder itself.
    if (::stat(folder.constData(), &st) != 0)
        return QStringLiteral("%1: it cannot be reached: %2")
            .arg(named, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1: it is not a folder").arg(named);
    const QString mode = QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (st.st_mode & S_IWOTH)
        return QStringLiteral(
                   "%1: anyone can write in it (mode %2), and a lab's share must be its group's alone "
                   "(chmod 2770 %3)")
            .arg(named, mode, path);
    if (st.st_gid != gid)
        return QStringLiteral("%1: it is the group %2's, not the lab group %3's (chgrp %3 %4)")
            .arg(named, groupName(st.st_gid), group, path);
    // The sticky bit only keeps one user from removing another's files.
    if ((st.st_mode & 07777 & ~S_ISVTX) != 02770)
        return QStringLiteral(
                   "%1: its mode is %2, not 2770: the group's alone, and setgid so that what is made "
                   "there stays the group's (chmod 2770 %3)")
            .arg(named, mode, path);
    if (!inGroup(gid))
        return QStringLiteral("%1: the user %2 is not in the lab group %3 (adduser %2 %3, then log in again)")
            .arg(named, userName(), group);
    return {};
}

QString shareRefusal(const LabSettings &settings)
{
    const QString &group = settings.labGroup.value;
    if (const Setting<QByteArray> &records = settings.sharedRecords; !records.value.isEmpty()) {
        const QString refusal
            = sharedFolderRefusal(records.value, group,
                                  QStringLiteral("the shared records folder %1 (%2)")
                                      .arg(QFile::decodeName(records.value), records.origin.text()));
        if (!refusal.isEmpty())
            return refusal;
    }
    if (const Setting<QByteArray> &table = settings.sharedSessions; !table.value.isEmpty())
        return sharedFolderRefusal(folderOf(table.value), group,
                                   QStringLiteral("the folder of the shared sessions table %1 (%2)")
                                       .arg(QFile::decodeName(table.value), table.origin.text()));
    return {};
}

std::optional<QString> answerWithin(std::function<QString()> check, std::chrono::milliseconds wait)
{
    auto answer = std::make_shared<std::promise<QString>>();
    std::future<QString> answered = answer->get_future();
    std::thread([check = std::move(check), answer] { answer->set_value(check()); }).detach();
    if (answered.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    return answered.get();
}

} // namespace settings
