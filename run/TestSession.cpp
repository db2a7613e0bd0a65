#include "run/TestSession.h"

#include "content/Content.h"
#include "run/RecordLines.h"
#include "timing/TimingTrace.h"

#include <QUuid>

bool allAnswersGiven(const AnswersShown &shown)
{
    for (int t = 1; t <= TaskCount; ++t) {
        if (shown[t].value == 0 || shown[t].empty)
            return false;
    }
    return true;
}

TestSession::TestSession(Clock &clock, RunPort &port, RegionalSettings regional,
                         std::optional<std::uint8_t> testContentSet)
    : m_clock(clock),
      m_port(port),
      m_sessionId(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_regional(std::move(regional)),
      m_contentSetOverride(testContentSet)
{
    if (m_contentSetOverride && *m_contentSetOverride >= ContentSetCount)
        m_contentSetOverride.reset();
}

void TestSession::open(std::vector<RecordSink *> sinks, QString recordFile, QString station)
{
    m_port.playSound(RunSound::Start);
    m_record = std::make_unique<ResultsRecord>(std::move(sinks));
    m_recordFile = std::move(recordFile);
    m_station = std::move(station);
}

void TestSession::close()
{
    if (keepsScreenAwake())
        m_port.keepScreenAwake(false);
    // A session ended before its test end is counted too: its row says where it ended.
    if (m_stage == Stage::SubjectData || m_stage == Stage::InstructionToTest)
        m_port.appendSessionRow(sessionRow(m_recordFile));
    m_port.tellRecordFailure(true);
    m_record.reset();
}

bool TestSession::revealRegistration()
{
    if (m_stage != Stage::BeforeRegistration && m_stage != Stage::SubjectData)
        return false;
    m_registrationShown = true;
    return true;
}

TestSession::RegistrationEnter TestSession::registrationEnter(bool entriesMade) const
{
    if (m_stage != Stage::BeforeRegistration && m_stage != Stage::SubjectData)
        return RegistrationEnter::None;
    if (m_run.RegistrationStep == 1)
        return entriesMade ? RegistrationEnter::Complete : RegistrationEnter::AskForName;
    // The subject-data step starts only with its boxes on view (the About box's OK reveals them).
    return m_registrationShown ? RegistrationEnter::StartSubjectData : RegistrationEnter::None;
}

void TestSession::startSubjectDataStep()
{
    m_run.RegistrationStep = 1;
    m_stage = Stage::SubjectData;
    m_port.keepScreenAwake(true);
    m_port.show(RunScreen::SubjectData, m_run.ContentSet);
}

void TestSession::completeRegistration(const QString &code, const QString &name, const QString &variant,
                                       int variantIndex, const TimingEvent *event)
{
    m_run.ContentSet = ExampleContentSet;
    m_testContentSet = m_contentSetOverride.value_or(contentSetOfVariant(variantIndex));
    m_code = code;
    m_name = name;
    m_variant = variant;
    m_registrationTime = m_clock.now();
    for (const QString &line : recordLinesR1toR4(code, name, m_registrationTime, variant, m_regional))
        m_record->Add(line);
    m_port.show(RunScreen::Instruction, m_run.ContentSet);
    m_port.parkPointer(1000, 120);
    m_stage = Stage::InstructionToTest;
    // The study time runs from the instruction on view, not from the Enter that asked for it.
    m_run.TaskTimerMark = m_clock.markScreen("instruction on view: instruction-study time begins", event);
}

void TestSession::trial(TimingEvent *event)
{
    // Under the blank registration panel the button must not act: it needs the task screen.
    if (m_stage != Stage::InstructionToTest)
        return;
    if (m_phase == TestPhase::Instruction)
        showExample();
    else if (m_phase == TestPhase::FamiliarisationFinished)
        startTest(event);
}

void TestSession::finish(const AnswersShown &shown, TimingEvent *event)
{
    if (m_stage != Stage::InstructionToTest)
        return;
    if (m_phase == TestPhase::Example)
        endExample();
    else if (m_phase == TestPhase::Test)
        endTest(shown, event);
}

void TestSession::showExample()
{
    m_phase = TestPhase::Example;
    m_run.CurrentField = 1;
    m_port.show(RunScreen::Example, m_run.ContentSet);
    m_port.enableFinish(true);
    m_port.parkPointer(0, 0);
    m_port.focusField(1);
}

void TestSession::endExample()
{
    m_phase = TestPhase::FamiliarisationFinished;
    m_port.show(RunScreen::FamiliarisationEnd, m_run.ContentSet);
    m_port.parkPointer(0, 0);
}

void TestSession::startTest(TimingEvent *event)
{
    for (int t = 1; t <= TaskCount; ++t) {
        m_run.TaskRecords[t].TimeSec = 0.0;
        m_run.TaskRecords[t].Answer = NoAnswer;
    }
    m_run.LastReading = m_clock.mark("test start: instruction-study time ends", event);
    m_studySeconds = static_cast<double>(m_run.LastReading - m_run.TaskTimerMark) / 1000.0;
    // R5 goes to disk (synced) between the two readings: its flush counts neither as study time nor
    // as task 1's time.
    m_record->Add(recordLineR5(m_studySeconds, m_regional));
    m_run.TaskTimerMark = m_clock.mark("test start: task 1 begins", event);
    m_run.TestStartMark = m_run.TaskTimerMark;
    m_run.CurrentField = 1;
    m_phase = TestPhase::Test;
    m_run.ContentSet = m_testContentSet;
    // The test started while the subject was away (a click into the window that the window system had
    // not yet made it active for): that loss counts from here.
    if (!m_inFront)
        beginFocusLoss("test-start");
    m_port.show(RunScreen::Test, m_run.ContentSet);
    m_port.parkPointer(0, 0);
    m_port.enableFinish(false);
    m_port.focusField(1);
}

bool TestSession::storeCurrentAnswer(const AnswersShown &shown)
{
    // A field left with nothing in it was not answered: it must not read as the answer 0.
    const AnswerShown &current = shown[m_run.CurrentField];
    m_run.TaskRecords[m_run.CurrentField].Answer
        = current.empty ? NoAnswer : static_cast<float>(current.value);
    return allAnswersGiven(shown);
}

bool TestSession::inAnswerEntry() const
{
    return m_stage == Stage::InstructionToTest
        && (m_phase == TestPhase::Example || m_phase == TestPhase::Test);
}

bool TestSession::move(Move move, const AnswersShown &shown, TimingEvent *event)
{
    // After the test end no key acts; before the example only field 1 is on view.
    if (!inAnswerEntry())
        return false;
    const bool inTest = m_phase == TestPhase::Test;
    if (inTest) {
        // A fast typist's last digit may come up only after the key that moves on went down: what the
        // field shows when it is left is its answer, whatever key comes up later.
        const bool allGiven = storeCurrentAnswer(shown);
        ChargeTaskTime(m_run, m_clock, event);
        m_port.enableFinish(allGiven);
    }
    const std::uint8_t f = m_run.CurrentField;
    if (move == Move::Left)
        m_run.CurrentField = f <= 1 ? TaskCount : f - 1;
    else
        m_run.CurrentField = f >= TaskCount ? 1 : f + 1;
    m_port.focusField(m_run.CurrentField);
    return true;
}

void TestSession::answerTyped(const AnswersShown &shown)
{
    if (inAnswerEntry() && m_phase == TestPhase::Test)
        m_port.enableFinish(storeCurrentAnswer(shown));
}

void TestSession::clickInto(std::uint8_t field, const AnswersShown &shown, TimingEvent *event)
{
    const bool inTest = m_phase == TestPhase::Test;
    // The field being left keeps what it shows.
    const bool allGiven = inTest && storeCurrentAnswer(shown);
    m_run.CurrentField = field;
    if (inTest) {
        m_run.TaskTimerMark = m_clock.mark("click into a field: stretch restarts uncharged", event);
        m_port.enableFinish(allGiven);
    }
}

void TestSession::endTest(const AnswersShown &shown, TimingEvent *event)
{
    // The last digit may still be held down: the answer is what the field shows.
    storeCurrentAnswer(shown);
    // The last stretch and the test's duration come from one reading.
    m_run.LastReading = m_clock.mark("test end", event);
    TaskRecord &current = m_run.TaskRecords[m_run.CurrentField];
    current.TimeSec += static_cast<double>(m_run.LastReading - m_run.TaskTimerMark) / 1000.0;
    m_testSeconds = static_cast<double>(m_run.LastReading - m_run.TestStartMark) / 1000.0;
    if (m_focusLostAtNs)
        endFocusLoss("still-lost-at-test-end");
    m_port.playSound(RunSound::Finish);
    m_port.parkPointer(0, 0);
    m_stage = Stage::Finished;
    m_testEndTime = m_clock.now();
    m_record->Add(recordLineR6(m_testEndTime.time(), m_regional));
    m_port.show(RunScreen::ClosingPanels, m_run.ContentSet);
    m_port.parkPointer(0, 0);
    m_port.show(RunScreen::ClosingMessage, m_run.ContentSet);
    m_scores = ScoreTest(m_run.TaskRecords, TaskKeys[m_run.ContentSet], GaugesPerTask, m_testSeconds);
    for (const QString &line : recordLinesR7toR17(m_variant, m_scores, m_run.TaskRecords,
                                                  TaskKeys[m_run.ContentSet], GaugesPerTask, m_regional))
        m_record->Add(line);
    m_port.keepScreenAwake(false);
    m_port.appendSessionRow(sessionRow(m_recordFile));
    m_port.tellRecordFailure(false);
}

void TestSession::windowActivation(bool active)
{
    m_windowActive = active;
    inFrontChanged();
}

void TestSession::desktopOverview(bool open)
{
    m_overviewOpen = open;
    inFrontChanged();
}

void TestSession::desktopSessionActive(bool active)
{
    m_desktopSessionActive = active;
    inFrontChanged();
}

void TestSession::screenLocked(bool locked)
{
    m_screenLocked = locked;
    inFrontChanged();
}

void TestSession::criticalNotification()
{
    const bool inTest = m_stage == Stage::InstructionToTest && m_phase == TestPhase::Test;
    if (!inTest || m_focusLostAtNs)
        return;
    // One reading for both lines: no length at all; and no loss that a lock or a console resumes.
    const std::int64_t now = m_clock.steadyNs();
    const QTime time = m_clock.now().time();
    ++m_focusLosses;
    traceFocusChange("lost", m_run.CurrentField, now, time, std::nullopt, "notification");
    traceFocusChange("notification-shown", m_run.CurrentField, now, time, 0);
}

void TestSession::inFrontChanged()
{
    const bool desktopAway = !m_desktopSessionActive || m_screenLocked;
    const bool desktopWentAway = desktopAway && !m_desktopAway;
    m_desktopAway = desktopAway;
    const bool inFront = m_windowActive && !m_overviewOpen && !desktopAway;
    const bool inTest = m_stage == Stage::InstructionToTest && m_phase == TestPhase::Test;
    if (inTest && desktopWentAway)
        resumeAfterShortReturn(m_focusLostAtNs.value_or(m_clock.steadyNs()));
    if (inFront != m_inFront) {
        m_inFront = inFront;
        if (!inFront && inTest && !m_focusLostAtNs)
            beginFocusLoss(nullptr);
        else if (inFront && m_focusLostAtNs)
            endFocusLoss("back");
    }
    if (m_focusLostAtNs && desktopAway)
        m_lossWithDesktop = true;
}

// A desktop's lock or switch of console moves the window's focus around it (GNOME on Xorg gives it
// back for a moment before the lock, and can take it again right after the unlock): a return shorter
// than this, next to such a cause, is no return, and the two are one loss.
constexpr std::int64_t ShortReturnNs = 1'000'000'000;

void TestSession::resumeAfterShortReturn(std::int64_t awayAgainNs)
{
    if (!m_lastLoss || awayAgainNs - m_lastLoss->endNs >= ShortReturnNs)
        return;
    if (m_focusLostAtNs)
        --m_focusLosses;
    m_focusLostNs -= m_lastLoss->endNs - m_lastLoss->startNs;
    m_focusLostAtNs = m_lastLoss->startNs;
    m_lossWithDesktop = m_lossWithDesktop || m_lastLoss->withDesktop;
    m_lastLoss.reset();
    traceFocusChange("resumed", m_run.CurrentField, m_clock.steadyNs(), m_clock.now().time(), std::nullopt);
}

// The readings of a loss are the monotonic clock's, not marks (see Clock::steadyNs): a mark here would
// become the previous reading that bounds the next key's stamp, and the task's stretch would move.
void TestSession::beginFocusLoss(const char *when)
{
    const std::int64_t now = m_clock.steadyNs();
    if (m_lastLoss && m_lastLoss->withDesktop && !when) {
        resumeAfterShortReturn(now);
        if (m_focusLostAtNs)
            return;
    }
    m_focusLostAtNs = now;
    ++m_focusLosses;
    traceFocusChange("lost", m_run.CurrentField, now, m_clock.now().time(), std::nullopt, when);
}

void TestSession::endFocusLoss(const char *what)
{
    const std::int64_t now = m_clock.steadyNs();
    const std::int64_t awayMs = (now - *m_focusLostAtNs + 500'000) / 1'000'000;
    m_focusLostNs += now - *m_focusLostAtNs;
    m_lastLoss = ClosedLoss { *m_focusLostAtNs, now, m_lossWithDesktop };
    m_lossWithDesktop = false;
    m_focusLostAtNs.reset();
    traceFocusChange(what, m_run.CurrentField, now, m_clock.now().time(), awayMs);
}

const char *TestSession::endedAt() const
{
    switch (m_stage) {
    case Stage::BeforeRegistration:
        return nullptr;
    case Stage::SubjectData:
        return EndedAt::Registration;
    case Stage::InstructionToTest:
        break;
    case Stage::Finished:
        return EndedAt::Closing;
    }
    switch (m_phase) {
    case TestPhase::Instruction:
        return EndedAt::Instruction;
    case TestPhase::Example:
    case TestPhase::FamiliarisationFinished:
        return EndedAt::Example;
    case TestPhase::Test:
        break;
    }
    return EndedAt::Test;
}

SessionRow TestSession::sessionRow(const QString &recordFile) const
{
    const SessionFacts facts = sessionFacts(recordFile);
    if (m_stage == Stage::Finished)
        return sessionRowOfRun(facts, m_scores, m_run.TaskRecords, TaskKeys[m_run.ContentSet], GaugesPerTask);

    SessionRow row;
    row.complete = QStringLiteral("0");
    row.programVersion = facts.programVersion;
    row.station = facts.station;
    row.sessionId = facts.sessionId;
    if (const char *stage = endedAt())
        row.endedAt = QString::fromLatin1(stage);
    // Before registration completes no line is written: there is no record to name.
    if (!m_registrationTime.isValid())
        return row;
    row.recordFile = recordFile;
    row.contentSet = QString::number(m_testContentSet);
    row.code = m_code;
    row.name = m_name;
    row.variant = m_variant;
    row.registrationTime = machineDateTime(m_registrationTime);
    if (m_phase != TestPhase::Test)
        return row;
    row.studyTimeSec = machineMilliseconds(m_studySeconds);
    row.focusLosses = QString::number(m_focusLosses);
    // A loss the close came in (a logout takes the window first) lasted up to the close.
    std::int64_t lostNs = m_focusLostNs;
    if (m_focusLostAtNs)
        lostNs += m_clock.steadyNs() - *m_focusLostAtNs;
    const std::int64_t lostMs = (lostNs + 500'000) / 1'000'000;
    row.focusLostSec = machineMilliseconds(static_cast<double>(lostMs) / 1000.0);
    return row;
}

SessionFacts TestSession::sessionFacts(const QString &recordFile) const
{
    SessionFacts facts;
    facts.recordFile = recordFile;
    facts.programVersion = QStringLiteral(ZORD_OC_VERSION);
    facts.contentSet = m_run.ContentSet;
    facts.code = m_code;
    facts.name = m_name;
    facts.variant = m_variant;
    facts.registrationTime = m_registrationTime;
    facts.studySeconds = m_studySeconds;
    facts.testEndTime = m_testEndTime;
    facts.focusLosses = m_focusLosses;
    facts.focusLostMs = focusLostMs();
    facts.station = m_station;
    facts.sessionId = m_sessionId;
    return facts;
}
