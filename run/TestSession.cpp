#include "run/TestSession.h"

#include "content/Content.h"
#include "run/RecordLines.h"
#include "timing/TimingTrace.h"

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
    : m_clock(clock), m_port(port), m_regional(std::move(regional)), m_contentSetOverride(testContentSet)
{
    if (m_contentSetOverride && *m_contentSetOverride >= ContentSetCount)
        m_contentSetOverride.reset();
}

void TestSession::openRecord(std::vector<RecordSink *> sinks)
{
    m_record = std::make_unique<ResultsRecord>(std::move(sinks));
}

void TestSession::closeRecord()
{
    m_record.reset();
}

void TestSession::add(SessionView &view, const QString &line)
{
    m_record->Add(line);
    view.linesAppended << line;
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
}

SessionView TestSession::completeRegistration(const QString &code, const QString &name,
                                              const QString &variant, int variantIndex)
{
    SessionView view;
    m_run.ContentSet = ExampleContentSet;
    m_testContentSet = m_contentSetOverride.value_or(contentSetOfVariant(variantIndex));
    m_code = code;
    m_name = name;
    m_variant = variant;
    m_registrationTime = m_clock.now();
    for (const QString &line : recordLinesR1toR4(code, name, m_registrationTime, variant, m_regional))
        add(view, line);
    return view;
}

void TestSession::beginInstructionStudy()
{
    m_stage = Stage::InstructionToTest;
    // The study time runs from the instruction on view, not from the Enter that asked for it.
    m_run.TaskTimerMark = m_clock.markScreen("instruction on view: instruction-study time begins");
}

SessionView TestSession::trial()
{
    // Under the blank registration panel the button must not act: it needs the task screen.
    if (m_stage != Stage::InstructionToTest)
        return {};
    if (m_phase == TestPhase::Instruction)
        return showExample();
    if (m_phase == TestPhase::FamiliarisationFinished)
        return startTest();
    return {};
}

SessionView TestSession::finish(const AnswersShown &shown)
{
    if (m_stage != Stage::InstructionToTest)
        return {};
    if (m_phase == TestPhase::Example)
        return finishFamiliarisation();
    if (m_phase == TestPhase::Test)
        return endTest(shown);
    return {};
}

SessionView TestSession::showExample()
{
    SessionView view;
    view.screen = SessionView::Screen::Example;
    view.finishEnabled = true;
    view.focusField = 1;
    m_phase = TestPhase::Example;
    m_run.CurrentField = 1;
    return view;
}

SessionView TestSession::finishFamiliarisation()
{
    m_phase = TestPhase::FamiliarisationFinished;
    SessionView view;
    view.screen = SessionView::Screen::FamiliarisationEnd;
    return view;
}

SessionView TestSession::startTest()
{
    SessionView view;
    for (int t = 1; t <= TaskCount; ++t) {
        m_run.TaskRecords[t].TimeSec = 0.0;
        m_run.TaskRecords[t].Answer = NoAnswer;
    }
    m_run.LastReading = m_clock.mark("test start: instruction-study time ends");
    m_studySeconds = static_cast<double>(m_run.LastReading - m_run.TaskTimerMark) / 1000.0;
    // R5 goes to disk (synced) between the two readings: its flush counts neither as study time nor
    // as task 1's time.
    add(view, recordLineR5(m_studySeconds, m_regional));
    m_run.TaskTimerMark = m_clock.mark("test start: task 1 begins");
    m_run.TestStartMark = m_run.TaskTimerMark;
    m_run.CurrentField = 1;
    m_phase = TestPhase::Test;
    m_run.ContentSet = m_testContentSet;
    // The test started while the window was away (a click into it that the window system had not yet
    // made it active for): that loss counts from here.
    if (!m_windowActive)
        beginFocusLoss("test-start");
    view.screen = SessionView::Screen::Test;
    view.finishEnabled = false;
    view.focusField = 1;
    return view;
}

SessionView TestSession::storeCurrentAnswer(const AnswersShown &shown)
{
    SessionView view;
    // A field left with nothing in it was not answered: it must not read as the answer 0.
    const AnswerShown &current = shown[m_run.CurrentField];
    m_run.TaskRecords[m_run.CurrentField].Answer
        = current.empty ? NoAnswer : static_cast<float>(current.value);
    view.finishEnabled = allAnswersGiven(shown);
    return view;
}

bool TestSession::inAnswerEntry() const
{
    return m_stage == Stage::InstructionToTest
        && (m_phase == TestPhase::Example || m_phase == TestPhase::Test);
}

