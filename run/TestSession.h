#pragma once
// The run of one test, free of widgets: the stage and test phase, the run state and the results record,
// and the steps that change them. Each step takes its clock readings and does what it does outside the
// core through its RunPort; the form translates events into steps and carries out the port's calls.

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

class TestSession
{
public:
    // `testContentSet`, when given, is the test's content set whatever the variant (0..3).
    TestSession(Clock &clock, RunPort &port, RegionalSettings regional,
                std::optional<std::uint8_t> testContentSet = {});

    // The form's creation: the start sound, and the record, which exists until the close; lines go on
    // to `sinks` as they come, and `recordFile` and `station` name the record and the computer in the
    // session's row.
    void open(std::vector<RecordSink *> sinks, QString recordFile = {}, QString station = {});
    // The form's close: the screen let go, the row of a session ended before its test end, a failure of
    // the record file told, the record gone.
    void close();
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

    // Every step that reads the clock is given the input event it answers (null: none), whose time its
    // readings take where that can be trusted.

    // Registration. The About box's OK reveals the entry boxes, only before registration completes (a
    // second registration would corrupt the record); false: it only informs. Enter then starts the
    // subject-data step, or completes registration once both entries are made, or asks for the name.
    bool revealRegistration();
    enum class RegistrationEnter { None, StartSubjectData, Complete, AskForName };
    RegistrationEnter registrationEnter(bool entriesMade) const;
    // The subject-data boxes on view, and the screen kept awake from here to the test end.
    void startSubjectDataStep();
    // R1 to R4, and the test's content set chosen from the variant (its index in the list); the task
    // screen under the instruction, drawn from the example's set, and once it is on view the study time
    // begins.
    void completeRegistration(const QString &code, const QString &name, const QString &variant,
                              int variantIndex, const TimingEvent *event = nullptr);
    // The set the test runs on and is scored against, known from registration on.
    std::uint8_t testContentSet() const { return m_testContentSet; }
    // The subject's entries as registration took them.
    const QString &code() const { return m_code; }
    const QString &name() const { return m_name; }
    const QString &variant() const { return m_variant; }

    // "F1 - Пример" and "F1-Тест" (bbTrial): the worked example, or the test start; otherwise nothing.
    void trial(TimingEvent *event = nullptr);
    // "F1 - Закончить" (bbFinish): the example's end (the familiarisation end), or the test's end;
    // otherwise nothing.
    void finish(const AnswersShown &shown, TimingEvent *event = nullptr);

    // Moves between fields: the arrows wrap around, Enter goes on from field 5 to field 1. In the test
    // the field left keeps what it shows and its stretch is charged. Nothing moves before the example
    // or after the test; false then.
    enum class Move { Right, Left, Enter };
    bool move(Move move, const AnswersShown &shown, TimingEvent *event = nullptr);
    // A key came up in a field: in the test the current field's answer is what it shows.
    void answerTyped(const AnswersShown &shown);
    // A click into field `field`: the field left keeps what it shows; in the test the stretch restarts
    // uncharged.
    void clickInto(std::uint8_t field, const AnswersShown &shown, TimingEvent *event = nullptr);

    // The subject is away from the test while the main window is not the active window, or while the
    // desktop's own overview is open (GNOME's, on Super, which takes the keyboard and under Wayland
    // leaves the window active). From the test start to the test end each time away is noted as a loss
    // of focus, with how long it lasted; the task timing goes on as it does, so the time away stays in
    // the task it fell in. The desktop's session inactive (a text console, another user) or its screen
    // locked is time away too, whatever the window's activation says; causes that overlap make one loss,
    // which ends once the window is active with no overview, the session active and the screen unlocked.
    // A return of under a second next to a lock or a console is no return: the loss goes on.
    void windowActivation(bool active);
    void desktopOverview(bool open);
    void desktopSessionActive(bool active);
    void screenLocked(bool locked);
    // A critical notification shown over the window during the test: one loss, of no length, unless the
    // subject is away already.
    void criticalNotification();
    // The losses noted during the test, and their total duration in milliseconds: the whole time away,
    // rounded once (losses each rounded first, as the trace gives them, would add up their roundings).
    int focusLosses() const { return m_focusLosses; }
    std::int64_t focusLostMs() const { return (m_focusLostNs + 500'000) / 1'000'000; }

    const QDateTime &testEndTime() const { return m_testEndTime; }
    const Scores &scores() const { return m_scores; }
    // A random UUID made with the session, one per run of the program: its row's session_id.
    const QString &sessionId() const { return m_sessionId; }
    // The stage the session is in, as ended_at names it (EndedAt); null before registration.
    const char *endedAt() const;
    // The session's row of the sessions table; `recordFile` names the record, the station is open()'s.
    // Before the test end it is the row of a session that ends there (complete 0): what registration
    // and the test start took, the rest empty.
    SessionRow sessionRow(const QString &recordFile) const;
    // What the row is made of besides the scores and the task records (for the protocol, unrounded).
    SessionFacts sessionFacts(const QString &recordFile) const;

private:
    void showExample();
    void endExample();
    void startTest(TimingEvent *event);
    // The last charge, the closing screen, R6 to R17 and the session's row.
    void endTest(const AnswersShown &shown, TimingEvent *event);
    // Whether every field now holds an answer.
    bool storeCurrentAnswer(const AnswersShown &shown);
    bool inAnswerEntry() const;
    void inFrontChanged();
    void beginFocusLoss(const char *when);
    // The last loss taken up again where the subject was back for only a moment (see ShortReturnNs) before
    // being away again at `awayAgainNs`.
    void resumeAfterShortReturn(std::int64_t awayAgainNs);
    void endFocusLoss(const char *what);

    Clock &m_clock;
    RunPort &m_port;
    QString m_sessionId;
    RegionalSettings m_regional;
    std::optional<std::uint8_t> m_contentSetOverride;
    std::uint8_t m_testContentSet = 1;
    Stage m_stage = Stage::BeforeRegistration;
    TestPhase m_phase = TestPhase::Instruction;
    RunState m_run;
    std::unique_ptr<ResultsRecord> m_record;
    QString m_recordFile;
    QString m_station;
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
    bool m_overviewOpen = false;
    bool m_desktopSessionActive = true;
    bool m_screenLocked = false;
    bool m_desktopAway = false; // the session inactive or the screen locked
    bool m_inFront = true; // active, no overview over it, the session active and unlocked
    // The loss now open had the desktop's session among its causes.
    bool m_lossWithDesktop = false;
    struct ClosedLoss
    {
        std::int64_t startNs, endNs;
        bool withDesktop;
    };
    std::optional<ClosedLoss> m_lastLoss;
    std::optional<std::int64_t> m_focusLostAtNs;
    int m_focusLosses = 0;
    std::int64_t m_focusLostNs = 0;
};
