#pragma once
// The run of one test, free of widgets: the stage and test phase, the run state and the results record,
// and the steps that change them. Each step takes its clock readings and says, as a plain value, what
// the main form must show; the form translates events into steps and applies what they return.

#include "content/Content.h"
#include "run/KeyDispatch.h"
#include "run/RegionalSettings.h"
#include "run/ResultsRecord.h"
#include "run/RunPort.h"
#include "run/RunState.h"
#include "run/Scoring.h"
#include "run/SessionRow.h"
#include "timing/Clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// What an answer field shows when a step runs.
struct AnswerShown
{
    double value = 0.0;
    // No number in it (nothing, or a sign or separator alone): the task has no answer.
    bool empty = true;
};
// Indexed by task number 1..5; entry 0 is unused.
using AnswersShown = std::array<AnswerShown, 6>;

// Every field holds a nonzero answer: "F1 - Закончить" may end the test.
bool allAnswersGiven(const AnswersShown &shown);

// What the form must do after a step.
struct SessionView
{
    enum class Screen {
        Unchanged,
        Example, // the worked example on the task screen
        FamiliarisationEnd, // the instruction panel with the familiarisation-end message
        Test, // the task screen, fields emptied, gauges and diagrams redrawn
        Closing, // the test has ended: the closing screen is on view and R6 to R17 are written
    };
    Screen screen = Screen::Unchanged;
    // The answer field that gets the focus; 0: the focus stays where it is.
    std::uint8_t focusField = 0;
    // "F1 - Закончить" enabled or not; nothing: as it was.
    std::optional<bool> finishEnabled;
    // The record lines the step appended, in order.
    QStringList linesAppended;
};

class TestSession
{
public:
    // `testContentSet`, when given, is the test's content set whatever the variant (0..3). The test end
    // plays its sound, parks the pointer and shows the closing screen through `port`.
    TestSession(Clock &clock, RunPort &port, RegionalSettings regional,
                std::optional<std::uint8_t> testContentSet = {});

    // The record exists from the form's creation to its close; lines go on to `sinks` as they come.
    void openRecord(std::vector<RecordSink *> sinks);
    void closeRecord();
    const ResultsRecord *record() const { return m_record.get(); }

    Stage stage() const { return m_stage; }
    // From the subject-data step to the test end the screen must neither blank nor lock.
    bool keepsScreenAwake() const
    {
        return m_stage == Stage::SubjectData || m_stage == Stage::InstructionToTest;
    }
    TestPhase phase() const { return m_phase; }
    const RunState &run() const { return m_run; }
    // Kept for the sessions table: R2's date and time, R5's seconds unrounded.
    const QDateTime &registrationTime() const { return m_registrationTime; }
    double studySeconds() const { return m_studySeconds; }

    // A key pressed on the main form, seen before the focused control: the handler it runs.
    KeyAction keyDown(std::uint16_t virtualKey, bool autoRepeat) const
    {
        return dispatchKey(m_stage, m_phase, virtualKey, autoRepeat);
    }

    // Registration. The About box's OK reveals the entry boxes, only before registration completes (a
    // second registration would corrupt the record); false: it only informs. Enter then starts the
    // subject-data step, or completes registration once both entries are made, or asks for the name.
    bool revealRegistration();
    enum class RegistrationEnter { None, StartSubjectData, Complete, AskForName };
    RegistrationEnter registrationEnter(bool entriesMade) const;
    void startSubjectDataStep();
    // R1 to R4, and the test's content set chosen from the variant (its index in the list); once the
    // task screen's instruction is on view the study time begins.
    SessionView completeRegistration(const QString &code, const QString &name, const QString &variant,
                                     int variantIndex);
    void beginInstructionStudy();
    // The content set the task screen is built and drawn from: the example's until the test starts.
    void resetContentSet() { m_run.ContentSet = ExampleContentSet; }
    // The set the test runs on and is scored against, known from registration on.
    std::uint8_t testContentSet() const { return m_testContentSet; }
    // The subject's entries as registration took them.
    const QString &code() const { return m_code; }
    const QString &name() const { return m_name; }
    const QString &variant() const { return m_variant; }

    // "F1 - Пример" and "F1-Тест" (bbTrial): the worked example, or the test start; otherwise nothing.
    SessionView trial();
    // "F1 - Закончить" (bbFinish): the familiarisation end, or the test end with every line of the
    // record written; otherwise nothing.
    SessionView finish(const AnswersShown &shown);

    // Moves between fields: the arrows wrap around, Enter goes on from field 5 to field 1. In the test
    // the field left keeps what it shows and its stretch is charged. Nothing moves before the example
    // or after the test.
    enum class Move { Right, Left, Enter };
    SessionView move(Move move, const AnswersShown &shown);
    // A key came up in a field: in the test the current field's answer is what it shows.
    SessionView answerTyped(const AnswersShown &shown);
    // A click into field `field`: the field left keeps what it shows; in the test the stretch restarts
    // uncharged.
    SessionView clickInto(std::uint8_t field, const AnswersShown &shown);

    // The main window became the active window or stopped being it. From the test start to the test end
    // each loss is noted, with how long the window stayed away; the task timing goes on as it does, so
    // the time away stays in the task it fell in.
    void windowActivation(bool active);
    // The losses noted during the test, and their total duration in milliseconds: the whole time away,
    // rounded once (losses each rounded first, as the trace gives them, would add up their roundings).
    int focusLosses() const { return m_focusLosses; }
    std::int64_t focusLostMs() const { return (m_focusLostNs + 500'000) / 1'000'000; }

    const QDateTime &testEndTime() const { return m_testEndTime; }
    const Scores &scores() const { return m_scores; }
    // The session's row of the sessions table, once the test has ended; `recordFile` names the record.
    SessionRow sessionRow(const QString &recordFile) const;

private:
    SessionView showExample();
    SessionView finishFamiliarisation();
    SessionView startTest();
    SessionView endTest(const AnswersShown &shown);
    SessionView storeCurrentAnswer(const AnswersShown &shown);
    bool inAnswerEntry() const;
    void add(SessionView &view, const QString &line);
    void beginFocusLoss(const char *when);
    void endFocusLoss(const char *what);

    Clock &m_clock;
    RunPort &m_port;
    RegionalSettings m_regional;
    std::optional<std::uint8_t> m_contentSetOverride;
    std::uint8_t m_testContentSet = 1;
    Stage m_stage = Stage::BeforeRegistration;
    TestPhase m_phase = TestPhase::Instruction;
    RunState m_run;
    std::unique_ptr<ResultsRecord> m_record;
    bool m_registrationShown = false;
    QString m_code;
    QString m_name;
    QString m_variant;
    QDateTime m_registrationTime;
    double m_studySeconds = 0.0;
    double m_testSeconds = 0.0;
    QDateTime m_testEndTime;
    Scores m_scores;
    // Taken as active until the window system says otherwise: a window never told active is still the
    // one the subject types into.
    bool m_windowActive = true;
    std::optional<std::int64_t> m_focusLostAtNs;
    int m_focusLosses = 0;
    std::int64_t m_focusLostNs = 0;
};
