#pragma once
// TForm1, the main window of the operative-counting test, and everything it does.
//
// One class, as the original's one unit; its methods are defined in the folder of their subsystem:
//   app/Form1.cpp          layout, FormCreate, FormShow, FormClose, WindowMenuCommand, MovePointerTo,
//                          key preview
//   app/KeyDispatch.cpp    FormKeyDown, BtnExitClick
//   app/Registration.cpp   BtnEnterClick, the subject-data step and completion, TAboutBox::OKButtonClick
//   drawing/TaskScreen.cpp DrawGauge, DrawAlgorithm, BuildTaskScreen
//   run/TestRun.cpp        bbTrialClick, bbFinishClick (example end), the worked example, the test start
//   run/AnswerEntry.cpp    CurrencyEdit1KeyUp, bbEnterClick, ceESum1Click, AllAnswersGiven, storing an
//                          answer and leaving a field
//   run/TestEnd.cpp        the test end: last charge, closing screen, scoring, lines R6 to R17
//   run/SessionsTable.cpp  the session's row in the sessions table, after R17
// Arithmetic and exact text (clock, run state, content, scoring, record lines) live in oc_core.

#include "app/core/Clock.h"
#include "app/core/RunState.h"
#include "platform/BitBtn.h"
#include "platform/SafeFiles.h"
#include "platform/VirtualKeys.h"
#include "run/core/RegionalSettings.h"
#include "run/core/ResultsRecord.h"
#include "run/core/Scoring.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QTextEdit;
class TAboutBox;

namespace platform {
class Desktop;
class FileSink;
class TImage;
class TCurrencyEdit;
} // namespace platform

// What the main form is given from outside: the system calls, the clock, the regional settings and
// where record lines go besides the record itself.
struct FormEnvironment
{
    platform::Desktop *desktop = nullptr;
    Clock *clock = nullptr;
    RegionalSettings regional;
    std::vector<RecordSink *> recordSinks;
    // The record file among them, when there is one: a failure of it is told to the psychologist.
    platform::FileSink *recordFile = nullptr;
    // For the sessions table's row: the record file's path, and the table (none when `sessionsTable`
    // is empty). The default table lives in `sessionsFolder`, opened as privately as the records.
    QString recordFilePath;
    QByteArray sessionsTable;
    std::optional<platform::PrivateFolder> sessionsFolder;
    // Why the default table has no place (no usable home), told at the test end.
    QString sessionsProblem;
};

// bbTrial: its Tag is the test phase.
class TPhaseButton final : public platform::TBitBtn
{
    Q_OBJECT
public:
    using platform::TBitBtn::TBitBtn;
    TestPhase Tag = TestPhase::Instruction;
};

class TForm1 final : public QWidget
{
    Q_OBJECT
public:
    // Builds the form as designed and runs FormCreate.
    explicit TForm1(FormEnvironment env, QWidget *parent = nullptr);
    ~TForm1() override;

    // Application.Run's show: maximized (full screen while the taskbar is hidden).
    void showAsMainWindow();

    // The stage.
    Stage Tag = Stage::BeforeRegistration;
    RunState Run;
    TAboutBox *AboutBox = nullptr;

    // Design-time controls.
    QWidget *paTask = nullptr;
    QWidget *paInstr = nullptr;
    QWidget *PaPassword = nullptr;
    QWidget *paAnswer = nullptr;
    QGroupBox *gbInstr = nullptr;
    QTextEdit *mInstruction = nullptr;
    platform::TBitBtn *bbFinish = nullptr;
    platform::TBitBtn *bbEnter = nullptr;
    TPhaseButton *bbTrial = nullptr;
    QGroupBox *gbVariant = nullptr;
    QComboBox *cbVariant = nullptr;
    QGroupBox *GroupBoxUser = nullptr;
    QLineEdit *EditUser = nullptr;
    QGroupBox *GroupBoxPasswrd = nullptr;
    QLineEdit *EditPassword = nullptr;
    platform::TBitBtn *BtnEnter = nullptr;
    platform::TBitBtn *BtnExit = nullptr;

    // Run-time controls made by BuildTaskScreen; indexed from 1, entry 0 unused.
    std::array<platform::TImage *, 10> GaugeImages {};
    QGroupBox *SampleGaugeBox = nullptr;
    std::array<QGroupBox *, 6> TaskBoxes {};
    std::array<platform::TImage *, 6> AlgorithmImages {};
    std::array<platform::TCurrencyEdit *, 6> AnswerFields {};

    // The results record; exists from FormCreate to FormClose.
    std::unique_ptr<ResultsRecord> ResultsMemo;

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormKeyDown(QObject *Sender, std::uint16_t &Key, platform::TShiftState Shift);
    void WindowMenuCommand(std::uint32_t command);
    void MovePointerTo(std::uint16_t x, std::uint16_t y);
    void BtnEnterClick();
    void BtnExitClick();
    void bbTrialClick();
    void bbFinishClick();
    void bbEnterClick();
    void CurrencyEdit1KeyUp(platform::TCurrencyEdit *Sender, std::uint16_t &Key, platform::TShiftState Shift);
    void ceESum1Click(platform::TCurrencyEdit *Sender);
    bool AllAnswersGiven() const;
    void DrawGauge(std::uint8_t n);
    void DrawAlgorithm(std::uint8_t t);
    void BuildTaskScreen();

    // After FormClose the record is gone: input still queued for the form must act on nothing.
    bool closed() const { return m_closed; }

    platform::Desktop &desktop() const { return *m_env.desktop; }
    Clock &clock() const { return *m_env.clock; }
    const RegionalSettings &regional() const { return m_env.regional; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLayout();
    void buildRegistrationPanel();
    // A focus request that is quietly refused while the control is not on view.
    static void focusIfShown(QWidget *w);

    // Registration steps.
    void startSubjectDataStep();
    void completeRegistration();
    // Test-run steps.
    void showWorkedExample();
    void finishFamiliarisation();
    void startTest();
    void endTest();
    // The session's row in the sessions table; a failure is told but costs the record nothing.
    void writeSessionRow(const Scores &scores, const QDateTime &testEndTime);
    // Answer entry: the current field's value stored as its task's answer; and leaving the field in
    // the test, which stores it and charges its stretch.
    void storeCurrentAnswer();
    void leaveCurrentField();
    // When the record file missed lines: the whole record written to another file and the
    // psychologist told where, once; `now` shows the box at once, else from the event loop.
    void tellRecordFailure(bool now);

    FormEnvironment m_env;
    bool m_closed = false;
    bool m_recordFailureHandled = false;
    QString m_recordFailureMessage; // the box's text while it waits to be shown
    // Kept for the sessions table only: R2's date and time, R5's seconds unrounded.
    QDateTime m_registrationTime;
    double m_studySeconds = 0.0;
    friend class TAboutBox;
};
