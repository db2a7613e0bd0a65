// Each screen as the subject sees it, rendered offscreen and compared pixel for pixel with its golden
// image in tests/ui/screens/. After a deliberate change of the look, renew them with
// scripts/renew-screen-images and look at every one before committing.

#include "FormFixture.h"

#include <QDir>
#include <QImage>
#include <QStyleHints>

#ifndef ZORD_OC_SOURCE_DIR
#error "the golden images are found through ZORD_OC_SOURCE_DIR"
#endif

namespace {

QString goldenPath(const QString &name)
{
    return QStringLiteral(ZORD_OC_SOURCE_DIR "/tests/ui/screens/%1.png").arg(name);
}

bool renewing()
{
    return qEnvironmentVariableIntValue("ZORD_OC_RENEW_SCREEN_IMAGES") == 1;
}

class ScreenImages : public FormFixture
{
protected:
    void SetUp() override
    {
        // A caret that does not blink: the same pixels at every grab.
        m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        FormFixture::SetUp();
    }
    void TearDown() override
    {
        FormFixture::TearDown();
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
    }

    // Compares what `w` shows with the golden image `name`; on a difference, leaves the image seen and
    // a map of the differing pixels in the temporary folder.
    void expectScreen(QWidget *w, const QString &name)
    {
        QApplication::processEvents();
        const QImage seen = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString path = goldenPath(name);
        if (renewing()) {
            ASSERT_TRUE(seen.save(path)) << path.toStdString();
            return;
        }
        const QImage golden = QImage(path).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(golden.isNull())
            << "no golden image " << path.toStdString() << " (scripts/renew-screen-images makes it)";
        ASSERT_EQ(seen.size(), golden.size()) << name.toStdString();
        QImage diff(seen.size(), QImage::Format_RGB32);
        diff.fill(Qt::white);
        int differing = 0;
        QRect where;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x)
                if (seen.pixel(x, y) != golden.pixel(x, y)) {
                    ++differing;
                    diff.setPixel(x, y, qRgb(255, 0, 0));
                    where |= QRect(x, y, 1, 1);
                }
        if (differing) {
            const QString base = QDir::temp().filePath(QStringLiteral("zord-oc-screen-%1").arg(name));
            seen.save(base + QStringLiteral("-seen.png"));
            diff.save(base + QStringLiteral("-diff.png"));
            ADD_FAILURE() << name.toStdString() << ": " << differing << " pixels differ within (" << where.x()
                          << ", " << where.y() << ") " << where.width() << " x " << where.height()
                          << "; seen and differences in " << base.toStdString() << "-{seen,diff}.png";
        }
    }

    int m_flashTime = 0;
};

TEST_F(ScreenImages, EveryScreenAsDesigned)
{
    expectScreen(form.get(), QStringLiteral("1-blank"));

    openRegistration();
    expectScreen(about.get(), QStringLiteral("0-about"));
    type(QStringLiteral("105"));
    key(Qt::Key_Tab);
    type(QStringLiteral("Обследуемый А.Б."));
    expectScreen(form.get(), QStringLiteral("2-registration"));

    key(Qt::Key_Return);
    expectScreen(form.get(), QStringLiteral("3-instruction"));
    key(Qt::Key_F1);
    expectScreen(form.get(), QStringLiteral("4-example"));
    key(Qt::Key_F1);
    expectScreen(form.get(), QStringLiteral("5-familiarisation"));
    key(Qt::Key_F1);
    for (const char *answer : { "-5", "34" }) {
        type(QString::fromLatin1(answer));
        key(Qt::Key_Right);
    }
    type(QStringLiteral("8"));
    expectScreen(form.get(), QStringLiteral("6-test"));
    key(Qt::Key_F1);
    expectScreen(form.get(), QStringLiteral("7-closing"));
}

} // namespace
