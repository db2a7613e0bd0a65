// What a careless or hostile hand can put in: enormous, control, right-to-left and emoji text in the
// registration fields, garbage in the answer fields, the window resized and minimised mid-test. The
// record keeps its seventeen lines, one line each, and the timing is untouched.

#include "FormFixture.h"

#include "run/Cp1251.h"
#include "widgets/CurrencyEdit.h"
#include "widgets/core/NumberText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <cmath>

namespace {

// Line breaks, controls and bidirectional overrides: none of them reaches the record.
bool breaksLine(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E)
        || (u >= 0x2066 && u <= 0x2069);
}

bool anyLineBreak(const QString &s)
{
    return std::any_of(s.begin(), s.end(), breaksLine);
}

QString withoutLineBreaks(QString s)
{
    for (QChar &c : s)
        if (breaksLine(c))
            c = QLatin1Char(' ');
    return s;
}

struct HostileName
{
    const char *what;
    QString code;
    QString name;
};

std::ostream &operator<<(std::ostream &os, const HostileName &h)
{
    return os << h.what;
}

} // namespace

class HostileRegistration : public FormFixture, public ::testing::WithParamInterface<HostileName>
{
protected:
    // Pasted, as such text most likely arrives.
    void paste(const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        key(Qt::Key_V, Qt::ControlModifier);
    }
};

