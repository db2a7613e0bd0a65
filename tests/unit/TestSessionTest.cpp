// The run's rules on the session alone, on a clock that moves a fixed step at every reading: which step
// reads the clock, in which order with the record's lines, what is charged, where the focus goes, and
// the window's losses of focus noted beside the timing.

#include "run/TestSession.h"
#include "tests/support/CommaSettings.h"
#include "tests/support/JournalPort.h"
#include "tests/support/JournalSink.h"
#include "tests/support/SteppingClock.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int64_t Step = 100;

std::string text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Five answers as the fields show them; 0 is an empty field.
AnswersShown shown(std::array<double, 5> values)
{
    AnswersShown s;
    for (int t = 1; t <= 5; ++t)
        s[t] = { values[t - 1], values[t - 1] == 0 };
    return s;
}

const AnswersShown Empty = shown({ 0, 0, 0, 0, 0 });

enum class Phase { Registered, Example, Test };

// `s` brought through registration to `phase`.
void reachPhase(TestSession &s, Phase phase)
{
    s.startSubjectDataStep();
    s.completeRegistration(QStringLiteral("17"), QStringLiteral("Иванов И.И."), QStringLiteral("Вариант A"),
                           0);
    if (phase != Phase::Registered)
        s.trial();
    if (phase == Phase::Test) {
        s.finish(Empty);
        s.trial();
    }
}

QStringList matching(const QStringList &journal, const char *pattern)
{
    return journal.filter(QRegularExpression(QLatin1String(pattern)));
}

class Session : public ::testing::Test
{
protected:
    Session() { session.open({ &sink }, QStringLiteral("/records/oc-1.txt")); }

    // The run brought to `phase`; the journal starts afresh.
    void reach(Phase phase)
    {
        reachPhase(session, phase);
        journal.clear();
    }

    QStringList readings() const { return matching(journal, "^reading: "); }
    QStringList lines() const { return matching(journal, "^line: "); }
    QStringList portCalls() const { return matching(journal, "^port: "); }

    QStringList journal;
    SteppingClock clock { Step, journal };
    JournalSink sink { journal };
    JournalPort port { journal };
    TestSession session { clock, port, commaSettings() };
};

TEST_F(Session, TheFormsCreationPlaysTheStartSoundAndItsCloseLetsTheScreenGoAndTellsAFailure)
{
    EXPECT_EQ(text(journal), "port: sound start");
    journal.clear();
    session.close();
    EXPECT_EQ(text(journal), "port: record failure at once");
    EXPECT_EQ(session.record(), nullptr);

    // Closed between registration and the test end: the screen is let go first, then the session's row
    // says where it ended.
    for (const Phase phase : { Phase::Registered, Phase::Example, Phase::Test }) {
        QStringList j;
        SteppingClock stepping { Step, j };
        JournalPort p { j };
        TestSession s { stepping, p, commaSettings() };
        s.open({}, QStringLiteral("/records/oc-1.txt"), QStringLiteral("lab-3"));
        reachPhase(s, phase);
        j.clear();
        s.close();
        EXPECT_EQ(text(j), "port: keep awake off\nport: session row\nport: record failure at once");
        ASSERT_EQ(p.rows.size(), 1u);
        const SessionRow &row = p.rows[0];
        EXPECT_EQ(row.complete, QStringLiteral("0"));
        EXPECT_EQ(row.endedAt,
                  QLatin1String(phase == Phase::Registered    ? "instruction"
                                    : phase == Phase::Example ? "example"
                                                              : "test"));
        EXPECT_EQ(row.station, QStringLiteral("lab-3"));
        EXPECT_EQ(row.sessionId, s.sessionId());
        EXPECT_EQ(row.recordFile, QStringLiteral("/records/oc-1.txt"));
        EXPECT_EQ(row.code, QStringLiteral("17"));
        EXPECT_EQ(row.studyTimeSec.isEmpty(), phase != Phase::Test);
        EXPECT_EQ(row.testEndTime, QString());
        EXPECT_EQ(row.nPlus, QString());
    }

    // Closed with the window away (a logout takes the keyboard before it ends the display): the loss
    // is counted up to the close.
    QStringList j;
    SteppingClock stepping { Step, j };
    JournalPort p { j };
    TestSession s { stepping, p, commaSettings() };
    s.open({}, QStringLiteral("/records/oc-1.txt"));
    reachPhase(s, Phase::Test);
    s.windowActivation(false);
    stepping.advanceMs(2500);
    s.close();
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].focusLosses, QStringLiteral("1"));
    EXPECT_EQ(p.rows[0].focusLostSec, QStringLiteral("2.500"));
}

