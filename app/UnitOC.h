#pragma once
// TForm1, the main window of the operative-counting test, and everything it does.
//
// One class, as the original's one unit; its methods are defined in app/, one file per subsystem:
//   app/Form1.cpp               layout, FormCreate, FormShow, FormClose, WindowMenuCommand, MovePointerTo,
//                               key preview, the window's activation
//   app/FormKeys.cpp            FormKeyDown, BtnExitClick (the key decisions themselves: the session)
//   app/Registration.cpp        BtnEnterClick, the subject-data step and completion, the About box's OK,
//                               the task screen under the instruction
//   app/TaskScreen.cpp          DrawGauge, DrawAlgorithm, BuildTaskScreen
//   app/TestRun.cpp             bbTrialClick, bbFinishClick, the screens from the example to the closing one
//   app/AnswerEntry.cpp         CurrencyEdit1KeyUp, bbEnterClick, ceESum1Click, what the fields show
//   app/RunPortCalls.cpp        the session's RunPort calls carried out: screens, focus, pointer, keep-awake,
//                               sounds
//   app/SessionsTableNotices.cpp the session's row in the sessions table, and what the append tells
//   app/RecordFailure.cpp       the record written elsewhere when the record file missed lines
//   app/Protocol.cpp            the session's PDF protocol beside the record, after the closing screen
//   app/ShareDelivery.cpp       the record's copy and the row queued for the lab's share, and delivered
// The run's decisions (stage, phase, current field, readings, record lines, and everything a step does
// to the screen and the desktop) are TestSession's, in oc_core (run/TestSession): each handler
// translates its event into a session step, and the form carries out what the step asks through its
// RunPort. Arithmetic and exact text (clock, content, scoring, record lines) live there too; the
// pictures are painted by drawing/ on widgets/' canvas.

#include "desktop/core/VirtualKeys.h"
#include "run/NameLetters.h"
#include "run/RegionalSettings.h"
#include "run/ResultsRecord.h"
#include "run/RunPort.h"
#include "run/RunState.h"
#include "run/Scoring.h"
#include "run/ScreenTexts.h"
#include "run/SubjectHistory.h"
#include "run/TestSession.h"
#include "timing/Clock.h"
#include "timing/TimingTrace.h"
#include "widgets/BitBtn.h"

#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTextEdit;
class QThread;
class QTimer;
class TAboutBox;

namespace platform {
class DeliveryRun;
class Desktop;
class FileSink;
struct LabShare;
class SessionsTableAppend;
class SubjectHistoryReader;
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
    // For the sessions table's row: the record file's path; and the table, none: no row is written.
    QString recordFilePath;
    const platform::SessionsTableAppend *sessionsTable = nullptr;
    // The computer's name in the table's station column.
    QString station;
    // The tables' sessions for the registration's history line, read from FormCreate on; none: no line.
    platform::SubjectHistoryReader *subjectHistory = nullptr;
    // The lab's share the record's copy and the row go to after the local ones; none: no share.
    const platform::LabShare *share = nullptr;
    // The test's content set whatever the variant (--content-set); none: the variant's.
    std::optional<std::uint8_t> contentSet;
    // The letters the subject's name is entered in (--latin-name: Latin).
    NameLetters nameLetters = NameLetters::Russian;
};

// The form is the run's port: it carries out what the session's steps do to the screen and the desktop.
class TForm1 final : public QWidget, private RunPort
{
    Q_OBJECT
public:
    // Builds the form as designed and runs FormCreate.
    explicit TForm1(FormEnvironment env, QWidget *parent = nullptr);
    ~TForm1() override;

    // Application.Run's show: maximized (full screen while the taskbar is hidden).
    void showAsMainWindow();

    // The About box whose OK leads into registration.
    void setAboutBox(TAboutBox *box);

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormClose();
    // `autoRepeat`: the press is a held key's repeat.
    void FormKeyDown(QObject *Sender, std::uint16_t &Key, platform::TShiftState Shift,
                     bool autoRepeat = false);
    void WindowMenuCommand(std::uint32_t command);
    void MovePointerTo(std::uint16_t x, std::uint16_t y);
    void BtnEnterClick();
    void BtnExitClick();
    void bbTrialClick();
    void bbFinishClick();
    void bbEnterClick();
    // Up, Down, PgUp, PgDn, Home or End on the instruction: its memo scrolls as the wheel scrolls it.
    void scrollInstruction(std::uint16_t virtualKey);
    void CurrencyEdit1KeyUp(platform::TCurrencyEdit *Sender, std::uint16_t &Key, platform::TShiftState Shift);
    void ceESum1Click(platform::TCurrencyEdit *Sender);
    void DrawGauge(std::uint8_t n);
    void DrawAlgorithm(std::uint8_t t);
    void BuildTaskScreen();

    // After FormClose the record is gone: input still queued for the form must act on nothing.
    bool closed() const { return m_closed; }

