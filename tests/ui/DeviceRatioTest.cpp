// The canvas on bitmaps of device pixel ratio above 1: what ratio 1 draws, drawn at device resolution
// instead of scaled up, in the same places. Ratio 1 itself is pinned pixel for pixel by the golden
// screens and the canvas and drawing tests.

#include "FormFixture.h"
#include "PictureText.h"

#include "drawing/AlgorithmDrawing.h"
#include "drawing/GaugeDrawing.h"
#include "widgets/Canvas.h"
#include "widgets/Image.h"
#include "widgets/Vcl.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

const QColor Paper(255, 255, 0);
const QColor Fill(0, 160, 255);

using Drawing = std::function<void(TCanvas &)>;

QImage drawnAt(double ratio, QSize size, const Drawing &draw)
{
    QImage image(deviceEdge(size.width(), ratio), deviceEdge(size.height(), ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Paper);
    TCanvas canvas(image);
    canvas.Brush.Color = Fill;
    draw(canvas);
    return image;
}

bool ink(const QImage &image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && image.pixelColor(x, y) == clBlack;
}

// The ratio-1 picture with every pixel made an n x n block: what Qt shows of it at ratio n.
QImage blownUp(const QImage &image, int n)
{
    return image.scaled(image.size() * n, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The n x n blocks of `device` that are not all one colour.
int mixedBlocks(const QImage &device, int n)
{
    int mixed = 0;
    for (int by = 0; by + n <= device.height(); by += n)
        for (int bx = 0; bx + n <= device.width(); bx += n) {
            bool same = true;
            for (int y = by; y < by + n; ++y)
                for (int x = bx; x < bx + n; ++x)
                    same = same && device.pixel(x, y) == device.pixel(bx, by);
            mixed += same ? 0 : 1;
        }
    return mixed;
}

struct Likeness
{
    int strayDeviceInk = 0; // device ink further than a pixel from any ink of ratio 1
    int missingInk = 0; // ink of ratio 1 with no device ink in or next to its block
    double inkOnInk = 0; // the share of device ink in the blocks of ratio 1's ink
    double inkedBlocks = 0; // the share of ratio 1's ink whose block holds device ink
};

// Compares the ink of a ratio-n picture with the ratio-1 one, block by logical pixel.
Likeness likeness(const QImage &one, const QImage &device, int n)
{
    const auto blockInk = [&](int lx, int ly) {
        int k = 0;
        for (int y = ly * n; y < ly * n + n; ++y)
            for (int x = lx * n; x < lx * n + n; ++x)
                k += ink(device, x, y) ? 1 : 0;
        return k;
    };
    const auto near = [](const std::function<bool(int, int)> &f, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (f(x + dx, y + dy))
                    return true;
        return false;
    };
    Likeness l;
    int deviceInk = 0, onInk = 0, inkAtOne = 0, inked = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const int k = blockInk(x, y);
            const bool a = ink(one, x, y);
            if (k > 0 && !near([&](int u, int v) { return ink(one, u, v); }, x, y))
                l.strayDeviceInk += k;
            if (a && !near([&](int u, int v) { return blockInk(u, v) > 0; }, x, y))
                ++l.missingInk;
            deviceInk += k;
            onInk += a ? k : 0;
            inkAtOne += a ? 1 : 0;
            inked += a && k > 0 ? 1 : 0;
        }
    l.inkOnInk = deviceInk == 0 ? 0 : double(onInk) / deviceInk;
    l.inkedBlocks = inkAtOne == 0 ? 0 : double(inked) / inkAtOne;
    return l;
}

// The smallest rectangle that holds the picture's ink.
QRect inkBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ink(image, x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The lengths of the runs of ink along row y.
QList<int> inkRuns(const QImage &image, int y)
{
    QList<int> runs;
    int run = 0;
    for (int x = 0; x <= image.width(); ++x) {
        if (ink(image, x, y)) {
            ++run;
        } else if (run > 0) {
            runs << run;
            run = 0;
        }
    }
    return runs;
}

void gauge(TCanvas &c)
{
    drawing::drawGauge(c, 0, 3, clBtnFace);
}

void diagram(TCanvas &c)
{
    drawing::drawAlgorithm(c, 0, 2);
}

const QSize GaugeSize(drawing::GaugeWidth, drawing::GaugeHeight);
const QSize DiagramSize(drawing::AlgorithmWidth, drawing::AlgorithmHeight);

// The device pixel nearest x * num / den, a half going up as Qt's qRound places a widget's pixels;
// worked in integers, apart from deviceEdge's floating point.
int nearestDevicePixel(int x, int num, int den)
{
    return (2 * x * num + den) / (2 * den);
}

} // namespace

// Canvas.h's rule, where an edge falls: on the device pixel nearest it, a half going up. The gauge's
// 171 x 156 at 1.5 is 256.5 x 234, so its bitmap is 257 x 234.
TEST(DeviceRatio, AnEdgeFallsOnTheNearestDevicePixelAHalfGoingUp)
{
    EXPECT_EQ(deviceEdge(drawing::GaugeWidth, 1.5), 257);
    EXPECT_EQ(deviceEdge(drawing::GaugeHeight, 1.5), 234);
    EXPECT_EQ(deviceEdge(drawing::GaugeWidth, 1.25), 214);
    EXPECT_EQ(deviceEdge(drawing::GaugeWidth, 1.75), 299);
    const struct
    {
        int num, den;
    } ratios[] = { { 1, 1 }, { 5, 4 }, { 3, 2 }, { 7, 4 }, { 2, 1 }, { 9, 4 }, { 5, 2 }, { 3, 1 } };
    for (const auto r : ratios) {
        std::vector<int> wrong;
        for (int x = 0; x <= 400; ++x)
            if (deviceEdge(x, double(r.num) / r.den) != nearestDevicePixel(x, r.num, r.den))
                wrong.push_back(x);
        EXPECT_TRUE(wrong.empty()) << "at " << r.num << "/" << r.den << " first at x = " << wrong.front()
                                   << ": " << deviceEdge(wrong.front(), double(r.num) / r.den) << ", not "
                                   << nearestDevicePixel(wrong.front(), r.num, r.den) << "; " << wrong.size()
                                   << " edges in all";
    }
}

// Shapes along the pixel grid have nothing finer to show: at ratio n each of their pixels is its n x n
// block, which is what keeps the canvas's rules true in logical pixels.
TEST(DeviceRatio, ShapesAlongTheGridCoverTheBlocksOfTheirPixels)
{
    const struct
    {
        const char *name;
        QSize size;
        Drawing draw;
    } cases[] = {
        { "fill", { 8, 6 }, [](TCanvas &c) { c.FillRect(Rect(1, 2, 6, 5)); } },
        { "outline", { 9, 8 }, [](TCanvas &c) { c.Rectangle(1, 1, 8, 6); } },
        { "wide outline",
          { 9, 8 },
          [](TCanvas &c) {
              c.Pen.Width = 2;
              c.Brush.Style = TBrushStyle::bsClear;
              c.Rectangle(0, 1, 9, 8);
          } },
        { "one-pixel lines",
          { 9, 8 },
          [](TCanvas &c) {
              c.MoveTo(1, 1);
              c.LineTo(7, 1);
              c.LineTo(7, 6);
              c.MoveTo(3, 6);
              c.LineTo(3, 3);
              c.LineTo(1, 3);
          } },
        { "diagram", DiagramSize, diagram },
    };
    for (const auto &k : cases)
        for (int n : { 2, 3 }) {
            const QImage one = drawnAt(1, k.size, k.draw);
            QImage device = drawnAt(n, k.size, k.draw);
            EXPECT_EQ(device.devicePixelRatio(), n);
            device.setDevicePixelRatio(1);
            const QImage expected = blownUp(one, n);
            EXPECT_EQ(device, expected)
                << k.name << " at ratio " << n << "\n"
                << rows(device, clBlack).join(QLatin1Char('\n')).toStdString() << "\n\n"
                << rows(expected, clBlack).join(QLatin1Char('\n')).toStdString();
        }
}

// Curves, slants and text are drawn anew at device resolution, not pixel-doubled, and keep the ink
// where ratio 1 has it: within a pixel of it, and mostly on it.
TEST(DeviceRatio, CurvesSlantsAndTextAreDrawnAtDeviceResolution)
{
    const struct
    {
        const char *name;
        QSize size;
        Drawing draw;
        double inkOnInk;
    } cases[] = {
        { "chord", { 40, 30 }, [](TCanvas &c) { c.Chord(2, 2, 38, 40, 38, 21, 2, 21); }, 0.8 },
        { "wide arc",
          { 40, 30 },
          [](TCanvas &c) {
              c.Pen.Width = 2;
              c.Arc(-5, 4, 45, 54, 40, 12, 0, 12);
          },
          0.8 },
        // Ratio 1's stepped line runs up to half a pixel off the true course that the device line
        // keeps, which puts half of a two-pixel band in the neighbouring blocks.
        { "one-pixel slant",
          { 30, 20 },
          [](TCanvas &c) {
              c.MoveTo(2, 17);
              c.LineTo(27, 3);
          },
          0.45 },
        { "needle",
          { 30, 20 },
          [](TCanvas &c) {
              c.Pen.Width = 2;
              c.MoveTo(4, 18);
              c.LineTo(24, 2);
          },
          0.8 },
        { "text",
          { 40, 30 },
          [](TCanvas &c) {
              c.Brush.Style = TBrushStyle::bsClear;
              c.Font.Name = QStringLiteral("Times New Roman");
              c.Font.Size = 15;
              c.TextOut(4, 3, QStringLiteral("10"));
          },
          0.9 },
        { "gauge", GaugeSize, gauge, 0.9 },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QImage one = drawnAt(1, k.size, k.draw);
        const QImage two = drawnAt(2, k.size, k.draw);
        EXPECT_GT(mixedBlocks(two, 2), 0) << "pixel-doubled";
        const Likeness l = likeness(one, two, 2);
        EXPECT_EQ(l.strayDeviceInk, 0);
        EXPECT_EQ(l.missingInk, 0);
        EXPECT_GE(l.inkOnInk, k.inkOnInk);
        EXPECT_EQ(l.inkedBlocks, 1.0);
    }
}

TEST(DeviceRatio, TextIsSetAtTheDeviceSizeAndMovesThePenByItsLogicalWidth)
{
    for (const bool solid : { true, false }) {
        QPoint penAtOne, penAtTwo;
        const auto write = [solid](QPoint &pen) {
            return [solid, &pen](TCanvas &c) {
                c.Brush.Style = solid ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
                c.Font.Name = QStringLiteral("Arial");
                c.Font.Size = 15;
                c.TextOut(5, 3, QStringLiteral("H"));
                pen = c.PenPos();
            };
        };
        const QImage one = drawnAt(1, { 40, 30 }, write(penAtOne));
        const QImage two = drawnAt(2, { 40, 30 }, write(penAtTwo));
        EXPECT_EQ(penAtTwo, penAtOne);
        // A 40-pixel face where ratio 1 has a 20-pixel one: the letter in the same place at twice the
        // size, give or take hinting.
        const QRect atOne = inkBounds(one), atTwo = inkBounds(two);
        ASSERT_FALSE(atOne.isEmpty());
        EXPECT_NEAR(atTwo.left(), 2 * atOne.left(), 2);
        EXPECT_NEAR(atTwo.top(), 2 * atOne.top(), 2);
        EXPECT_NEAR(atTwo.width(), 2 * atOne.width(), 2);
        EXPECT_NEAR(atTwo.height(), 2 * atOne.height(), 2);
        if (solid) {
            // The cell's fill starts at the point's device pixel.
            EXPECT_EQ(two.pixelColor(10, 6), Fill);
            EXPECT_EQ(two.pixelColor(9, 6), Paper);
            EXPECT_EQ(two.pixelColor(10, 5), Paper);
        }
    }
}

// At a fractional ratio a pen keeps one device width over the whole picture, and the picture still
// fills its bitmap to the edges, with no colour that ratio 1 does not have.
TEST(DeviceRatio, FractionalRatioKeepsPenWidthsEvenAndTheBitmapCovered)
{
    for (const double ratio : { 1.25, 1.5, 1.75 }) {
        SCOPED_TRACE(ratio);
        const int thin = std::max(1, int(std::lround(ratio)));
        const int wide = int(std::lround(2 * ratio));
        // Through the middle row of cells: the frame's sides and two sides of each of three cells.
        const QImage d = drawnAt(ratio, DiagramSize, diagram);
        const QPoint middle = drawing::cellCorner(5) + QPoint(drawing::CellSize / 2, drawing::CellSize / 2);
        EXPECT_EQ(inkRuns(d, deviceEdge(middle.y(), ratio)), QList<int>(8, thin));
        // A wide outline is as thick at every side.
        const QImage r = drawnAt(ratio, { 23, 17 }, [](TCanvas &c) {
            c.Pen.Width = 2;
            c.Rectangle(1, 1, 22, 16);
        });
        EXPECT_EQ(inkRuns(r, r.height() / 2), QList<int>(2, wide));
        EXPECT_EQ(inkRuns(r.transformed(QTransform().rotate(90)), r.width() / 2), QList<int>(2, wide));

        const QImage g = drawnAt(ratio, GaugeSize, gauge);
        EXPECT_EQ(colours(g), colours(drawnAt(1, GaugeSize, gauge)));
        for (const QPoint corner : { QPoint(g.width() - 1, 0), QPoint(g.width() - 1, g.height() - 1) })
            EXPECT_EQ(g.pixelColor(corner), clBtnFace) << "the panel reaches the bitmap's last column";
    }
}

// The bitmap of a picture of any size is where its edges fall at the screen's ratio (1, and 2 and 1.5
// as ctest runs the *ScreenRatio* suites again), and a fill of the whole picture covers it to its last
// device column and row.
TEST(ImageAtScreenRatio, MakesItsBitmapAtItsScreensRatio)
{
    const double ratio = TImage().devicePixelRatioF();
    const int quarters = int(std::lround(ratio * 4));
    ASSERT_EQ(quarters / 4.0, ratio);
    for (const QSize size :
         { QSize(30, 20), GaugeSize, DiagramSize, QSize(1, 1), QSize(23, 17), QSize(171, 171) }) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        TImage image;
        image.resize(size);
        image.Canvas().Brush.Color = Fill;
        image.Canvas().FillRect(Rect(0, 0, size.width(), size.height()));
        const QImage &picture = image.picture();
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        EXPECT_EQ(picture.size(),
                  QSize(nearestDevicePixel(size.width(), quarters, 4),
                        nearestDevicePixel(size.height(), quarters, 4)));
        EXPECT_EQ(colours(picture), QSet<QRgb>({ Fill.rgb() }));
    }
    TImage image;
    image.resize(30, 20);
    image.Canvas().Brush.Color = Fill;
    image.Canvas().FillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(image.picture().pixelColor(nearestDevicePixel(10, quarters, 4) - 1, 0), Fill);
    EXPECT_EQ(image.picture().pixelColor(nearestDevicePixel(10, quarters, 4), 0), clWhite);
}

namespace {

// The screen's ratio is the process's, from QT_SCALE_FACTOR: ctest runs the *ScreenRatio* suites again
// at 2 and 1.5.
class ScreenRatio : public FormFixture
{
protected:
    double expectedRatio() const
    {
        return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    }

    // The picture is drawn at the screen's ratio, as a free-standing bitmap of that ratio would be, and
    // the window shows it device pixel for device pixel.
    void expectShownUnscaled(TImage *image, const Drawing &draw)
    {
        const double ratio = form->devicePixelRatioF();
        const QImage &picture = image->picture();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        const QImage alone = [&] {
            QImage im(picture.size(), QImage::Format_RGB32);
            im.setDevicePixelRatio(ratio);
            im.fill(clWhite);
            TCanvas canvas(im);
            draw(canvas);
            return im;
        }();
        EXPECT_EQ(picture, alone);

        const QImage shown = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint at = image->mapTo(form.get(), QPoint(0, 0));
        const QPoint device(deviceEdge(at.x(), ratio), deviceEdge(at.y(), ratio));
        QImage seen = shown.copy(QRect(device, picture.size()));
        seen.setDevicePixelRatio(ratio);
        EXPECT_EQ(seen, picture.convertToFormat(QImage::Format_RGB32)) << "at " << at.x() << "," << at.y();
    }
};

} // namespace

TEST_F(ScreenRatio, GaugesAndDiagramsAreShownAtTheScreensDevicePixels)
{
    ASSERT_EQ(form->devicePixelRatioF(), expectedRatio());
    registerSubject(QStringLiteral("17"), QStringLiteral("Иванов И.И."));
    QApplication::processEvents();
    const QWidget *paTask = control<QWidget>(form, QStringLiteral("paTask"));
    const QColor panel = paTask->palette().color(paTask->backgroundRole());
    expectShownUnscaled(gaugeImage(form, 1), [&](TCanvas &c) { drawing::drawGauge(c, 0, 1, panel); });
    expectShownUnscaled(algorithmImage(form, 1), [](TCanvas &c) { drawing::drawAlgorithm(c, 0, 1); });
}