TEST_F(Session, RegistrationKeepsTheScreenAwakeWritesR1ToR4ShowsTheInstructionThenTheStudyTimeBegins)
{
    journal.clear();
    EXPECT_EQ(session.stage(), Stage::BeforeRegistration);
    session.startSubjectDataStep();
    EXPECT_EQ(session.stage(), Stage::SubjectData);
    EXPECT_EQ(session.run().RegistrationStep, 1);
    EXPECT_EQ(text(journal), "port: keep awake on\nport: show subject data, set 0");
    journal.clear();
    session.completeRegistration(QStringLiteral("17"), QStringLiteral("Иванов И.И."),
                                 QStringLiteral("Вариант A"), 0);
    ASSERT_EQ(session.record()->Lines().size(), 4);
    EXPECT_TRUE(session.record()->Lines()[1].contains(QStringLiteral("14.05.2004")));
    QStringList expected;
    for (const QString &line : session.record()->Lines())
        expected << QStringLiteral("line: ") + line;
    // The study time begins once the instruction is on view, at a reading of its own.
    expected << QStringLiteral("port: show instruction, set 0")
             << QStringLiteral("port: pointer to 1000, 120")
             << QStringLiteral("reading: instruction on view: instruction-study time begins");
    EXPECT_EQ(text(journal), text(expected));
    EXPECT_EQ(session.stage(), Stage::InstructionToTest);
}

TEST_F(Session, WhatF1DoesByStageAndPhase)
{
    // Each step and the screen it shows; none: nothing at all.
    const auto shows = [this](bool trial) {
        journal.clear();
        if (trial)
            session.trial();
        else
            session.finish(Empty);
        const QStringList screens = matching(journal, "^port: show ");
        return screens.isEmpty() ? std::string("none") : text(screens);
    };
    EXPECT_EQ(shows(true), "none");
    EXPECT_EQ(shows(false), "none");
    session.startSubjectDataStep();
    EXPECT_EQ(shows(true), "none");
    reach(Phase::Registered);
    EXPECT_EQ(shows(false), "none");
    EXPECT_EQ(shows(true), "port: show example, set 0");
    EXPECT_EQ(shows(true), "none");
    EXPECT_EQ(shows(false), "port: show familiarisation end, set 0");
    EXPECT_EQ(shows(false), "none");
    EXPECT_EQ(shows(true), "port: show test, set 1");
    EXPECT_EQ(shows(true), "none");
    EXPECT_EQ(shows(false), "port: show closing panels, set 1\nport: show closing message, set 1");
    EXPECT_EQ(shows(true), "none");
    EXPECT_EQ(shows(false), "none");
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(session.record()->Lines().size(), 17);
}

TEST_F(Session, TheExampleAndTheFamiliarisationEndReadNoClockAndWriteNoLine)
{
    reach(Phase::Registered);
    session.trial();
    EXPECT_EQ(text(journal),
              "port: show example, set 0\nport: finish enabled\nport: pointer to 0, 0\nport: focus 1");
    EXPECT_EQ(session.run().CurrentField, 1);
    journal.clear();
    session.finish(Empty);
    EXPECT_EQ(text(journal), "port: show familiarisation end, set 0\nport: pointer to 0, 0");
    EXPECT_EQ(session.phase(), TestPhase::FamiliarisationFinished);
}

