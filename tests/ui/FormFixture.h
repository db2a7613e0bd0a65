#pragma once
// A main form on the offscreen platform with a recording desktop, a manual clock and fixed regional
// settings (comma, dd.MM.yyyy, H:mm:ss). Keys go in through the window, as a user's would, so that
// key preview, focus and key release run their real path.

#include "about/About.h"
#include "app/UnitOC.h"
#include "storage/SessionsTableAppend.h"
#include "tests/support/FormControls.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingDesktop.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

class MemorySink final : public RecordSink
{
public:
    void lineAppended(const QString &line) override { lines << line; }
    QStringList lines;
};

class FormFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FormEnvironment env;
        env.desktop = &desktop;
        env.clock = formClock;
        env.regional = regionalSettings;
        env.recordSinks = { &sink };
        env.recordFilePath = recordFilePath;
        tableFile.reset();
        if (!sessionsTable.isEmpty()) {
            tableFile = platform::SessionsTableAppend::at(QFile::encodeName(sessionsTable));
            env.sessionsTable = &*tableFile;
        }
        env.contentSet = contentSet;
        env.station = station;
        env.recordSinks.insert(env.recordSinks.end(), extraSinks.begin(), extraSinks.end());
        prepare(env);
        form = std::make_unique<TForm1>(env);
        about = std::make_unique<TAboutBox>(form.get());
        form->setAboutBox(about.get());
        form->showAsMainWindow();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }

    void TearDown() override
    {
        about.reset();
        form.reset();
    }

    // What a fixture adds to the form's environment before the form is made.
    virtual void prepare(FormEnvironment &) { }

    QWindow *window() const { return form->windowHandle(); }

    // Press and release through the main window.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window(), k, mods); }
    void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyPress(window(), k, mods); }
    void release(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyRelease(window(), k, mods);
    }
    // One half of a key with its text, for keys that overlap.
    void keyDown(Qt::Key k, QChar text = {}) { QTest::sendKeyEvent(QTest::Press, window(), k, text, {}); }
    void keyUp(Qt::Key k, QChar text = {}) { QTest::sendKeyEvent(QTest::Release, window(), k, text, {}); }
    void type(const QString &text)
    {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, c, Qt::NoModifier);
    }
    // A key by its key code, with the text the desktop's layout gives it, straight to the focused
    // control: the offscreen platform's window takes no key codes.
    static void keyByCode(std::uint32_t code, const QString &text,
                          Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        for (QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent e(type, Qt::Key_unknown, mods, code, 0, 0, text);
            QApplication::sendEvent(QApplication::focusWidget(), &e);
        }
    }

    // Opens the window menu with Alt+Space and chooses the item with this text by keyboard.
    bool chooseWindowMenuItem(const QString &text)
    {
        key(Qt::Key_Space, Qt::AltModifier);
        QWidget *popup = QApplication::activePopupWidget();
        auto *menu = qobject_cast<QMenu *>(popup);
        if (!menu)
            return false;
        for (int i = 0; i < menu->actions().size(); ++i) {
            QTest::keyClick(menu, Qt::Key_Up);
            if (menu->activeAction() && menu->activeAction()->text() == text) {
                QTest::keyClick(menu, Qt::Key_Return);
                QApplication::processEvents();
                return true;
            }
        }
        return false;
    }

    // Window menu, "О программе", Enter in the box: the subject-data step begins.
    void openRegistration()
    {
        ASSERT_TRUE(chooseWindowMenuItem(QStringLiteral("О программе")));
        ASSERT_TRUE(about->isVisible());
        QTest::keyClick(about->windowHandle(), Qt::Key_Return);
        QApplication::processEvents();
    }

    // Code, Tab, name, Enter: the instruction screen.
    void registerSubject(const QString &code, const QString &name, int variant = 0)
    {
        openRegistration();
        // The variant chosen in its drop-down list by the arrow keys, as the keyboard would.
        auto *variants = control<QComboBox>(form, QStringLiteral("cbVariant"));
        for (int i = 0; i < variant; ++i)
            QTest::keyClick(variants, Qt::Key_Down);
        type(code);
        key(Qt::Key_Tab);
        type(name);
        key(Qt::Key_Return);
    }

    // Registration, then F1 three times: the test runs, field 1 has the focus.
    void startTest(std::int64_t studyMs = 1000)
    {
        registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
        key(Qt::Key_F1);
        key(Qt::Key_F1);
        clock.advanceMs(studyMs);
        key(Qt::Key_F1);
    }

    // The record's worked example, key by key as the subject would press them: to the test end.
    void runWorkedExample()
    {
        registerSubject(QStringLiteral("105"), QStringLiteral("Обследуемый А.Б."));
        key(Qt::Key_F1); // example
        key(Qt::Key_F1); // familiarisation finished
        clock.advanceMs(192'250);
        key(Qt::Key_F1); // test
        const struct
        {
            const char *answer;
            std::int64_t ms;
        } tasks[] = { { "-5", 24'456 }, { "34", 33'871 }, { "8", 31'290 }, { "-18", 29'614 } };
        for (const auto &t : tasks) {
            type(QString::fromLatin1(t.answer));
            clock.advanceMs(t.ms);
            key(Qt::Key_Right);
        }
        // 10 ms in field 5 dropped by a click into it.
        clock.advanceMs(10);
        QTest::mouseClick(answerField(form, 5), Qt::LeftButton);
        type(QStringLiteral("12"));
        clock.advanceMs(33'502);
        key(Qt::Key_F1);
    }

    template<typename T> T *find(const char *name) const
    {
        return form->findChild<T *>(QString::fromLatin1(name));
    }

    platform::RecordingDesktop desktop;
    ManualClock clock { QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2, 500)) };
    MemorySink sink;
    // What a fixture's form is given for the sessions table; set before SetUp. No table by default.
    QString recordFilePath;
    QString sessionsTable;
    QString station;
    std::optional<platform::SessionsTableAppend> tableFile;
    // The test's content set whatever the variant (--content-set); none: the variant's own.
    std::optional<std::uint8_t> contentSet;
    // A fixture may give the form another clock, other regional settings and more sinks, before SetUp.
    Clock *formClock = &clock;
    RegionalSettings regionalSettings;
    std::vector<RecordSink *> extraSinks;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TAboutBox> about;
};
