// The order of the clock's readings, on a clock that moves a fixed step at every reading: a reading
// moved, added or left out changes the times charged, and the journal shows where each record line
// came between them.

#include "FormFixture.h"
#include "tests/support/JournalSink.h"
#include "tests/support/SteppingClock.h"

#include "widgets/CurrencyEdit.h"

namespace {

constexpr std::int64_t Step = 1000;

std::string text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

class ReadingOrder : public FormFixture
{
protected:
    ReadingOrder()
    {
        // The worked example's content, whose keys -5 and 34 the answers below match.
        contentSet = 0;
        formClock = &stepping;
        extraSinks = { &journalSink };
    }

    // Registration and F1 twice: the familiarisation-finished screen; the journal starts afresh.
    void beforeTheTest()
    {
        registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
        key(Qt::Key_F1);
        key(Qt::Key_F1);
        // With the step after the registration's reading, the study time is 193 s.
        stepping.advanceMs(192'000);
        journal.clear();
    }

    QStringList readings() const { return journal.filter(QRegularExpression(QStringLiteral("^reading: "))); }

    QStringList journal;
    SteppingClock stepping { Step, journal };
    JournalSink journalSink { journal };
};

TEST_F(ReadingOrder, TheStudyTimeLineIsWrittenBetweenTheTwoTestStartReadings)
{
    beforeTheTest();
    key(Qt::Key_F1);
    const QStringList expected = {
        QStringLiteral("reading: test start: instruction-study time ends"),
        QStringLiteral("line: Время изучения инструкции 193 сек"),
        QStringLiteral("reading: test start: task 1 begins"),
    };
    EXPECT_EQ(text(journal), text(expected));
    // Task 1 begins at the second reading, one step after the first.
    EXPECT_EQ(form->session().run().TestStartMark, form->session().run().LastReading + Step);
    EXPECT_EQ(form->session().run().TaskTimerMark, form->session().run().TestStartMark);
}

// Right arrow, then F1 at once: each reading is one step. Task 1 runs from the test start's second
// reading to the charge (1 s), task 2 from that same instant to the test end (1 s), and T from the
// test start to the test end's one reading (2 s): the stretches fill T, no step falls between them.
TEST_F(ReadingOrder, EachChargeTakesOneReadingAndTheNextStretchBeginsAtIt)
{
    beforeTheTest();
    key(Qt::Key_F1);
    type(QStringLiteral("-5"));
    key(Qt::Key_Right);
    type(QStringLiteral("34"));
    key(Qt::Key_F1);
    const QStringList expected = {
        QStringLiteral("reading: test start: instruction-study time ends"),
        QStringLiteral("reading: test start: task 1 begins"),
        QStringLiteral("reading: charge: stretch ends"),
        QStringLiteral("reading: test end"),
    };
    EXPECT_EQ(text(readings()), text(expected));
    EXPECT_DOUBLE_EQ(form->session().run().TaskRecords[1].TimeSec, 1.0);
    EXPECT_DOUBLE_EQ(form->session().run().TaskRecords[2].TimeSec, 1.0);
    EXPECT_EQ(form->session().run().LastReading - form->session().run().TestStartMark, 2 * Step);
    const QStringList lines = form->session().record()->Lines();
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[6].toStdString(), "Вариант A  N+ = 2 (из 5)  T =   2 сек  P = 4000,0");
    EXPECT_TRUE(lines[12].startsWith(QStringLiteral("  -5,0       1,00"))) << lines[12].toStdString();
    EXPECT_TRUE(lines[13].startsWith(QStringLiteral("  34,0       1,00"))) << lines[13].toStdString();
}

// A click into a field takes one reading and charges nothing: the stretch before it is dropped, and
// the next charge counts from the click.
TEST_F(ReadingOrder, AClickRestartsTheStretchUncharged)
{
    beforeTheTest();
    key(Qt::Key_F1);
    stepping.advanceMs(5'000);
    QTest::mouseClick(answerField(form, 3), Qt::LeftButton);
    stepping.advanceMs(2'000);
    key(Qt::Key_Right);
    const QStringList expected = {
        QStringLiteral("reading: test start: instruction-study time ends"),
        QStringLiteral("reading: test start: task 1 begins"),
        QStringLiteral("reading: click into a field: stretch restarts uncharged"),
        QStringLiteral("reading: charge: stretch ends"),
    };
    EXPECT_EQ(text(readings()), text(expected));
    EXPECT_EQ(form->session().run().TaskRecords[1].TimeSec, 0.0);
    EXPECT_DOUBLE_EQ(form->session().run().TaskRecords[3].TimeSec, 3.0);
    EXPECT_EQ(form->session().run().CurrentField, 4);
}

} // namespace

namespace {

// The program's own clock on a wall clock that passes local midnight during the test: the study time,
// the task times and T are the time that passed, and R6 shows the wall clock's time.
class AcrossMidnight : public FormFixture
{
protected:
    AcrossMidnight() { formClock = &systemClock; }

    void pass(std::int64_t ms)
    {
        wall = wall.addMSecs(ms);
        steady += std::chrono::milliseconds(ms);
    }

    QDateTime wall { QDate(2026, 3, 28), QTime(23, 57, 0) };
    std::chrono::steady_clock::time_point steady { std::chrono::hours(1000) };
    SystemClock systemClock { [this] { return wall; }, [this] { return steady; } };
};

TEST_F(AcrossMidnight, ARunIsTimedByTheTimeThatPassed)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    pass(150'000);
    key(Qt::Key_F1); // 23:59:30
    type(QStringLiteral("-5"));
    pass(45'000); // across midnight
    key(Qt::Key_Right);
    type(QStringLiteral("34"));
    pass(20'000);
    key(Qt::Key_F1);
    const QStringList lines = form->session().record()->Lines();
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[4].toStdString(), "Время изучения инструкции 150 сек");
    EXPECT_EQ(lines[5].toStdString(), "Время окончания теста : 0:00:35");
    EXPECT_TRUE(lines[6].contains(QStringLiteral("T =  65 сек"))) << lines[6].toStdString();
    EXPECT_TRUE(lines[12].startsWith(QStringLiteral("  -5,0      45,00"))) << lines[12].toStdString();
    EXPECT_TRUE(lines[13].startsWith(QStringLiteral("  34,0      20,00"))) << lines[13].toStdString();
}

} // namespace
