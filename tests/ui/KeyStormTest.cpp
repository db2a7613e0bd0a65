// Thousands of random key presses and releases, clicks and window-menu commands through the real event
// path, with fixed seeds, in every stage and test phase. Whatever the subject or a cat on the keyboard
// does, the program must not crash, must show no error box, and its run state and record must stay
// sound.

#include "FormFixture.h"

#include "widgets/CurrencyEdit.h"
#include "widgets/Image.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <map>
#include <random>
#include <set>

namespace {

int stageOrder(Stage s)
{
    switch (s) {
    case Stage::BeforeRegistration:
        return 0;
    case Stage::SubjectData:
        return 1;
    case Stage::InstructionToTest:
        return 2;
    case Stage::Finished:
        return 4;
    }
    return -1;
}

// Keys a storm draws from. Esc is left to the storms that may end the program.
const Qt::Key StormKeys[] = {
    Qt::Key_Return, Qt::Key_Enter, Qt::Key_F1,        Qt::Key_F2,     Qt::Key_F4,     Qt::Key_F10,
    Qt::Key_Left,   Qt::Key_Right, Qt::Key_Up,        Qt::Key_Down,   Qt::Key_Tab,    Qt::Key_Backtab,
    Qt::Key_Home,   Qt::Key_End,   Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Space,  Qt::Key_Insert,
    Qt::Key_0,      Qt::Key_1,     Qt::Key_5,         Qt::Key_9,      Qt::Key_Minus,  Qt::Key_Comma,
    Qt::Key_Period, Qt::Key_E,     Qt::Key_A,         Qt::Key_Z,      Qt::Key_PageUp, Qt::Key_Menu,
};

QString keyText(Qt::Key k, Qt::KeyboardModifiers mods)
{
    if (mods & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    switch (k) {
    case Qt::Key_Space:
        return QStringLiteral(" ");
    case Qt::Key_Minus:
        return QStringLiteral("-");
    case Qt::Key_Comma:
        return QStringLiteral(",");
    case Qt::Key_Period:
        return QStringLiteral(".");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    default:
        break;
    }
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return QString(QChar('0' + (k - Qt::Key_0)));
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        const QChar c('a' + (k - Qt::Key_A));
        return QString(mods & Qt::ShiftModifier ? c.toUpper() : c);
    }
    return {};
}

} // namespace

