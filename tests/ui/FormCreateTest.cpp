/*
 * Checks the main form as it stands once created and shown, and how it reacts to window-menu
 * commands, closing and keys before anyone registers. The fixture has already built and shown the
 * form when a test body starts, so the calls logged on the recording desktop and the session state
 * are the results of start-up. The last test needs no form and looks only at the embedded
 * resources.
 */
#include "FormFixture.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QTextEdit>

using FormCreate = FormFixture;

TEST_F(FormCreate, MakesThePlatformCallsInOrder)
{
    const QStringList expected = {
        QStringLiteral("playSound(ID_START)"),
        QStringLiteral("lockKeyboardLayout(00000409)"),
        QStringLiteral("fillScreen(1)"),
    };
    // The whole log is compared, so an extra, missing or reordered desktop call fails the test.
    EXPECT_EQ(desktop.calls, expected);
    ASSERT_NE(form->session().record(), nullptr);
    EXPECT_TRUE(form->session().record()->Lines().isEmpty());
}

TEST_F(FormCreate, LeavesTheBlankRegistrationPanelOnTop)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ЗОРД - Тест Devazezavez irar"));
    EXPECT_EQ(form->session().stage(), Stage::BeforeRegistration);
    EXPECT_EQ(form->session().phase(), TestPhase::Instruction);
    EXPECT_EQ(form->session().run().RegistrationStep, 0);
    // childAt returns the deepest visible child at that point, so this holds only if nothing
    // covers the panel there and no visible control of its own lies there.
    EXPECT_EQ(form->childAt(500, 300), control<QWidget>(form, QStringLiteral("PaPassword")));
    for (const char *name : { "gbVariant", "GroupBoxUser", "GroupBoxPasswrd", "BtnEnter", "BtnExit" })
        EXPECT_FALSE(find<QWidget>(name)->isVisible()) << name;
    EXPECT_FALSE(control<platform::TBitBtn>(form, QStringLiteral("bbEnter"))->isEnabled());
    EXPECT_FALSE(control<platform::TBitBtn>(form, QStringLiteral("bbFinish"))->isEnabled());
    EXPECT_TRUE(control<platform::TBitBtn>(form, QStringLiteral("bbTrial"))->isEnabled());
    EXPECT_EQ(control<QComboBox>(form, QStringLiteral("cbVariant"))->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(form, QStringLiteral("PaPassword")));
}

TEST_F(FormCreate, InstructionMemoHoldsTheTwentyNineLines)
{
    const QStringList lines
        = control<QTextEdit>(form, QStringLiteral("mInstruction"))->toPlainText().split(QLatin1Char('\n'));
    // Empty parts are kept by split, so blank lines count towards the 29. The assertion also stops
    // the test before the fixed indexes below could run past the end.
    ASSERT_EQ(lines.size(), 29);
    EXPECT_EQ(lines[7], QStringLiteral("\"+\" можно не вносить, например: -4  12  10 -18  2)."));
    EXPECT_TRUE(lines[8].isEmpty());
    EXPECT_TRUE(lines[18].startsWith(QStringLiteral("        Суммирование")));
    EXPECT_EQ(lines[28], QStringLiteral(" "));
}

TEST_F(FormCreate, WindowMenuEndsWithSeparatorAndAbout)
{
    auto *menu = form->findChild<QMenu *>(QStringLiteral("WindowMenuPopup"));
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.last()->text(), QStringLiteral("О программе"));
}

TEST_F(FormCreate, AboutCommandShowsTheBoxAndOtherCommandsBehaveAsUsual)
{
    form->WindowMenuCommand(1025);
    EXPECT_TRUE(about->isVisible());
    // Sent a second time with the box already open, the command must leave it open, not toggle it.
    form->WindowMenuCommand(1025);
    EXPECT_TRUE(about->isVisible());
    form->WindowMenuCommand(platform::SC_MINIMIZE);
    EXPECT_TRUE(form->isMinimized());
}

TEST_F(FormCreate, CloseGivesBackTheKeyboardGroupShowsTheTaskbarAgainAndReleasesTheRecord)
{
    // Drops the start-up calls so that the comparison below sees only what closing adds.
    desktop.calls.clear();
    form->close();
    EXPECT_EQ(desktop.calls,
              (QStringList { QStringLiteral("restoreKeyboardLayout()"), QStringLiteral("fillScreen(0)") }));
    // Closing alone lets go of the record; the form object lives on until TearDown, so its session
    // can still be read here.
    EXPECT_EQ(form->session().record(), nullptr);
}

TEST_F(FormCreate, EscWithAnyModifierClosesBeforeRegistrationAndF1DoesNothing)
{
    // F1 has to come first, since Esc closes the form.
    key(Qt::Key_F1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->session().stage(), Stage::BeforeRegistration);
    key(Qt::Key_Escape, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->session().record(), nullptr);
}

TEST(Resources, SoundsAndPicturesAreEmbedded)
{
    const QStringList sounds = QDir(QStringLiteral(":/sounds")).entryList(QDir::Files);
    // entryList sorts by name by default, hence ID_FINISH before ID_START; an additional file
    // would fail this too.
    EXPECT_EQ(sounds, (QStringList { QStringLiteral("ID_FINISH.wav"), QStringLiteral("ID_START.wav") }));
    for (const char *name :
         { ":/glyphs/arrow-right.png", ":/glyphs/check-green.png", ":/glyphs/check-red.png" })
        EXPECT_FALSE(QPixmap(QString::fromLatin1(name)).isNull()) << name;
    EXPECT_EQ(QImage(QStringLiteral(":/icons/zord-oc.png")).size(), QSize(32, 32));
}