SessionView TestSession::move(Move move, const AnswersShown &shown)
{
    // After the test end no key acts; before the example only field 1 is on view.
    if (!inAnswerEntry())
        return {};
    const bool inTest = m_phase == TestPhase::Test;
    SessionView view;
    if (inTest) {
        // A fast typist's last digit may come up only after the key that moves on went down: what the
        // field shows when it is left is its answer, whatever key comes up later.
        view = storeCurrentAnswer(shown);
        ChargeTaskTime(m_run, m_clock);
    }
    const std::uint8_t f = m_run.CurrentField;
    if (move == Move::Left)
        m_run.CurrentField = f <= 1 ? TaskCount : f - 1;
    else
        m_run.CurrentField = f >= TaskCount ? 1 : f + 1;
    view.focusField = m_run.CurrentField;
    return view;
}

SessionView TestSession::answerTyped(const AnswersShown &shown)
{
    if (!inAnswerEntry() || m_phase != TestPhase::Test)
        return {};
    return storeCurrentAnswer(shown);
}

SessionView TestSession::clickInto(std::uint8_t field, const AnswersShown &shown)
{
    const bool inTest = m_phase == TestPhase::Test;
    SessionView view;
    // The field being left keeps what it shows.
    if (inTest)
        view = storeCurrentAnswer(shown);
    m_run.CurrentField = field;
    if (inTest)
        m_run.TaskTimerMark = m_clock.mark("click into a field: stretch restarts uncharged");
    return view;
}

SessionView TestSession::endTest(const AnswersShown &shown)
{
    // The last digit may still be held down: the answer is what the field shows.
    SessionView view = storeCurrentAnswer(shown);
    // The last stretch and the test's duration come from one reading.
    m_run.LastReading = m_clock.mark("test end");
    TaskRecord &current = m_run.TaskRecords[m_run.CurrentField];
    current.TimeSec += static_cast<double>(m_run.LastReading - m_run.TaskTimerMark) / 1000.0;
    m_testSeconds = static_cast<double>(m_run.LastReading - m_run.TestStartMark) / 1000.0;
    if (m_focusLostAtNs)
        endFocusLoss("still-lost-at-test-end");
    m_port.playEndSound();
    m_port.movePointer(0, 0);
    m_stage = Stage::Finished;
    m_testEndTime = m_clock.now();
    add(view, recordLineR6(m_testEndTime.time(), m_regional));
    m_port.showClosingPanels();
    m_port.movePointer(0, 0);
    m_port.showClosingMessage();
    m_scores = ScoreTest(m_run.TaskRecords, TaskKeys[m_run.ContentSet], GaugesPerTask, m_testSeconds);
    for (const QString &line : recordLinesR7toR17(m_variant, m_scores, m_run.TaskRecords,
                                                  TaskKeys[m_run.ContentSet], GaugesPerTask, m_regional))
        add(view, line);
    view.screen = SessionView::Screen::Closing;
    return view;
}

void TestSession::windowActivation(bool active)
{
    if (active == m_windowActive)
        return;
    m_windowActive = active;
    const bool inTest = m_stage == Stage::InstructionToTest && m_phase == TestPhase::Test;
    if (!active && inTest)
        beginFocusLoss(nullptr);
    else if (active && m_focusLostAtNs)
        endFocusLoss("back");
}

// The readings of a loss are the monotonic clock's, not marks (see Clock::steadyNs): a mark here would
// become the previous reading that bounds the next key's stamp, and the task's stretch would move.
void TestSession::beginFocusLoss(const char *when)
{
    m_focusLostAtNs = m_clock.steadyNs();
    ++m_focusLosses;
    traceFocusChange("lost", m_run.CurrentField, *m_focusLostAtNs, m_clock.now().time(), std::nullopt, when);
}

void TestSession::endFocusLoss(const char *what)
{
    const std::int64_t now = m_clock.steadyNs();
    const std::int64_t awayMs = (now - *m_focusLostAtNs + 500'000) / 1'000'000;
    m_focusLostNs += now - *m_focusLostAtNs;
    m_focusLostAtNs.reset();
    traceFocusChange(what, m_run.CurrentField, now, m_clock.now().time(), awayMs);
}

SessionRow TestSession::sessionRow(const QString &recordFile) const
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
    return sessionRowOfRun(facts, m_scores, m_run.TaskRecords, TaskKeys[m_run.ContentSet], GaugesPerTask);
}