class KeyStorm : public FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // An error box would stop the storm in its own event loop: note it and close it.
        m_boxWatch.setInterval(0);
        QObject::connect(&m_boxWatch, &QTimer::timeout, [this] { closeErrorBoxes(); });
        m_boxWatch.start();
    }

    // A fresh program: a new form and About box, an empty record, the storm's memory cleared.
    void restart()
    {
        about.reset();
        form.reset();
        sink.lines.clear();
        desktop.calls.clear();
        m_record.clear();
        m_highestStage = 0;
        m_exampleReached = false;
        m_held.clear();
        FormFixture::SetUp();
    }

    void closeErrorBoxes()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                m_errorBoxes << box->text();
                box->done(0);
            }
    }

    // Everything that must hold after any event.
    void checkInvariants(const char *where)
    {
        closeErrorBoxes();
        ASSERT_TRUE(m_errorBoxes.isEmpty())
            << where << ": error box " << m_errorBoxes.join(' ').toStdString();
        const int stage = stageOrder(form->session().stage());
        ASSERT_GE(stage, 0) << where;
        ASSERT_GE(stage, m_highestStage) << where << ": the stage went back";
        m_highestStage = stage;
        m_stagesSeen.insert(stage);
        if (form->session().stage() == Stage::InstructionToTest)
            m_phasesSeen.insert(static_cast<int>(form->session().phase()));
        if (form->session().stage() == Stage::Finished
            || (form->session().stage() == Stage::InstructionToTest
                && form->session().phase() != TestPhase::Instruction))
            m_exampleReached = true;
        if (m_exampleReached) {
            ASSERT_GE(form->session().run().CurrentField, 1) << where;
            ASSERT_LE(form->session().run().CurrentField, 5) << where;
        }
        const QStringList &lines = sink.lines;
        ASSERT_LE(lines.size(), 17) << where;
        // Lines come in their groups: R1-R4, then R5, then R6-R17.
        ASSERT_TRUE(lines.size() == 0 || lines.size() == 4 || lines.size() == 5 || lines.size() == 17)
            << where << ": " << lines.size() << " lines";
        int r5 = 0, r6 = 0;
        for (const QString &line : lines) {
            for (char16_t c : { 0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029 })
                ASSERT_FALSE(line.contains(QChar(c))) << where << ": a line break in " << line.toStdString();
            r5 += line.startsWith(QStringLiteral("Время изучения инструкции"));
            r6 += line.startsWith(QStringLiteral("Время окончания теста"));
        }
        ASSERT_LE(r5, 1) << where;
        ASSERT_LE(r6, 1) << where;
        if (lines.size() == 17) {
            ASSERT_EQ(form->session().stage(), Stage::Finished) << where;
            // The charged stretches never add up to more than the test lasted.
            double sum = 0;
            for (int t = 1; t <= 5; ++t) {
                ASSERT_GE(form->session().run().TaskRecords[t].TimeSec, 0.0) << where;
                sum += form->session().run().TaskRecords[t].TimeSec;
            }
            const double T
                = static_cast<double>(form->session().run().LastReading - form->session().run().TestStartMark)
                / 1000.0;
            ASSERT_LE(sum, T + 1e-9) << where;
        }
        // The record, once written, never changes.
        for (int i = 0; i < m_record.size(); ++i)
            ASSERT_EQ(lines[i], m_record[i]) << where << ": line " << i + 1 << " changed";
        m_record = lines;
    }

    // Popups (window menu, the variant list) are closed at once: a storm choosing "Close" in the
    // menu would end the run, which the storms that may end it test on their own.
    void closePopups()
    {
        for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i) {
            QApplication::activePopupWidget()->close();
            QApplication::processEvents();
        }
    }

    // Where a key sent to the main window goes, whichever window is active.
    QWidget *focused() const { return form->focusWidget(); }

    // One random action: a key press or release (keys may be held and released out of order), a
    // click on a visible control, a window-menu command, the About box's keys or the clock moving on.
    //
    // With `hold`, the storm leaves out what would move the run on (F1, Enter, the buttons that lead
    // on), so that it stays in its stage and phase.
    void randomAction(std::mt19937 &rng, bool hold, bool mayExit)
    {
        std::uniform_int_distribution<int> kind(0, 99);
        const int k = kind(rng);
        if (k < 70) {
            Qt::Key key
                = StormKeys[std::uniform_int_distribution<std::size_t>(0, std::size(StormKeys) - 1)(rng)];
            if (mayExit && std::uniform_int_distribution<int>(0, 29)(rng) == 0)
                key = Qt::Key_Escape;
            if (hold && (key == Qt::Key_F1 || key == Qt::Key_Return || key == Qt::Key_Enter))
                return;
            Qt::KeyboardModifiers mods;
            const int m = std::uniform_int_distribution<int>(0, 9)(rng);
            if (m == 0)
                mods = Qt::ShiftModifier;
            else if (m == 1)
                mods = Qt::ControlModifier;
            else if (m == 2)
                mods = Qt::AltModifier;
            // Alt+Space opens the window menu, Alt+F4 would ask the window system to close.
            if ((mods & Qt::AltModifier) && (key == Qt::Key_Space || key == Qt::Key_F4) && !mayExit)
                mods = Qt::NoModifier;
            // A push button with the focus takes Enter and Space as its click.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                && ((!mayExit && focused() == control<platform::TBitBtn>(form, QStringLiteral("BtnExit")))
                    || (hold && qobject_cast<QPushButton *>(focused()))))
                return;
            const QString text = keyText(key, mods);
            const bool press = !m_held.count(key) || std::uniform_int_distribution<int>(0, 3)(rng) == 0;
            if (press) {
                QTest::sendKeyEvent(QTest::Press, window(), key, text, mods);
                m_held.insert(key);
            } else {
                QTest::sendKeyEvent(QTest::Release, window(), key, text, mods);
                m_held.erase(key);
            }
            ++m_keyEvents;
        } else if (k < 90) {
            // By object name; the task screen's controls are not there before registration ends.
            QStringList targets;
            for (int t = 1; t <= 5; ++t)
                targets << QStringLiteral("AnswerField%1").arg(t);
            for (int t = 1; t <= 5; ++t)
                targets << QStringLiteral("TaskBox%1").arg(t);
            for (int g = 1; g <= 9; ++g)
                targets << QStringLiteral("GaugeImage%1").arg(g);
            targets << QStringLiteral("bbEnter") << QStringLiteral("EditUser")
                    << QStringLiteral("EditPassword") << QStringLiteral("cbVariant")
                    << QStringLiteral("mInstruction") << QStringLiteral("SampleGaugeBox");
            if (!hold)
                targets << QStringLiteral("bbFinish") << QStringLiteral("bbTrial")
                        << QStringLiteral("BtnEnter");
            if (mayExit)
                targets << QStringLiteral("BtnExit");
            QWidget *w = form->findChild<QWidget *>(targets[qsizetype(
                std::uniform_int_distribution<std::size_t>(0, std::size_t(targets.size()) - 1)(rng))]);
            if (!w || !w->isVisible())
                return;
            const QPoint at(std::uniform_int_distribution<int>(0, std::max(0, w->width() - 1))(rng),
                            std::uniform_int_distribution<int>(0, std::max(0, w->height() - 1))(rng));
            const Qt::MouseButton button
                = std::uniform_int_distribution<int>(0, 5)(rng) == 0 ? Qt::RightButton : Qt::LeftButton;
            if (button == Qt::RightButton && !mayExit)
                return; // a right-click may open the window menu
            QTest::mouseClick(w, button, {}, at);
            ++m_clicks;
        } else if (k < 93) {
            std::vector<std::uint32_t> commands
                = { 1025, platform::SC_RESTORE, platform::SC_MAXIMIZE, 0xF010, 0xF000, 0 };
            if (mayExit) {
                commands.push_back(platform::SC_MINIMIZE);
                commands.push_back(platform::SC_CLOSE);
            }
            form->WindowMenuCommand(
                commands[std::uniform_int_distribution<std::size_t>(0, commands.size() - 1)(rng)]);
            ++m_menuCommands;
        } else if (k < 97) {
            if (!about->isVisible())
                return;
            // Its OK leads into registration, and completes it when the data are there.
            const Qt::Key keys[] = { Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Space };
            QTest::keyClick(about->windowHandle(),
                            keys[std::uniform_int_distribution<int>(0, hold ? 1 : 3)(rng)]);
        } else {
            clock.advanceMs(std::uniform_int_distribution<int>(0, 2500)(rng));
        }
        closePopups();
    }

    // A storm of `n` actions; stops early if the form has closed, or with `untilStageChanges` once the
    // stage has moved on.
    void storm(std::mt19937 &rng, int n, const char *where, bool hold, bool mayExit = false,
               bool untilStageChanges = false)
    {
        const Stage stage = form->session().stage();
        for (int i = 0;
             i < n && form->isVisible() && !(untilStageChanges && form->session().stage() != stage); ++i) {
            ++m_actionsIn[{ stageOrder(form->session().stage()), static_cast<int>(form->session().phase()) }];
            randomAction(rng, hold, mayExit);
            checkInvariants(where);
            if (HasFatalFailure())
                return;
        }
        // Let go of everything still held, as the fingers finally would.
        for (Qt::Key key : std::set<Qt::Key>(m_held))
            if (form->isVisible())
                QTest::keyRelease(window(), key);
        m_held.clear();
        closePopups();
        checkInvariants(where);
    }

    QTimer m_boxWatch;
    QStringList m_errorBoxes;
    QStringList m_record;
    int m_highestStage = 0;
    bool m_exampleReached = false;
    std::set<int> m_stagesSeen;
    std::set<int> m_phasesSeen;
    // Actions taken in each (stage, phase).
    std::map<std::pair<int, int>, int> m_actionsIn;
    std::set<Qt::Key> m_held;
    int m_keyEvents = 0;
    int m_clicks = 0;
    int m_menuCommands = 0;
};