TEST_F(Session, TheTestStartWritesR5BetweenItsTwoReadingsAndResetsTheTasks)
{
    reach(Phase::Example);
    session.answerTyped(shown({ 1, 2, 3, 4, 5 }));
    session.finish(Empty);
    // The study time began one step after its reading; 192.9 s more make it 193 s.
    clock.advanceMs(192'900);
    journal.clear();
    session.trial();
    const QStringList expected = {
        QStringLiteral("reading: test start: instruction-study time ends"),
        QStringLiteral("line: Время изучения инструкции 193 сек"),
        QStringLiteral("reading: test start: task 1 begins"),
        QStringLiteral("port: show test, set 1"),
        QStringLiteral("port: pointer to 0, 0"),
        QStringLiteral("port: finish disabled"),
        QStringLiteral("port: focus 1"),
    };
    EXPECT_EQ(text(journal), text(expected));
    EXPECT_DOUBLE_EQ(session.studySeconds(), 193.0);
    EXPECT_EQ(session.run().TestStartMark, session.run().LastReading + Step);
    EXPECT_EQ(session.run().TaskTimerMark, session.run().TestStartMark);
    for (int t = 1; t <= 5; ++t) {
        EXPECT_EQ(session.run().TaskRecords[t].Answer, NoAnswer) << t;
        EXPECT_EQ(session.run().TaskRecords[t].TimeSec, 0.0) << t;
    }
    EXPECT_EQ(session.phase(), TestPhase::Test);
}

struct MoveCase
{
    Phase phase;
    TestSession::Move move;
    std::uint8_t from;
    std::uint8_t to;
};

TEST_F(Session, MovesWrapAroundAndOnlyTheTestChargesTheFieldLeft)
{
    using M = TestSession::Move;
    const MoveCase cases[] = {
        { Phase::Example, M::Right, 1, 2 }, { Phase::Example, M::Right, 5, 1 },
        { Phase::Example, M::Left, 1, 5 },  { Phase::Example, M::Left, 3, 2 },
        { Phase::Example, M::Enter, 4, 5 }, { Phase::Example, M::Enter, 5, 1 },
        { Phase::Test, M::Right, 1, 2 },    { Phase::Test, M::Right, 5, 1 },
        { Phase::Test, M::Left, 1, 5 },     { Phase::Test, M::Left, 3, 2 },
        { Phase::Test, M::Enter, 4, 5 },    { Phase::Test, M::Enter, 5, 1 },
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "phase " << int(c.phase) << " move " << int(c.move) << " from " << int(c.from));
        QStringList j;
        SteppingClock stepping { Step, j };
        JournalPort p { j };
        TestSession s { stepping, p, commaSettings() };
        s.open({});
        reachPhase(s, c.phase);
        // Into the field by a click: in the test its stretch starts at the click's reading.
        s.clickInto(c.from, Empty);
        stepping.advanceMs(2'500);
        j.clear();
        const AnswersShown answers = shown({ 1, 2, 3, 4, 5 });
        EXPECT_TRUE(s.move(c.move, answers));
        EXPECT_EQ(s.run().CurrentField, c.to);
        const QString focus = QStringLiteral("port: focus %1").arg(c.to);
        if (c.phase == Phase::Test) {
            EXPECT_EQ(text(j),
                      text({ QStringLiteral("reading: charge: stretch ends"),
                             QStringLiteral("port: finish enabled"), focus }));
            // The click's step and the 2.5 s after it.
            EXPECT_DOUBLE_EQ(s.run().TaskRecords[c.from].TimeSec, 2.6);
            EXPECT_EQ(s.run().TaskRecords[c.from].Answer, float(c.from));
            // The next stretch begins at the instant this one ended.
            EXPECT_EQ(s.run().TaskTimerMark, s.run().LastReading);
        } else {
            EXPECT_EQ(text(j), focus.toStdString());
            EXPECT_EQ(s.run().TaskRecords[c.from].Answer, 0.0f);
        }
    }
}

TEST_F(Session, TheArrowsDoNothingBeforeTheExampleOrAfterTheTestEnd)
{
    const auto noMove = [this](std::uint8_t field) {
        journal.clear();
        for (TestSession::Move m : { TestSession::Move::Right, TestSession::Move::Left }) {
            EXPECT_FALSE(session.move(m, Empty));
            EXPECT_EQ(session.run().CurrentField, field);
        }
        EXPECT_TRUE(journal.isEmpty()) << text(journal);
    };
    noMove(0);
    reach(Phase::Registered);
    noMove(0);
    session.trial();
    session.finish(Empty);
    session.trial();
    session.finish(Empty);
    noMove(1);
}

TEST_F(Session, AllAnswersGivenNeedsEveryFieldNonZeroAndShown)
{
    struct Case
    {
        AnswersShown shown;
        bool given;
    };
    AnswersShown staleValue = shown({ 1, 2, 3, 4, 5 });
    staleValue[3].empty = true;
    const Case cases[] = {
        { shown({ 1, 2, 3, 4, 5 }), true },  { shown({ -15, 0.5, -0.1, 999, 7 }), true },
        { shown({ 1, 2, 0, 4, 5 }), false }, { shown({ 0, 0, 0, 0, 0 }), false },
        { shown({ 1, 2, 3, 4, 0 }), false }, { staleValue, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(allAnswersGiven(c.shown), c.given);
}

TEST_F(Session, ATypedAnswerIsStoredOnlyInTheTestAndTellsTheFinishButton)
{
    reach(Phase::Example);
    session.answerTyped(shown({ 1, 2, 3, 4, 5 }));
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(session.run().TaskRecords[1].Answer, 0.0f);

    session.finish(Empty);
    session.trial();
    journal.clear();
    session.answerTyped(shown({ 12, 0, 0, 0, 0 }));
    EXPECT_EQ(session.run().TaskRecords[1].Answer, 12.0f);
    // Only the current field is stored, whatever the others show.
    session.answerTyped(shown({ -3.5, 2, 3, 4, 5 }));
    EXPECT_EQ(session.run().TaskRecords[1].Answer, -3.5f);
    EXPECT_EQ(session.run().TaskRecords[2].Answer, NoAnswer);
    EXPECT_EQ(text(journal), "port: finish disabled\nport: finish enabled");
}

TEST_F(Session, AClickStoresTheFieldLeftAndRestartsTheStretchUncharged)
{
    reach(Phase::Test);
    clock.advanceMs(5'000);
    session.clickInto(3, shown({ 7, 0, 0, 0, 0 }));
    EXPECT_EQ(text(journal),
              "reading: click into a field: stretch restarts uncharged\nport: finish disabled");
    EXPECT_EQ(session.run().CurrentField, 3);
    EXPECT_EQ(session.run().TaskRecords[1].Answer, 7.0f);
    EXPECT_EQ(session.run().TaskRecords[1].TimeSec, 0.0);
    // Field 3's stretch runs from the click's reading.
    clock.advanceMs(1'900);
    session.move(TestSession::Move::Right, Empty);
    EXPECT_DOUBLE_EQ(session.run().TaskRecords[3].TimeSec, 2.0);

    // In the example a click only moves the current field.
    TestSession example { clock, port, commaSettings() };
    example.open({});
    reachPhase(example, Phase::Example);
    journal.clear();
    example.clickInto(4, shown({ 7, 0, 0, 0, 0 }));
    EXPECT_EQ(example.run().CurrentField, 4);
    EXPECT_EQ(example.run().TaskRecords[1].Answer, 0.0f);
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(Session, TheTestEndChargesFromOneReadingWritesTheRecordThenLetsTheScreenGoAndGivesTheRow)
{
    reach(Phase::Test);
    session.answerTyped(shown({ -5, 0, 0, 0, 0 }));
    clock.advanceMs(900);
    session.move(TestSession::Move::Right, Empty); // task 1: 1 s
    clock.advanceMs(1'900);
    journal.clear();
    // F1 at the test end: the 34 shows, its key has not come up, and the end stores it.
    session.finish(shown({ -5, 34, 0, 0, 0 }));
    EXPECT_EQ(session.stage(), Stage::Finished);
    EXPECT_EQ(session.run().TaskRecords[2].Answer, 34.0f);
    EXPECT_DOUBLE_EQ(session.run().TaskRecords[1].TimeSec, 1.0);
    EXPECT_DOUBLE_EQ(session.run().TaskRecords[2].TimeSec, 2.0);
    // T runs from the test start's second reading to the end's one reading, and the stretches fill it:
    // no time between two of them belongs to no task.
    EXPECT_DOUBLE_EQ(session.scores().T, 3.0);
    EXPECT_DOUBLE_EQ(session.run().TaskRecords[1].TimeSec + session.run().TaskRecords[2].TimeSec,
                     session.scores().T);
    // The one reading, the sound and the pointer, R6, the closing screen with the pointer parked again
    // between its panels and its message, R7 to R17; then the screen let go, the row, and a failure of
    // the record told once the step is over.
    const QStringList end = session.record()->Lines().mid(5);
    ASSERT_EQ(end.size(), 12);
    EXPECT_TRUE(end[0].startsWith(QStringLiteral("Время окончания теста : ")));
    EXPECT_TRUE(end[1].startsWith(QStringLiteral("Вариант A  N+ = ")));
    QStringList expected = {
        QStringLiteral("reading: test end"),
        QStringLiteral("port: sound finish"),
        QStringLiteral("port: pointer to 0, 0"),
        QStringLiteral("line: ") + end[0],
        QStringLiteral("port: show closing panels, set 1"),
        QStringLiteral("port: pointer to 0, 0"),
        QStringLiteral("port: show closing message, set 1"),
    };
    for (const QString &line : end.mid(1))
        expected << QStringLiteral("line: ") + line;
    expected << QStringLiteral("port: keep awake off") << QStringLiteral("port: session row")
             << QStringLiteral("port: record failure later");
    EXPECT_EQ(text(journal), text(expected));
    ASSERT_EQ(port.rows.size(), 1u);
    const SessionRow expectedRow = session.sessionRow(QStringLiteral("/records/oc-1.txt"));
    EXPECT_EQ(sessionTableLine(port.rows[0]), sessionTableLine(expectedRow));
    EXPECT_EQ(port.rows[0].recordFile, QStringLiteral("/records/oc-1.txt"));
    EXPECT_EQ(port.rows[0].tasks[1].answer, QStringLiteral("34"));
    // After it F1 does nothing, and the close has no screen left to let go.
    journal.clear();
    session.finish(Empty);
    session.close();
    EXPECT_EQ(text(journal), "port: record failure at once");
}

} // namespace

namespace {

// The variant chosen at registration names the test's content set; the instruction and the example
// are shown from set 0 until the test starts, the test and its closing screen from the test's set, and
// the scores and the row use it.
TEST(SessionContent, TheTestIsShownScoredAndRowedOnTheVariantsSetOrTheOneGiven)
{
    const struct
    {
        int variant;
        std::optional<std::uint8_t> given;
        std::uint8_t testSet;
    } cases[] = { { 0, {}, 1 }, { 1, {}, 2 }, { 2, {}, 3 }, { 2, 0, 0 },
                  { 0, 2, 2 },  { 0, 3, 3 },  { 1, 4, 2 },  { 1, 7, 2 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "variant " << c.variant << " set given " << (c.given ? int(*c.given) : -1));
        QStringList j;
        SteppingClock stepping { Step, j };
        JournalPort port { j };
        TestSession s { stepping, port, commaSettings(), c.given };
        s.open({});
        s.startSubjectDataStep();
        s.completeRegistration(QStringLiteral("17"), QStringLiteral("И"), QStringLiteral("Вариант"),
                               c.variant);
        EXPECT_EQ(s.testContentSet(), c.testSet);
        s.trial();
        s.finish({});
        s.trial();
        AnswersShown keys;
        for (int t = 1; t <= 5; ++t)
            keys[t] = { double(TaskKeys[c.testSet][t]), false };
        for (int t = 1; t <= 5; ++t)
            s.move(TestSession::Move::Enter, keys);
        s.finish(keys);
        const QString test = QString::number(c.testSet);
        EXPECT_EQ(text(matching(j, "^port: show ")),
                  text({ QStringLiteral("port: show subject data, set 0"),
                         QStringLiteral("port: show instruction, set 0"),
                         QStringLiteral("port: show example, set 0"),
                         QStringLiteral("port: show familiarisation end, set 0"),
                         QStringLiteral("port: show test, set ") + test,
                         QStringLiteral("port: show closing panels, set ") + test,
                         QStringLiteral("port: show closing message, set ") + test }));
        EXPECT_EQ(s.scores().NPlus, 5);
        ASSERT_EQ(port.rows.size(), 1u);
        EXPECT_EQ(port.rows[0].contentSet, test);
        EXPECT_EQ(port.rows[0].nPlus, QStringLiteral("5"));
    }
}

} // namespace

namespace {

// The window's losses of focus, as the form reports them to the session: what the session counts and
// traces, and that noting them leaves the task timing as it was.
enum class Do {
    Wait,
    Lose,
    Back,
    OverviewOpen,
    OverviewClosed,
    Lock,
    Unlock,
    Inactive,
    Active,
    Notified,
    Right,
    End
};
struct Act
{
    Do what;
    std::int64_t us = 0; // for Wait
};
Act wait(std::int64_t ms)
{
    return { Do::Wait, ms * 1'000 };
}
Act waitUs(std::int64_t us)
{
    return { Do::Wait, us };
}
constexpr Act Lose { Do::Lose }, Back { Do::Back }, Right { Do::Right }, End { Do::End };
// The desktop's overview over the window, which stays active under it.
constexpr Act Overview { Do::OverviewOpen }, OverviewGone { Do::OverviewClosed };
// The desktop's word on its session: the screen locked, the session inactive (a text console), a
// critical notification shown.
constexpr Act Lock { Do::Lock }, Unlock { Do::Unlock }, Inactive { Do::Inactive }, Active { Do::Active },
    Notified { Do::Notified };

struct FocusCase
{
    const char *what;
    std::vector<Act> beforeTest; // on the instruction screen, through the example to the test start
    std::vector<Act> fromTestStart;
    int losses;
    const char *lostSec;
    // The trace's focus lines without their steady_ns and time.
    QStringList trace;
};

QStringList repeated(int n, const QStringList &lines)
{
    QStringList all;
    for (int i = 0; i < n; ++i)
        all << lines;
    return all;
}

const FocusCase focusCases[] = {
    { "none", {}, { wait(1'000), Right, wait(2'000), End }, 0, "0.000", {} },
    { "two in one task",
      {},
      { wait(1'000), Lose, wait(2'500), Back, wait(300), Lose, wait(1'234), Back, wait(100), Right, End },
      2,
      "3.734",
      { "focus lost task=1", "focus back task=1 away_sec=2.500", "focus lost task=1",
        "focus back task=1 away_sec=1.234" } },
    { "in two tasks, repeated reports taken once",
      {},
      { Back, wait(500), Lose, Lose, wait(26'114), Back, Back, Right, Right, Lose, wait(3'000), Back, End },
      2,
      "29.114",
      { "focus lost task=1", "focus back task=1 away_sec=26.114", "focus lost task=3",
        "focus back task=3 away_sec=3.000" } },
    // The end's own reading steps the clock before the loss is closed.
    { "still away at the test end",
      {},
      { Right, wait(400), Lose, wait(700), End, wait(5'000), Back },
      1,
      "0.800",
      { "focus lost task=2", "focus still-lost-at-test-end task=2 away_sec=0.800" } },
    { "before the test and after it",
      { Lose, wait(5'000), Back, wait(100), Lose, wait(2'000), Back },
      { wait(1'000), End, Lose, wait(9'000), Back },
      0,
      "0.000",
      {} },
    // The total is the time away, rounded once: each loss rounded first would make five of 1.6 ms
    // 10 ms, and three of 0.4 ms none.
    { "one of 1.6 ms",
      {},
      { wait(1'000), Lose, waitUs(1'600), Back, End },
      1,
      "0.002",
      { "focus lost task=1", "focus back task=1 away_sec=0.002" } },
    { "five of 1.6 ms",
      {},
      { Lose, waitUs(1'600), Back, Lose, waitUs(1'600), Back, Lose, waitUs(1'600), Back, Lose, waitUs(1'600),
        Back, Lose, waitUs(1'600), Back, End },
      5,
      "0.008",
      repeated(5, { "focus lost task=1", "focus back task=1 away_sec=0.002" }) },
    { "three of 0.4 ms",
      {},
      { Lose, waitUs(400), Back, Lose, waitUs(400), Back, Lose, waitUs(400), Back, End },
      3,
      "0.001",
      repeated(3, { "focus lost task=1", "focus back task=1 away_sec=0.000" }) },
    { "the overview opened and closed over the active window",
      {},
      { wait(1'000), Overview, wait(4'000), OverviewGone, Right, End },
      1,
      "4.000",
      { "focus lost task=1", "focus back task=1 away_sec=4.000" } },
    // Away from the window, then the overview over another one: one time away, back only when both end.
    { "the window left and the overview opened meanwhile",
      {},
      { Lose, wait(1'000), Overview, wait(2'000), Back, wait(500), OverviewGone, wait(100), End },
      1,
      "3.500",
      { "focus lost task=1", "focus back task=1 away_sec=3.500" } },
    { "the overview open when the test starts",
      { Overview, wait(3'000) },
      { wait(1'000), OverviewGone, End },
      1,
      "1.000",
      { "focus lost task=1 at=test-start", "focus back task=1 away_sec=1.000" } },
    // GNOME on Xorg: the shell's lock takes and gives back the focus several times; one loss from the
    // first going to the unlock and the window's return.
    { "a lock with the window's focus going and coming under it",
      {},
      { wait(1'000), Lose, wait(140), Lock, Back, wait(12'900), Lose, wait(4'800), Back, wait(28'500), Lose,
        wait(1'400), Unlock, wait(200), Back, Right, End },
      1,
      "47.940",
      { "focus lost task=1", "focus back task=1 away_sec=47.940" } },
    // GNOME on Xorg as the rig saw it: the focus back for 0.45 s before the lock is no return.
    { "a lock after a moment's return of the focus",
      {},
      { wait(1'000), Lose, wait(152), Back, wait(452), Lose, wait(1'000), Lock, wait(26'000), Unlock,
        wait(600), Back, Right, End },
      1,
      "28.204",
      { "focus lost task=1", "focus back task=1 away_sec=0.152", "focus lost task=1", "focus resumed task=1",
        "focus back task=1 away_sec=28.204" } },
    // Back from another window for half a second, then Super+L; and the focus taken again right after
    // the unlock.
    { "moments back next to a lock",
      {},
      { Lose, wait(2'000), Back, wait(500), Lock, wait(3'000), Unlock, wait(300), Lose, wait(1'400), Back,
        End },
      1,
      "7.200",
      { "focus lost task=1", "focus back task=1 away_sec=2.000", "focus resumed task=1",
        "focus back task=1 away_sec=5.500", "focus resumed task=1", "focus back task=1 away_sec=7.200" } },
    // A second and more back is a return: two losses, and a window's loss soon after another is its own.
    { "a return before a lock, and one after it",
      {},
      { Lose, wait(1'000), Back, wait(1'500), Lock, wait(5'000), Unlock, wait(1'000), Lose, wait(200), Back,
        wait(100), Lose, wait(200), Back, End },
      4,
      "6.400",
      { "focus lost task=1", "focus back task=1 away_sec=1.000", "focus lost task=1",
        "focus back task=1 away_sec=5.000", "focus lost task=1", "focus back task=1 away_sec=0.200",
        "focus lost task=1", "focus back task=1 away_sec=0.200" } },
    // Under Wayland neither the lock nor a text console takes the X focus from the window.
    { "a lock over the active window",
      {},
      { wait(1'000), Lock, wait(65'000), Unlock, Right, End },
      1,
      "65.000",
      { "focus lost task=1", "focus back task=1 away_sec=65.000" } },
    { "a text console and back, the lock coming meanwhile",
      {},
      { Right, Inactive, wait(11'000), Lock, wait(2'000), Active, wait(3'000), Unlock, End },
      1,
      "16.000",
      { "focus lost task=2", "focus back task=2 away_sec=16.000" } },
    { "the screen unlocked while the session is still inactive",
      {},
      { Lock, wait(1'000), Inactive, wait(1'000), Unlock, wait(1'000), Active, End },
      1,
      "3.000",
      { "focus lost task=1", "focus back task=1 away_sec=3.000" } },
    // Noted with no time; one that comes while the subject is away is part of that loss.
    { "critical notifications, one while the screen is locked",
      { Notified },
      { wait(1'000), Notified, wait(2'000), Lock, Notified, wait(1'000), Unlock, End, Notified },
      2,
      "1.000",
      { "focus lost task=1 at=notification", "focus notification-shown task=1 away_sec=0.000",
        "focus lost task=1", "focus back task=1 away_sec=1.000" } },
    { "locked when the test starts",
      { Lock, wait(3'000) },
      { wait(2'000), Unlock, End },
      1,
      "2.000",
      { "focus lost task=1 at=test-start", "focus back task=1 away_sec=2.000" } },
    // The test's two readings step the clock before the loss is opened.
    { "away when the test starts",
      { Lose, wait(5'000) },
      { wait(1'800), Back, wait(1'000), End },
      1,
      "1.800",
      { "focus lost task=1 at=test-start", "focus back task=1 away_sec=1.800" } },
};

QStringList g_trace;

void captureTrace(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "zord.timing"
        && message.startsWith(QStringLiteral("focus ")))
        g_trace << message;
}

// The session brought through the test by `c`'s acts, the focus ones left out unless `withFocus`.
struct FocusRun
{
    QStringList journal;
    SteppingClock clock { Step, journal };
    JournalPort port { journal };
    TestSession session { clock, port, commaSettings() };

    FocusRun(const FocusCase &c, bool withFocus)
    {
        session.open({});
        session.startSubjectDataStep();
        session.completeRegistration(QStringLiteral("17"), QStringLiteral("И"), QStringLiteral("Вариант A"),
                                     0);
        const std::size_t half = c.beforeTest.size() / 2;
        for (std::size_t i = 0; i < c.beforeTest.size(); ++i) {
            if (i == half)
                session.trial(); // the example
            act(c.beforeTest[i], withFocus);
        }
        if (c.beforeTest.empty())
            session.trial();
        session.finish(Empty);
        session.trial();
        for (const Act &a : c.fromTestStart)
            act(a, withFocus);
    }

    void act(const Act &a, bool withFocus)
    {
        switch (a.what) {
        case Do::Wait:
            clock.advanceNs(a.us * 1'000);
            break;
        case Do::Lose:
        case Do::Back:
            if (withFocus)
                session.windowActivation(a.what == Do::Back);
            break;
        case Do::OverviewOpen:
        case Do::OverviewClosed:
            if (withFocus)
                session.desktopOverview(a.what == Do::OverviewOpen);
            break;
        case Do::Lock:
        case Do::Unlock:
            if (withFocus)
                session.screenLocked(a.what == Do::Lock);
            break;
        case Do::Inactive:
        case Do::Active:
            if (withFocus)
                session.desktopSessionActive(a.what == Do::Active);
            break;
        case Do::Notified:
            if (withFocus)
                session.criticalNotification();
            break;
        case Do::Right:
            session.move(TestSession::Move::Right, Empty);
            break;
        case Do::End:
            session.finish(Empty);
            break;
        }
    }
};

TEST(SessionFocus, LossesDuringTheTestAreCountedTimedAndTracedAndMoveNoTaskTime)
{
    const QtMessageHandler previous = qInstallMessageHandler(captureTrace);
    QLoggingCategory::setFilterRules(QStringLiteral("zord.timing.debug=true"));
    for (const FocusCase &c : focusCases) {
        SCOPED_TRACE(c.what);
        g_trace.clear();
        const FocusRun noted(c, true);
        const QStringList trace = g_trace;
        const FocusRun plain(c, false);
        ASSERT_EQ(noted.session.stage(), Stage::Finished);

        EXPECT_EQ(noted.session.focusLosses(), c.losses);
        const SessionRow row = noted.session.sessionRow(QStringLiteral("/r.txt"));
        EXPECT_EQ(row.focusLosses, QString::number(c.losses));
        EXPECT_EQ(row.focusLostSec.toStdString(), c.lostSec);
        QStringList heads;
        for (const QString &line : trace) {
            static const QRegularExpression stamps(
                QStringLiteral(" steady_ns=\\d+ time=\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"));
            EXPECT_TRUE(stamps.match(line).hasMatch()) << line.toStdString();
            heads << QString(line).remove(stamps);
        }
        EXPECT_EQ(text(heads), text(c.trace));

        // The same readings in the same order, and the same times charged.
        EXPECT_EQ(text(noted.journal), text(plain.journal));
        for (int t = 1; t <= 5; ++t)
            EXPECT_EQ(noted.session.run().TaskRecords[t].TimeSec, plain.session.run().TaskRecords[t].TimeSec)
                << "task " << t;
        EXPECT_EQ(noted.session.scores().T, plain.session.scores().T);
        EXPECT_EQ(noted.session.record()->Lines(), plain.session.record()->Lines());
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
}

// A loss's two lines carry the monotonic clock, whose difference is the time away.
TEST(SessionFocus, TheTraceGivesTheMonotonicClockAtTheLossAndTheReturn)
{
    const QtMessageHandler previous = qInstallMessageHandler(captureTrace);
    QLoggingCategory::setFilterRules(QStringLiteral("zord.timing.debug=true"));
    g_trace.clear();
    const FocusRun run(focusCases[1], true);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_trace.size(), 4);
    static const QRegularExpression steady(QStringLiteral(" steady_ns=(\\d+) "));
    const qint64 lost = steady.match(g_trace[0]).captured(1).toLongLong();
    const qint64 back = steady.match(g_trace[1]).captured(1).toLongLong();
    EXPECT_EQ(back - lost, 2'500'000'000);
}

} // namespace
