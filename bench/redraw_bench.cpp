// The redraw at the test start runs on the task clock: task 1's first stretch holds it. Measures the
// nine DrawGauge and five DrawAlgorithm calls, the whole test-start handler around them, and that
// handler with the window painted after it (what passes before the subject sees the tasks). Since
// absolute times move between machines, the redraw is also set against the same shapes drawn with
// QPainter's own primitives in the same run (BM_TestStartRedrawAgainstQPainter's counter "ratio"), drawn
// again and again, and as a session draws it once (BM_FirstTestStartRedrawAgainstQPainter).
//
//   build/bench/redraw_bench

#include "about/About.h"
#include "app/UnitOC.h"
#include "tests/support/FormControls.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingDesktop.h"
#include "widgets/Image.h"
#include "widgets/Vcl.h"

#include "content/Content.h"
#include "drawing/AlgorithmDrawing.h"
#include "drawing/GaugeDrawing.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

class NullSink final : public RecordSink
{
public:
    void lineAppended(const QString &) override { }
};

// A main form on the offscreen platform, registered and taken to the familiarisation end by calling its
// handlers, as the keys would; with `started`, on to the test start as well.
struct Session
{
    explicit Session(bool started = false)
    {
        FormEnvironment env;
        env.desktop = &desktop;
        env.clock = &clock;
        env.recordSinks = { &sink };
        form = std::make_unique<TForm1>(env);
        about = std::make_unique<TAboutBox>(form.get());
        form->setAboutBox(about.get());
        form->showAsMainWindow();
        QApplication::processEvents();
        about->OKButtonClick(); // the boxes revealed, the subject-data step
        control<QLineEdit>(form, QStringLiteral("EditUser"))->insert(QStringLiteral("105"));
        control<QLineEdit>(form, QStringLiteral("EditPassword"))->insert(QStringLiteral("Обследуемый А.Б."));
        form->BtnEnterClick(); // registration completed, task screen built
        form->bbTrialClick(); // the worked example
        form->bbFinishClick(); // familiarisation finished
        if (started)
            form->bbTrialClick(); // the test start: its content set on screen
        QApplication::processEvents();
    }
    // What the test start draws: the nine gauges, then the five diagrams, of the set on screen.
    void redraw()
    {
        for (std::uint8_t n = 1; n <= 9; ++n)
            form->DrawGauge(n);
        for (std::uint8_t t = 1; t <= 5; ++t)
            form->DrawAlgorithm(t);
    }
    // The same of the test's set at the familiarisation end, on pictures that hold the worked example,
    // as the test start draws them.
    void firstTestRedraw()
    {
        const int set = testSet();
        const QWidget *panel = control<QWidget>(form, QStringLiteral("paTask"));
        const QColor colour = panel->palette().color(panel->backgroundRole());
        for (int n = 1; n <= 9; ++n)
            drawing::drawGauge(gaugeImage(form, n)->Canvas(), set, n, colour);
        for (int t = 1; t <= 5; ++t)
            drawing::drawAlgorithm(algorithmImage(form, t)->Canvas(), set, t);
    }
    int testSet() const { return form->session().testContentSet(); }
    // The device pixel ratio the form's pictures are drawn at.
    double ratio() const { return gaugeImage(form, 1)->picture().devicePixelRatio(); }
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
    Session s(true);
    for (auto _ : state)
        s.redraw();
}
BENCHMARK(BM_TestStartRedraw)->Unit(benchmark::kMicrosecond);

// The same shapes as the nine gauges and five diagrams, drawn straight with QPainter's primitives on
// images of the same sizes, format and device pixel ratio (the painter scales to it), without
// antialiasing: the yardstick for our canvas.
struct QPainterRedraw
{
    explicit QPainterRedraw(double ratio)
    {
        const auto image = [ratio](int width, int height) {
            QImage i(platform::deviceEdge(width, ratio), platform::deviceEdge(height, ratio),
                     QImage::Format_RGB32);
            i.setDevicePixelRatio(ratio);
            return i;
        };
        for (QImage &g : gauges)
            g = image(drawing::GaugeWidth, drawing::GaugeHeight);
        for (QImage &a : diagrams)
            a = image(drawing::AlgorithmWidth, drawing::AlgorithmHeight);
        minus = platform::vclFont(QStringLiteral("Times New Roman"), 30);
        plus = platform::vclFont(QStringLiteral("Times New Roman"), 18, true);
        label = platform::vclFont(QStringLiteral("Times New Roman"), 15);
        for (QFont *f : { &minus, &plus, &label })
            f->setStyleStrategy(QFont::NoAntialias);
    }