class KeyStormSeeds : public KeyStorm, public ::testing::WithParamInterface<unsigned>
{
};

// A storm in every stage and test phase, held there by leaving out what moves the run on, then the
// scripted step to the next; at the end a storm with everything, then one on the closing screen.
TEST_P(KeyStormSeeds, EveryStageAndPhaseWithstandsAStorm)
{
    std::mt19937 rng(GetParam());
    // Before registration: first held, then until the window menu's About command and the box's OK
    // open the door.
    storm(rng, 600, "stage 0", true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(form->session().stage(), Stage::BeforeRegistration);
    storm(rng, 1500, "stage 0", false, false, true);
    ASSERT_FALSE(HasFatalFailure());
    if (form->session().stage() == Stage::BeforeRegistration)
        openRegistration();
    ASSERT_EQ(form->session().stage(), Stage::SubjectData);

    storm(rng, 800, "stage 1", true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(form->session().stage(), Stage::SubjectData) << "a held storm completed the registration";
    control<QLineEdit>(form, QStringLiteral("EditUser"))->setFocus();
    control<QLineEdit>(form, QStringLiteral("EditUser"))->selectAll();
    type(QStringLiteral("17"));
    control<QLineEdit>(form, QStringLiteral("EditPassword"))->setFocus();
    control<QLineEdit>(form, QStringLiteral("EditPassword"))->selectAll();
    type(QStringLiteral("Иванов И.И."));
    key(Qt::Key_Return);
    ASSERT_EQ(form->session().stage(), Stage::InstructionToTest);

    for (int phase = 0; phase <= 3; ++phase) {
        ASSERT_EQ(static_cast<int>(form->session().phase()), phase);
        const std::string where = "phase " + std::to_string(phase);
        storm(rng, 900, where.c_str(), true);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(static_cast<int>(form->session().phase()), phase) << "a held storm changed the phase";
        if (phase < 3)
            key(Qt::Key_F1);
    }
    // The test under everything, F1 and the buttons included: sooner or later it ends.
    storm(rng, 900, "test, nothing held back", false);
    ASSERT_FALSE(HasFatalFailure());
    if (form->session().stage() != Stage::Finished)
        key(Qt::Key_F1);
    ASSERT_EQ(form->session().stage(), Stage::Finished);
    checkInvariants("test end");
    ASSERT_EQ(sink.lines.size(), 17);
    storm(rng, 600, "stage 4", false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(sink.lines.size(), 17) << "the closing screen wrote to the record";

    EXPECT_EQ(m_stagesSeen, (std::set<int> { 0, 1, 2, 4 }));
    EXPECT_EQ(m_phasesSeen, (std::set<int> { 0, 1, 2, 3 }));
    for (const auto &at : { std::pair { 0, 0 }, std::pair { 1, 0 }, std::pair { 2, 0 }, std::pair { 2, 1 },
                            std::pair { 2, 2 }, std::pair { 2, 3 }, std::pair { 4, 3 } })
        EXPECT_GE(m_actionsIn[at], 500) << "stage " << at.first << ", phase " << at.second;
    EXPECT_GT(m_keyEvents, 3000);
    EXPECT_GT(m_clicks, 300);
    EXPECT_GT(m_menuCommands, 100);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeyStormSeeds, ::testing::Values(1u, 2u, 3u));

// Storms from start-up with nothing held back but the exits: wherever chance takes the run, and
// however far, the invariants hold.
TEST_F(KeyStorm, UnscriptedStormsFromStartUpKeepTheInvariants)
{
    for (unsigned seed : { 11u, 12u, 13u, 14u }) {
        SCOPED_TRACE(seed);
        restart();
        std::mt19937 rng(seed);
        storm(rng, 3000, "unscripted", false);
        ASSERT_FALSE(HasFatalFailure());
    }
}

// With the exits left in (Esc, "Esc - Выход", Close and Minimize in the window menu, right-clicks that
// open it), a storm may end the run at any moment; the window then closes cleanly and the taskbar
// comes back.
TEST_F(KeyStorm, StormsThatMayEndTheRunEndItCleanly)
{
    int ended = 0;
    for (unsigned seed : { 21u, 22u, 23u, 24u, 25u, 26u }) {
        SCOPED_TRACE(seed);
        restart();
        std::mt19937 rng(seed);
        if (seed % 2 == 0) {
            // Half of them from the test on, where only the window's own commands end the run.
            startTest();
            checkInvariants("test start");
        }
        storm(rng, 2000, "may exit", false, true);
        ASSERT_FALSE(HasFatalFailure());
        if (!form->isVisible()) {
            ++ended;
            EXPECT_EQ(desktop.calls.last(), QStringLiteral("fillScreen(0)"))
                << desktop.calls.last().toStdString();
        }
    }
    EXPECT_GT(ended, 2) << "too few storms ended the run: the exits were hardly exercised";
}

// Keys typed ahead of a close still arrive after it (Esc, then Enter at once), and the About box can
// still be confirmed: a closed form, whose record is gone, acts on none of them.
TEST_F(KeyStorm, InputAfterTheCloseDoesNothing)
{
    openRegistration();
    type(QStringLiteral("17"));
    key(Qt::Key_Tab);
    type(QStringLiteral("Иванов И.И."));
    form->WindowMenuCommand(platform::SC_CLOSE);
    ASSERT_FALSE(form->isVisible());
    key(Qt::Key_Return);
    form->WindowMenuCommand(1025);
    if (about->isVisible())
        QTest::keyClick(about->windowHandle(), Qt::Key_Return);
    key(Qt::Key_F1);
    EXPECT_EQ(form->session().stage(), Stage::SubjectData);
    EXPECT_TRUE(sink.lines.isEmpty());
}