    platform::Desktop &desktop() const { return *m_env.desktop; }
    Clock &clock() const { return *m_env.clock; }
    const RegionalSettings &regional() const { return m_env.regional; }
    // The run: stage, phase, run state and the results record (from FormCreate to FormClose).
    const TestSession &session() const { return m_session; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The window becoming active or not, for the session, which notes each loss of focus in the test.
    void changeEvent(QEvent *event) override;

private:
    // Design-time controls.
    QWidget *paTask = nullptr;
    QWidget *paInstr = nullptr;
    QWidget *PaPassword = nullptr;
    QWidget *paAnswer = nullptr;
    QGroupBox *gbInstr = nullptr;
    QTextEdit *mInstruction = nullptr;
    platform::TBitBtn *bbFinish = nullptr;
    platform::TBitBtn *bbEnter = nullptr;
    platform::TBitBtn *bbTrial = nullptr;
    QGroupBox *gbVariant = nullptr;
    QComboBox *cbVariant = nullptr;
    // The subject's code.
    QGroupBox *GroupBoxUser = nullptr;
    QLineEdit *EditUser = nullptr;
    // The system's names for the box of the subject's surname and initials: no password is asked for.
    QGroupBox *GroupBoxPasswrd = nullptr;
    QLineEdit *EditPassword = nullptr;
    platform::TBitBtn *BtnEnter = nullptr;
    platform::TBitBtn *BtnExit = nullptr;
    // The keyboard layout the name will be typed in, shown while the subject's data are entered.
    QLabel *lbLayout = nullptr;
    QTimer *m_layoutWatch = nullptr;
    // What the sessions tables know of the code typed, while the subject's data are entered.
    QLabel *lbHistory = nullptr;

    // Run-time controls made by BuildTaskScreen; indexed from 1, entry 0 unused.
    std::array<platform::TImage *, 10> GaugeImages {};
    QGroupBox *SampleGaugeBox = nullptr;
    std::array<QGroupBox *, 6> TaskBoxes {};
    std::array<platform::TImage *, 6> AlgorithmImages {};
    std::array<platform::TCurrencyEdit *, 6> AnswerFields {};

    void buildLayout();
    void buildRegistrationPanel();
    // A focus request that is quietly refused while the control is not on view.
    static void focusIfShown(QWidget *w);

    // Registration steps.
    void startSubjectDataStep();
    void showSubjectDataStep();
    // The layout line as the desktop's group is now; what it shows.
    KeyboardLayoutLine showKeyboardLayout();
    // A key pressed in the name box: the Russian layout's character for its position where the line
    // says so; false where the box takes the key as it comes.
    bool typeNameKey(const QKeyEvent &event);
    // The history line for the code, name and variant shown, once the tables are read.
    void showHistoryLine();
    void completeRegistration();
    // The screens of the run's steps, drawn from m_shownContentSet.
    void showTaskScreen();
    void showWorkedExample();
    void showFamiliarisationEnd();
    void showTest();
    void showClosingPanels();
    void showClosingMessage();
    // RunPort: what the session's steps do outside the core, carried out.
    void show(RunScreen screen, std::uint8_t contentSet) override;
    void focusField(std::uint8_t field) override;
    void enableFinish(bool enabled) override;
    void parkPointer(std::uint16_t x, std::uint16_t y) override;
    void keepScreenAwake(bool on) override;
    void playSound(RunSound sound) override;
    // The local table first, then the share's queue.
    void appendSessionRow(const SessionRow &row) override;
    // A failure of the table is told but costs the record nothing.
    void appendLocalRow(const SessionRow &row);
    // The whole record written to another file and the psychologist told where, once; the box shows
    // at once, or from the event loop.
    void tellRecordFailure(bool atOnce) override;
    // What the answer fields show, for the session's steps.
    AnswersShown answersShown() const;
    // The session's PDF protocol beside the record: drawn once the closing screen is on view, written by
    // a thread of its own, waited for at the close (bounded); a failure is told as the record's are.
    void writeProtocol();
    void protocolWritten();
    void finishProtocol();
    // The lab's share: the record's copy and the row queued at once (the local disk), then delivered by a
    // process of its own once the closing screen is on view (or at the start, for what waits); what still
    // waits is told in a box. The close waits for a delivery a bounded time, then leaves it running.
    enum class DeliveryFor { Start, TestEnd, Close };
    void queueForShare(const SessionRow &row);
    void deliverToShare(DeliveryFor why);
    void watchShareDelivery();
    void tellShareWaiting(const QString &why);
    void finishShareDelivery();
    // The About box's OK: the registration boxes revealed and the subject-data step begun.
    void AboutBoxOKPressed();

    FormEnvironment m_env;
    TestSession m_session;
    std::optional<SubjectHistory> m_history;
    TAboutBox *m_aboutBox = nullptr;
    bool m_closed = false;
    // The input event being handled (in eventFilter), which the session's steps take their time from.
    TimingEvent *m_inputEvent = nullptr;
    // The content set the task screen's gauges and diagrams are drawn from.
    std::uint8_t m_shownContentSet = 0;
    bool m_recordFailureHandled = false;
    QString m_recordFailureMessage; // the box's text while it waits to be shown
    bool m_protocolDue = false;
    QThread *m_protocolWriter = nullptr;
    // The writer's failure, read once it has finished; shared, as a writer the close gives up on
    // outlives the form.
    std::shared_ptr<QString> m_protocolError;
    std::unique_ptr<platform::DeliveryRun> m_delivery;
    QTimer *m_deliveryWatch = nullptr;
    DeliveryFor m_deliveryFor = DeliveryFor::Start;
    std::chrono::steady_clock::time_point m_deliveryBegan;
    bool m_slowShareTold = false;
    bool m_shareDue = false; // queued since the last delivery began
    QString m_queueFailure; // what could not even be queued, and why
};