    // The start and span, in sixteenths of a degree, of the arc of the ellipse in (x1, y1)-(x2, y2)
    // from the ray through (x3, y3) counter-clockwise to the ray through (x4, y4).
    static std::pair<int, int> angles(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
    {
        const double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
        const double a = std::atan2(cy - y3, x3 - cx) * 180 / M_PI,
                     b = std::atan2(cy - y4, x4 - cx) * 180 / M_PI;
        double span = b - a;
        if (span <= 0)
            span += 360;
        return { int(std::lround(a * 16)), int(std::lround(span * 16)) };
    }

    void draw(int set)
    {
        for (int n = 1; n <= 9; ++n) {
            QImage &img = gauges[n - 1];
            QPainter p(&img);
            p.fillRect(img.rect(), platform::clBtnFace);
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(Qt::white);
            p.drawRect(QRect(2, 2, 167, 152));
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(platform::clGray);
            const auto chord = angles(59, 130, 109, 180, 109, 154, 59, 154);
            p.drawChord(QRect(59, 130, 50, 50), chord.first, chord.second);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::black, 2));
            const auto arc = angles(-16, 30, 184, 230, 149, 63, 29, 73);
            p.drawArc(QRect(-16, 30, 200, 200), arc.first, arc.second);
            const QPoint c = drawing::ScaleCentre;
            p.drawLine(c, drawing::scalePoint(drawing::tickAngle(NeedleTicks[set][n]), 100));
            for (int t = 1; t <= 9; ++t) {
                p.setPen(QPen(Qt::black, t == LabelTicks[set][n] ? 3 : 2));
                p.drawLine(drawing::scalePoint(drawing::tickAngle(t), 100),
                           drawing::scalePoint(drawing::tickAngle(t), 110));
            }
            p.setPen(Qt::black);
            p.setFont(minus);
            p.drawText(QPoint(5, 20), QStringLiteral("-"));
            p.setFont(plus);
            p.drawText(QPoint(147, 20), QStringLiteral("+"));
            p.setFont(label);
            p.drawText(drawing::scalePoint(88, 130) + QPoint(0, 18), QStringLiteral("0"));
            const drawing::LabelPlace place = drawing::labelPlace(LabelTicks[set][n]);
            p.drawText(drawing::scalePoint(place.angle, place.radius) + QPoint(0, 18),
                       QString::number(LabelNumbers[set][n]));
        }
        for (int t = 1; t <= 5; ++t) {
            QImage &img = diagrams[t - 1];
            QPainter p(&img);
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawRect(QRect(0, 0, drawing::AlgorithmWidth - 1, drawing::AlgorithmHeight - 1));
            for (int c = 1; c <= 9; ++c) {
                p.setBrush(AlgorithmCells[set][t][c] != 0 ? platform::clGray : QColor(Qt::white));
                const QPoint at = drawing::cellCorner(c);
                p.drawRect(QRect(at, QSize(drawing::CellSize - 1, drawing::CellSize - 1)));
            }
        }
    }

    QImage gauges[9];
    QImage diagrams[5];
    QFont minus, plus, label;
};

void BM_TestStartRedrawQPainter(benchmark::State &state)
{
    const Session s(true);
    QPainterRedraw q(s.ratio());
    for (auto _ : state)
        q.draw(s.testSet());
}
BENCHMARK(BM_TestStartRedrawQPainter)->Unit(benchmark::kMicrosecond);

