// The redraw at the test start runs on the task clock: task 1's first stretch holds it. Measures the
// nine DrawGauge and five DrawAlgorithm calls, the whole test-start handler around them, and that
// handler with the window painted after it (what passes before the subject sees the tasks).
//
//   build/bench/redraw_bench

#include "about/About.h"
#include "app/UnitOC.h"
#include "platform/Desktop.h"
#include "platform/Vcl.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

class NullSink final : public RecordSink
{
public:
    void lineAppended(const QString &) override { }
};

// A main form on the offscreen platform, registered and taken to the familiarisation end by calling its
// handlers, as the keys would.
struct Session
{
    Session()
    {
        FormEnvironment env;
        env.desktop = &desktop;
        env.clock = &clock;
        env.recordSinks = { &sink };
        form = std::make_unique<TForm1>(env);
        about = std::make_unique<TAboutBox>(form.get());
        form->AboutBox = about.get();
        form->showAsMainWindow();
        QApplication::processEvents();
        form->GroupBoxUser->setVisible(true);
        form->GroupBoxPasswrd->setVisible(true);
        form->BtnEnterClick(); // the subject-data step
        form->EditUser->setText(QStringLiteral("105"));
        form->EditPassword->setText(QStringLiteral("Обследуемый А.Б."));
        form->BtnEnterClick(); // registration completed, task screen built
        form->bbTrialClick(); // the worked example
        form->bbFinishClick(); // familiarisation finished
        QApplication::processEvents();
    }
    ~Session()
    {
        about.reset();
        form.reset();
    }

    platform::RecordingDesktop desktop;
    ManualClock clock;
    NullSink sink;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TAboutBox> about;
};

void BM_TestStartRedraw(benchmark::State &state)
{
    Session s;
    for (auto _ : state) {
        for (std::uint8_t n = 1; n <= 9; ++n)
            s.form->DrawGauge(n);
        for (std::uint8_t t = 1; t <= 5; ++t)
            s.form->DrawAlgorithm(t);
    }
}
BENCHMARK(BM_TestStartRedraw)->Unit(benchmark::kMicrosecond);

void BM_DrawGauge(benchmark::State &state)
{
    Session s;
    for (auto _ : state)
        s.form->DrawGauge(5);
}
BENCHMARK(BM_DrawGauge)->Unit(benchmark::kMicrosecond);

void BM_DrawAlgorithm(benchmark::State &state)
{
    Session s;
    for (auto _ : state)
        s.form->DrawAlgorithm(3);
}
BENCHMARK(BM_DrawAlgorithm)->Unit(benchmark::kMicrosecond);

// F1 at the familiarisation end: the whole handler, from its first clock reading on.
void BM_TestStartHandler(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Session>();
        state.ResumeTiming();
        s->form->bbTrialClick();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TestStartHandler)->Unit(benchmark::kMicrosecond)->Iterations(40);

// The same, with the window then painted at once, as the event loop would paint it next.
void BM_TestStartHandlerAndPaint(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Session>();
        state.ResumeTiming();
        s->form->bbTrialClick();
        s->form->repaint();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TestStartHandlerAndPaint)->Unit(benchmark::kMicrosecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    platform::installFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
