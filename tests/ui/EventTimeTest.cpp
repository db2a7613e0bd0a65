#include "FormFixture.h"

#include "widgets/CurrencyEdit.h"

#include <QMouseEvent>

namespace {

// Gives every key and mouse event reaching the main window the time the window system would have
// stamped it with; runs before the form's own filter, since it is installed after it.
class StampEvents final : public QObject
{
public:
    std::optional<std::int64_t> stampMs;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            if (stampMs)
                static_cast<QInputEvent *>(event)->setTimestamp(static_cast<std::uint64_t>(*stampMs));
            break;
        default:
            break;
        }
        return false;
    }
};

// The window system's clock is the manual clock's monotonic one, as the start-up check finds it.
class EventTime : public FormFixture
{
protected:
    EventTime() { desktop.windowSystemTime = static_cast<std::uint32_t>(clock.steadyMs()); }

    void SetUp() override
    {
        FormFixture::SetUp();
        window()->installEventFilter(&stamps);
    }

    // The next events happened `msAgo` before their handlers run.
    void happened(std::int64_t msAgo) { stamps.stampMs = clock.steadyMs() - msAgo; }

    void clickThroughWindow(QWidget *w)
    {
        QTest::mouseClick(window(), Qt::LeftButton, {}, w->mapTo(form.get(), w->rect().center()));
    }

    StampEvents stamps;
};

} // namespace

TEST_F(EventTime, ChargesFollowTheEventsNotTheHandlers)
{
    ASSERT_TRUE(clock.eventClockMatched());
    registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    clock.advanceMs(5'000);
    happened(6); // F1 pressed 6 ms before the test start ran
    key(Qt::Key_F1);
    ASSERT_EQ(form->session().phase(), TestPhase::Test);

    clock.advanceMs(2'000);
    happened(25); // the arrow released 25 ms before its handler
    key(Qt::Key_Right);
    clock.advanceMs(3'000);
    happened(1); // Enter
    key(Qt::Key_Return);
    clock.advanceMs(1'500);
    happened(12); // a click on "Enter - Переход"
    clickThroughWindow(control<platform::TBitBtn>(form, QStringLiteral("bbEnter")));
    clock.advanceMs(700);
    happened(30); // a click into field 2: task 4's 700 - 30 ms + 12 ms are dropped
    clickThroughWindow(answerField(form, 2));
    ASSERT_EQ(form->session().run().CurrentField, 2);
    clock.advanceMs(4'000);
    happened(40); // F1 ends the test
    key(Qt::Key_F1);
    ASSERT_EQ(form->session().stage(), Stage::Finished);

    const double expected[]
        = { 0, 2.0 - 0.025 + 0.006, 3.0 - 0.001 + 0.025 + 4.0 - 0.040 + 0.030, 1.5 - 0.012 + 0.001, 0, 0 };
    for (int t = 1; t <= 5; ++t)
        EXPECT_NEAR(form->session().run().TaskRecords[t].TimeSec, expected[t], 1e-9) << "task " << t;
    // The test ran from the F1 that started it to the F1 that ended it.
    EXPECT_EQ(form->session().run().LastReading - form->session().run().TestStartMark, 11'200 - 40 + 6);
}

TEST_F(EventTime, StampsTheChecksRefuseLeaveTheHandlersReadings)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    clock.advanceMs(1'000);
    happened(0);
    key(Qt::Key_F1);
    const struct
    {
        const char *name;
        std::optional<std::int64_t> msAgo; // nothing: no stamp
        std::int64_t charged;
    } cases[] = {
        { "from the future", -50, 2'000 },
        { "older than the bound", EventMaxAgeMs + 1, 2'000 },
        { "no stamp", std::nullopt, 2'000 },
        { "1.5 s old, as after a stall", 1'500, 2'000 - 1'500 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t task = form->session().run().CurrentField;
        const double before = form->session().run().TaskRecords[task].TimeSec;
        clock.advanceMs(2'000);
        if (c.msAgo)
            happened(*c.msAgo);
        else
            stamps.stampMs = 0;
        key(Qt::Key_Right);
        EXPECT_NEAR(form->session().run().TaskRecords[task].TimeSec - before, c.charged / 1000.0, 1e-9);
        // The next stretch starts where this one ended.
        happened(0);
    }
}

TEST_F(EventTime, KeysQueuedDuringAStallAreChargedTheirOwnStretches)
{
    registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    clock.advanceMs(1'000);
    happened(0);
    key(Qt::Key_F1);
    // The computer stalls 1.5 s: the subject's Enter of task 1 (2.5 s in) and of task 2 (0.3 s later)
    // and Right of task 3 (0.4 s later) reach the program one after another.
    clock.advanceMs(4'000);
    happened(1'500);
    key(Qt::Key_Return);
    clock.advanceMs(3);
    happened(1'200 + 3);
    key(Qt::Key_Return);
    clock.advanceMs(2);
    happened(800 + 5);
    key(Qt::Key_Right);
    const auto &tasks = form->session().run().TaskRecords;
    EXPECT_NEAR(tasks[1].TimeSec, 2.5, 1e-9);
    EXPECT_NEAR(tasks[2].TimeSec, 0.3, 1e-9);
    EXPECT_NEAR(tasks[3].TimeSec, 0.4, 1e-9);
}
