#pragma once
// A main form on the offscreen platform with a recording desktop, a manual clock and fixed regional
// settings (comma, dd.MM.yyyy, H:mm:ss). Keys go in through the window, as a user's would, so that
// key preview, focus and key release run their real path.

#include "about/About.h"
#include "app/UnitOC.h"
#include "platform/Desktop.h"

#include <QApplication>
#include <QTest>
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
        env.clock = &clock;
        env.regional = RegionalSettings{};
        env.recordSinks = {&sink};
        form = std::make_unique<TForm1>(env);
        about = std::make_unique<TAboutBox>(form.get());
        form->AboutBox = about.get();
        form->showAsMainWindow();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }

    void TearDown() override
    {
        about.reset();
        form.reset();
    }

    QWindow *window() const { return form->windowHandle(); }

    // Press and release through the main window.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(window(), k, mods);
    }
    void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyPress(window(), k, mods); }
    void release(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyRelease(window(), k, mods);
    }
    void type(const QString &text)
    {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, c, Qt::NoModifier);
    }

    template<typename T>
    T *find(const char *name) const
    {
        return form->findChild<T *>(QString::fromLatin1(name));
    }

    platform::RecordingDesktop desktop;
    ManualClock clock{QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2, 500))};
    MemorySink sink;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TAboutBox> about;
};
