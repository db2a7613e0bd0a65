// The start gives Qt only the Liberation faces; once a window is exposed the system's fonts are added,
// a typed name in a script those faces lack is drawn, and what the Liberation faces draw has not moved.

#include "FormFixture.h"

#include "widgets/Vcl.h"

#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QStyleHints>

namespace {

// Georgian: none of the Liberation faces has it, DejaVu Sans does.
const QString georgianName = QStringLiteral("ნინო");

class Fonts : public FormFixture
{
protected:
    void SetUp() override
    {
        // A caret that does not blink: grabs taken more than half a second apart (a loaded machine, a
        // sanitizer's build) would otherwise differ by the caret alone.
        m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        FormFixture::SetUp();
    }
    void TearDown() override
    {
        FormFixture::TearDown();
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
        // Back to the start's faces, as every other test has them.
        platform::installFonts();
    }

    QLineEdit *nameField() { return control<QLineEdit>(form, QStringLiteral("EditPassword")); }

    QImage registrationScreen()
    {
        QApplication::processEvents();
        return form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

private:
    int m_flashTime = 0;
};

} // namespace

TEST_F(Fonts, TheStartKnowsOnlyTheLiberationFaces)
{
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("Liberation Sans"))) << families.join(u',').toStdString();
    EXPECT_TRUE(families.contains(QStringLiteral("Liberation Mono")));
    // Qt's own generic names stand beside them.
    const QStringList generic
        = { QStringLiteral("Monospace"), QStringLiteral("Sans Serif"), QStringLiteral("Serif") };
    for (const QString &family : families)
        EXPECT_TRUE(family.startsWith(QStringLiteral("Liberation ")) || generic.contains(family))
            << family.toStdString();
}

TEST_F(Fonts, ANameInAScriptTheLiberationFacesLackIsDrawnOnceTheSystemFontsAreAdded)
{
    openRegistration();
    key(Qt::Key_Tab);
    type(georgianName);
    ASSERT_EQ(nameField()->text(), georgianName);
    const QFont font = nameField()->font();
    EXPECT_FALSE(QFontMetrics(font).inFontUcs4(georgianName.at(0).unicode()));
    const QImage boxes = registrationScreen();

    platform::addSystemFonts();
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(georgianName.at(0).unicode()));
    // Typed again, as the program's names are: it adds the fonts before anything can be typed.
    nameField()->clear();
    type(georgianName);
    EXPECT_TRUE(registrationScreen() != boxes);
}

TEST_F(Fonts, WhatTheLiberationFacesDrawIsTheSameWithTheSystemFonts)
{
    openRegistration();
    type(QStringLiteral("105"));
    key(Qt::Key_Tab);
    type(QStringLiteral("Обследуемый А.Б. Smith"));
    const QImage start = registrationScreen();

    platform::addSystemFonts();
    // Laid out again in the faces the system's configuration gives.
    nameField()->setText(nameField()->text());
    EXPECT_EQ(registrationScreen(), start);
}

TEST_F(Fonts, TheSystemFontsComeOnceAWindowIsExposed)
{
    QWidget window;
    // Made now, so that its window can be watched before it is shown.
    window.winId();
    platform::addSystemFontsOnceExposed(window.windowHandle());
    EXPECT_FALSE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
}
