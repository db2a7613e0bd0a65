// The About box's contact line names the README that an installed program has beside it, and the
// sources where there is none; the installed path fits the line.

#include "about/About.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "widgets/Vcl.h"

TEST(AboutContact, TheInstalledReadmeWhereThereIsOneElseTheSources)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    EXPECT_EQ(TAboutBox::contactText(bin), QStringLiteral("See README.md in the zord-oc sources"));

    const QString docs = prefix.filePath(QStringLiteral("share/doc/zord-oc"));
    ASSERT_TRUE(QDir().mkpath(docs));
    QFile readme(docs + QStringLiteral("/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.close();
    EXPECT_EQ(TAboutBox::contactText(bin), QStringLiteral("See ") + docs + QStringLiteral("/README.md"));

    // Under /usr, as the package installs it, the line stays inside its 250-pixel label.
    const QFontMetrics metrics(platform::vclFont(QStringLiteral("MS Sans Serif"), 8));
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("See /usr/share/doc/zord-oc/README.md")), 250);
}