// Whatever the fields took in goes into R2 and R3 unchanged but for line breaks, controls and
// bidirectional overrides, which become blanks; the run then goes on to a complete record.
TEST_P(HostileRegistration, FieldsReachTheRecordWholeAndOnOneLineEach)
{
    const HostileName &h = GetParam();
    openRegistration();
    paste(h.code);
    key(Qt::Key_Tab);
    paste(h.name);
    const QString code = control<QLineEdit>(form, QStringLiteral("EditUser"))->text();
    const QString name = control<QLineEdit>(form, QStringLiteral("EditPassword"))->text();
    // Nothing is cut short: the fields hold all that was pasted, but perhaps line breaks.
    EXPECT_EQ(withoutLineBreaks(code).remove(QLatin1Char(' ')),
              withoutLineBreaks(h.code).remove(QLatin1Char(' ')));
    EXPECT_EQ(withoutLineBreaks(name).remove(QLatin1Char(' ')),
              withoutLineBreaks(h.name).remove(QLatin1Char(' ')));
    key(Qt::Key_Return);
    ASSERT_EQ(form->session().stage(), Stage::InstructionToTest);
    ASSERT_EQ(sink.lines.size(), 4);
    EXPECT_EQ(sink.lines[1],
              withoutLineBreaks(QStringLiteral("Код: ") + code + QStringLiteral("  Имя: ") + name
                                + QStringLiteral("  Дата ПФО: 14.05.2004 10:15:02")));
    EXPECT_EQ(sink.lines[2], withoutLineBreaks(code));

    key(Qt::Key_F1);
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    ASSERT_EQ(sink.lines.size(), 17);
    for (const QString &line : sink.lines)
        EXPECT_FALSE(anyLineBreak(line)) << line.toStdString();
    // The cp1251 file holds one byte per character, "?" for those it has no form for.
    const QByteArray r2 = toCp1251(sink.lines[1]);
    EXPECT_EQ(r2.size(), sink.lines[1].toStdU32String().size());
    EXPECT_FALSE(r2.contains('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileRegistration,
    ::testing::Values(
        HostileName { "forty thousand characters", QString(40'000, QLatin1Char('7')),
                      QString(40'000, QChar(0x0429)) },
        HostileName { "control characters",
                      QStringLiteral("1\t0\x01"
                                     "5\x1b"),
                      QStringLiteral("Ива\x07нов\x7f И.\x1bИ.\x08") },
        HostileName { "line breaks of every kind", QStringLiteral("10\n5"),
                      QStringLiteral("Иванов\nИ.\r\nИ.\x0b\x0c\u0085\u2028\u2029.") },
        HostileName {
            "right-to-left", QStringLiteral("\u202E105"),
            QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u202EИванов\u202C \u0645\u0631\u062D\u0628\u0627") },
        HostileName { "emoji", QStringLiteral("\U0001F600"),
                      QStringLiteral("Иванов \U0001F469\u200D\U0001F52C И.И. \U0001F1F7\U0001F1FA") },
        HostileName { "a path for a code", QStringLiteral("../../etc"), QStringLiteral("/dev/null") }),
    [](const ::testing::TestParamInfo<HostileName> &info) {
        std::string s = info.param.what;
        for (char &c : s)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return s;
    });

TEST(Cp1251, CharactersWithoutAFormBecomeOneQuestionMarkEach)
{
    EXPECT_EQ(toCp1251(QStringLiteral("Я \U0001F600 \u05E9! \U0001F469\u200D\U0001F52C")),
              QByteArray("\xDF ? ?! ???"));
}

using HostileAnswers = FormFixture;

// Garbage typed and pasted into the answer fields: the fields keep to numbers, what is stored is a
// finite number, and the record's answer column shows it.
TEST_F(HostileAnswers, GarbageInTheAnswerFieldsLeavesFiniteAnswers)
{
    startTest();
    const QString garbage[] = {
        QStringLiteral("abc;:'\"[]{}!@#$%^&*()_+=~`<>?/\\|"),
        QStringLiteral("--5,,3..2e+-e"),
        QStringLiteral("1e38999999999"),
        QStringLiteral("-1e-400"),
        QStringLiteral("\U0001F600\u202E\u0661\u0662\u0663"),
        QStringLiteral("12,345,678"),
        QStringLiteral("-0,00"),
    };
    for (int round = 0; round < 2; ++round)
        for (int t = 1; t <= 5; ++t) {
            const QString &g = garbage[(t + round * 5) % std::size(garbage)];
            if (round == 0)
                type(g);
            else {
                QGuiApplication::clipboard()->setText(g);
                key(Qt::Key_V, Qt::ControlModifier);
                key(Qt::Key_Shift); // a release that stores the answer
            }
            clock.advanceMs(1000);
            key(Qt::Key_Right);
        }
    for (int t = 1; t <= 5; ++t) {
        const QString text = answerField(form, t)->Text();
        EXPECT_TRUE(platform::isAcceptableNumberText(text, QLatin1Char(','), 2)) << text.toStdString();
        EXPECT_TRUE(std::isfinite(form->session().run().TaskRecords[t].Answer)) << t;
        EXPECT_TRUE(std::isfinite(answerField(form, t)->Value())) << t;
    }
    key(Qt::Key_F1);
    ASSERT_EQ(sink.lines.size(), 17);
    for (int row = 12; row < 17; ++row) {
        const QString &line = sink.lines[row];
        EXPECT_FALSE(line.contains(QStringLiteral("inf"), Qt::CaseInsensitive)
                     || line.contains(QStringLiteral("nan"), Qt::CaseInsensitive))
            << line.toStdString();
        // Each task was current for two seconds.
        EXPECT_TRUE(line.contains(QStringLiteral(" 2,00 "))) << line.toStdString();
    }
}

// A number the answer's single precision cannot hold is refused as it is typed, so the answer stays
// finite and the record never shows "INF".
TEST_F(HostileAnswers, AnAnswerBeyondTheSingleRangeIsRefused)
{
    startTest();
    type(QStringLiteral("99999999999999999999999999999999999999999999"));
    EXPECT_TRUE(std::isfinite(form->session().run().TaskRecords[1].Answer))
        << answerField(form, 1)->Text().toStdString();
    key(Qt::Key_F1);
    ASSERT_EQ(sink.lines.size(), 17);
    EXPECT_FALSE(sink.lines[12].contains(QStringLiteral("INF"))) << sink.lines[12].toStdString();
}

// Resized to almost nothing, minimised, restored and maximised during the test, by the window menu's
// commands and directly: keys still reach the fields, and every task is charged exactly the time
// its field was current.
TEST_F(HostileAnswers, ResizingAndMinimisingDuringTheTestChangeNoTime)
{
    startTest();
    const std::int64_t ms[] = { 3'000, 4'500, 2'250, 5'125, 1'000 };
    // Variant A's keys.
    const char *answers[] = { "-17", "10", "-1", "6", "18" };
    for (int t = 0; t < 5; ++t) {
        switch (t) {
        case 0:
            form->resize(120, 80);
            break;
        case 1:
            form->WindowMenuCommand(platform::SC_MINIMIZE);
            break;
        case 2:
            form->WindowMenuCommand(platform::SC_RESTORE);
            break;
        case 3:
            form->showMinimized();
            QApplication::processEvents();
            form->showNormal();
            form->resize(4000, 3000);
            break;
        default:
            form->WindowMenuCommand(platform::SC_MAXIMIZE);
            break;
        }
        QApplication::processEvents();
        type(QString::fromLatin1(answers[t]));
        clock.advanceMs(ms[t]);
        if (t < 4)
            key(Qt::Key_Right);
    }
    key(Qt::Key_F1);
    ASSERT_EQ(sink.lines.size(), 17);
    EXPECT_TRUE(sink.lines[6].startsWith(QStringLiteral("Вариант A  N+ = 5 (из 5)  T =  16 сек  P = ")))
        << sink.lines[6].toStdString();
    const char *times[] = { "3,00", "4,50", "2,25", "5,13", "1,00" };
    for (int t = 0; t < 5; ++t) {
        EXPECT_DOUBLE_EQ(form->session().run().TaskRecords[t + 1].TimeSec, ms[t] / 1000.0) << t + 1;
        EXPECT_TRUE(sink.lines[12 + t].contains(QString::fromLatin1(times[t])))
            << sink.lines[12 + t].toStdString();
    }
}