// Ours and the yardstick in turn, so that both meet the same load; "ratio" is ours / QPainter's.
void BM_TestStartRedrawAgainstQPainter(benchmark::State &state)
{
    Session s(true);
    QPainterRedraw q(s.ratio());
    const int set = s.testSet();
    using clock = std::chrono::steady_clock;
    clock::duration ours {}, theirs {};
    bool oursFirst = true;
    for (auto _ : state) {
        const auto t0 = clock::now();
        if (oursFirst)
            s.redraw();
        else
            q.draw(set);
        const auto t1 = clock::now();
        if (oursFirst)
            q.draw(set);
        else
            s.redraw();
        const auto t2 = clock::now();
        ours += oursFirst ? t1 - t0 : t2 - t1;
        theirs += oursFirst ? t2 - t1 : t1 - t0;
        oursFirst = !oursFirst;
    }
    const double iterations = double(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() / iterations;
    state.counters["qpainter_us"] = std::chrono::duration<double, std::micro>(theirs).count() / iterations;
    state.counters["ratio"] = double(ours.count()) / double(theirs.count());
}
BENCHMARK(BM_TestStartRedrawAgainstQPainter)->Unit(benchmark::kMicrosecond);

// The test start's redraw as a session meets it once: after the worked example, in a process that has
// stroked only the lines of the instruction and the example (the canvas keeps the pixels of each line
// it has stroked), against the yardstick on pictures never drawn on. Only the two drawings are timed.
void BM_FirstTestStartRedrawAgainstQPainter(benchmark::State &state)
{
    using clock = std::chrono::steady_clock;
    clock::duration ours {}, theirs {};
    bool oursFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        platform::forgetLineStamps();
        auto s = std::make_unique<Session>();
        auto q = std::make_unique<QPainterRedraw>(s->ratio());
        state.ResumeTiming();
        const auto t0 = clock::now();
        if (oursFirst)
            s->firstTestRedraw();
        else
            q->draw(s->testSet());
        const auto t1 = clock::now();
        if (oursFirst)
            q->draw(s->testSet());
        else
            s->firstTestRedraw();
        const auto t2 = clock::now();
        ours += oursFirst ? t1 - t0 : t2 - t1;
        theirs += oursFirst ? t2 - t1 : t1 - t0;
        oursFirst = !oursFirst;
        state.PauseTiming();
        q.reset();
        s.reset();
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() / iterations;
    state.counters["qpainter_us"] = std::chrono::duration<double, std::micro>(theirs).count() / iterations;
    state.counters["ratio"] = double(ours.count()) / double(theirs.count());
}
BENCHMARK(BM_FirstTestStartRedrawAgainstQPainter)->Unit(benchmark::kMicrosecond)->Iterations(60);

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
        platform::forgetLineStamps();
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
        platform::forgetLineStamps();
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
    if (const char *dir = std::getenv("REDRAW_BENCH_DUMP")) {
        // Both drawings of gauge 1 and diagram 3 side by side, to see that the yardstick draws the same.
        Session s(true);
        QPainterRedraw q(s.ratio());
        s.form->DrawGauge(1);
        s.form->DrawAlgorithm(3);
        q.draw(s.testSet());
        const double r = s.ratio();
        QImage out(platform::deviceEdge(2 * drawing::GaugeWidth + 10, r),
                   platform::deviceEdge(drawing::GaugeHeight + drawing::AlgorithmHeight + 10, r),
                   QImage::Format_RGB32);
        out.setDevicePixelRatio(r);
        out.fill(Qt::magenta);
        QPainter p(&out);
        p.drawImage(0, 0, gaugeImage(s.form, 1)->picture());
        p.drawImage(drawing::GaugeWidth + 10, 0, q.gauges[0]);
        p.drawImage(0, drawing::GaugeHeight + 10, algorithmImage(s.form, 3)->picture());
        p.drawImage(drawing::GaugeWidth + 10, drawing::GaugeHeight + 10, q.diagrams[2]);
        p.end();
        out.save(QString::fromLocal8Bit(dir) + QStringLiteral("/redraw-ours-and-qpainter.png"));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
