// Where a key or a window-menu command goes when more than one could take it: Enter on a focused push
// button, "Восстановить" in the window menu, the comma typed where the decimal separator is a point,
// and the "." and "," keys while the Russian group makes them type letters.

#include "FormFixture.h"

#include "widgets/CurrencyEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

using KeyRouting = FormFixture;

// Enter on the focused "Esc - Выход" is that button's click only: the program ends, and the key
// dispatch (which would complete the registration first) never sees the key.
TEST_F(KeyRouting, EnterOnAFocusedPushButtonIsItsClickOnly)
{
    openRegistration();
    type(QStringLiteral("17"));
    key(Qt::Key_Tab);
    type(QStringLiteral("Иванов И.И."));
    while (QApplication::focusWidget() != control<platform::TBitBtn>(form, QStringLiteral("BtnExit"))) {
        key(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), control<QLineEdit>(form, QStringLiteral("EditUser")))
            << "the Tab chain never reached BtnExit";
    }
    key(Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->closed());
    EXPECT_TRUE(sink.lines.isEmpty()) << sink.lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeyRouting, RestoreInTheWindowMenuRestoresTheWindow)
{
    const QRect normal = form->geometry();
    for (const char *from : { "Развернуть", "Свернуть" }) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(chooseWindowMenuItem(QString::fromUtf8(from)));
        ASSERT_NE(form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowNoState);
        ASSERT_TRUE(chooseWindowMenuItem(QStringLiteral("Восстановить")));
        EXPECT_EQ(form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowNoState);
        EXPECT_EQ(form->geometry(), normal);
    }
}

class PointSeparator : public FormFixture
{
protected:
    PointSeparator() { regionalSettings.DecimalSeparator = QLatin1Char('.'); }
};

// Where the decimal separator is a point, a typed comma is taken as the separator as well: the field
// shows a point and the record the answer with its fraction.
TEST_F(PointSeparator, ATypedCommaIsTheDecimalSeparator)
{
    startTest();
    type(QStringLiteral("8,5"));
    EXPECT_EQ(answerField(form, 1)->Text(), QStringLiteral("8.5"));
    EXPECT_EQ(form->session().run().TaskRecords[1].Answer, 8.5f);
    // A second separator, in either form, is refused with a beep.
    const int beeps = desktop.calls.count(QStringLiteral("beep()"));
    type(QStringLiteral(",."));
    EXPECT_EQ(answerField(form, 1)->Text(), QStringLiteral("8.5"));
    EXPECT_EQ(desktop.calls.count(QStringLiteral("beep()")), beeps + 2);
    key(Qt::Key_F1);
    const QStringList lines = form->session().record()->Lines();
    ASSERT_EQ(lines.size(), 17);
    EXPECT_TRUE(lines[12].startsWith(QStringLiteral("   8.5"))) << lines[12].toStdString();
}

// The Russian group active, as registration leaves it: the "." key types "ю", the "," key "б", and
// the keypad's separator ","; each gives the field its separator and the record the fraction.
TEST_F(KeyRouting, TheSeparatorKeysGiveTheSeparatorWithTheRussianGroup)
{
    // Key codes under evdev: the "." and "," keys, the keypad's separator, the digits 5 and 8.
    constexpr std::uint32_t AB09 = 60, AB08 = 59, KPDL = 91, AE05 = 14, AE08 = 17;
    desktop.separatorKeyCodes = platform::SeparatorKeys({ AB08, AB09, KPDL });
    startTest();
    // Straight to the field: the offscreen platform's window takes no key codes.
    auto typeKey = [](std::uint32_t code, const char *text) {
        for (QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent e(type, Qt::Key_unknown, Qt::NoModifier, code, 0, 0, QString::fromUtf8(text));
            QApplication::sendEvent(QApplication::focusWidget(), &e);
        }
    };
    const struct
    {
        std::uint32_t code;
        const char *text;
    } separators[] = { { AB09, "ю" }, { AB08, "б" }, { KPDL, "," } };
    for (const auto &separator : separators) {
        typeKey(AE08, "8");
        typeKey(separator.code, separator.text);
        typeKey(AE05, "5");
        key(Qt::Key_Right);
    }
    key(Qt::Key_F1);
    const QStringList lines = form->session().record()->Lines();
    ASSERT_EQ(lines.size(), 17);
    for (int task = 1; task <= 3; ++task) {
        EXPECT_EQ(form->session().run().TaskRecords[task].Answer, 8.5f) << task;
        EXPECT_TRUE(lines[11 + task].startsWith(QStringLiteral("   8,5"))) << lines[11 + task].toStdString();
    }
    EXPECT_FALSE(desktop.calls.contains(QStringLiteral("beep()")));
}

} // namespace
