#include "DrawnPictures.h"

#include "content/Content.h"
#include "drawing/AlgorithmDrawing.h"
#include "drawing/GaugeDrawing.h"
#include "widgets/Canvas.h"

#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;
using drawing::scalePoint;
using drawing::tickAngle;

namespace {

const QColor Panel(10, 200, 30);

QImage gaugeImage(int set, int gauge, const QColor &panel = Panel)
{
    return drawnGauge(set, gauge, panel);
}

QImage diagramImage(int set, int task)
{
    return drawnDiagram(set, task, Panel);
}

bool black(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y) == clBlack;
}

// A two-pixel stroke through the corner point (x, y) inks one of the four pixels around it.
bool blackAtCorner(const QImage &image, QPoint p)
{
    return black(image, p.x() - 1, p.y() - 1) || black(image, p.x(), p.y() - 1)
        || black(image, p.x() - 1, p.y()) || black(image, p.x(), p.y());
}

// Black pixels in the ring between radii 102 and 108 of the scale within a degree and a half of the
// tick: the tick's own ink, clear of the arc.
int tickInk(const QImage &image, int tick)
{
    const double phi = tickAngle(tick);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double dx = drawing::ScaleCentre.x() - (x + 0.5), dy = drawing::ScaleCentre.y() - (y + 0.5);
            const double r = std::hypot(dx, dy);
            const double a = std::atan2(dy, dx) * 180.0 / M_PI;
            if (r >= 102 && r <= 108 && std::abs(a - phi) <= 1.5 + 180.0 / M_PI * 2.0 / r
                && black(image, x, y))
                ++n;
        }
    return n;
}

// The ink of a text written alone on a blank picture of the gauge's size.
QImage textAlone(const QString &text, int x, int y, int size, TFontStyle style)
{
    QImage image(drawing::GaugeWidth, drawing::GaugeHeight, QImage::Format_RGB32);
    image.fill(clWhite);
    TCanvas canvas(image);
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font.Name = QStringLiteral("Times New Roman");
    canvas.Font.Size = size;
    canvas.Font.Style = style;
    canvas.Font.Color = clBlack;
    canvas.TextOut(x, y, text);
    return image;
}

// Every ink pixel of `alone` is black in `picture`.
int missingInk(const QImage &picture, const QImage &alone)
{
    int missing = 0, ink = 0;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x)
            if (black(alone, x, y)) {
                ++ink;
                missing += !black(picture, x, y);
            }
    EXPECT_GT(ink, 0);
    return missing;
}

} // namespace

TEST(GaugeDrawing, WorkedExampleGaugeOne)
{
    const QImage g = gaugeImage(0, 1);
    // Needle from the scale centre to tick 3 on the arc.
    EXPECT_TRUE(black(g, 50, 36));
    EXPECT_TRUE(black(g, 67, 83)) << "half way along the needle";
    EXPECT_FALSE(black(g, 84, 80)) << "no needle at zero";
    // The ticks' ends.
    for (const QPoint p :
         { QPoint(20, 53), QPoint(13, 46), QPoint(84, 30), QPoint(84, 20), QPoint(148, 53), QPoint(155, 46) })
        EXPECT_TRUE(black(g, p.x(), p.y())) << p.x() << "," << p.y();
    // Tick 5 (zero) and tick 9 (labelled) are three pixels wide, the rest two.
    int across = 0;
    for (int x = 78; x <= 90; ++x)
        across += black(g, x, 25);
    EXPECT_EQ(across, 3);
    EXPECT_GT(tickInk(g, 9), tickInk(gaugeImage(0, 3), 9)) << "tick 9 is thin where it carries no label";
    // "8" at its label place, "0", "-" and "+" where they belong.
    EXPECT_EQ(missingInk(g, textAlone(QStringLiteral("8"), 155, 28, 15, TFontStyle::fsRegular)), 0);
    EXPECT_EQ(missingInk(g, textAlone(QStringLiteral("0"), 79, 0, 15, TFontStyle::fsRegular)), 0);
    EXPECT_EQ(missingInk(g, textAlone(QStringLiteral("-"), 5, -16, 30, TFontStyle::fsRegular)), 0);
    EXPECT_EQ(missingInk(g, textAlone(QStringLiteral("+"), 147, -2, 18, TFontStyle::fsBold)), 0);
}

TEST(GaugeDrawing, EveryGaugeOfEverySetShowsItsNeedleThickTicksAndLabel)
{
    for (int set = 0; set < ContentSetCount; ++set)
        for (int gauge = 1; gauge <= GaugeCount; ++gauge) {
            SCOPED_TRACE(testing::Message() << "set " << set << " gauge " << gauge);
            const QImage g = gaugeImage(set, gauge);
            const int needle = NeedleTicks[set][gauge];
            const int labelled = LabelTicks[set][gauge];
            const QPoint end = scalePoint(tickAngle(needle), 100);
            const QPoint middle = scalePoint(tickAngle(needle), 50);
            EXPECT_TRUE(black(g, end.x(), end.y()));
            EXPECT_TRUE(blackAtCorner(g, middle)) << "half way along the needle";
            for (int p = 1; p <= 9; ++p) {
                const bool thick = p == 5 || p == labelled;
                EXPECT_EQ(tickInk(g, p) > 15, thick) << "tick " << p << " ink " << tickInk(g, p);
            }
            const drawing::LabelPlace place = drawing::labelPlace(labelled);
            const QPoint at = scalePoint(place.angle, place.radius);
            EXPECT_EQ(missingInk(g,
                                 textAlone(QString::number(LabelNumbers[set][gauge]), at.x(), at.y(), 15,
                                           TFontStyle::fsRegular)),
                      0);
        }
}

TEST(GaugeDrawing, FrameChordAndPanelColour)
{
    const QImage g = gaugeImage(0, 1);
    // The panel colour shows in the one-pixel margin around the frame, and only there.
    for (const QPoint p : { QPoint(0, 0), QPoint(170, 0), QPoint(0, 155), QPoint(170, 155), QPoint(85, 155),
                            QPoint(170, 80), QPoint(0, 80), QPoint(85, 0) })
        EXPECT_EQ(g.pixelColor(p), Panel) << p.x() << "," << p.y();
    // The frame is two pixels wide inside (1, 1)-(170, 155).
    for (const QPoint p : { QPoint(1, 80), QPoint(2, 80), QPoint(168, 80), QPoint(169, 80), QPoint(30, 153),
                            QPoint(30, 154), QPoint(100, 1), QPoint(100, 2) })
        EXPECT_TRUE(black(g, p.x(), p.y())) << p.x() << "," << p.y();
    EXPECT_EQ(g.pixelColor(3, 80), clWhite);
    EXPECT_EQ(g.pixelColor(167, 80), clWhite);

    // The grey half-disc: radius 25 about (84, 155), cut along y = 154, outlined in black.
    for (const QPoint p :
         { QPoint(84, 140), QPoint(70, 145), QPoint(98, 145), QPoint(62, 152), QPoint(106, 152) })
        EXPECT_EQ(g.pixelColor(p), clGray) << p.x() << "," << p.y();
    for (const QPoint p : { QPoint(65, 134), QPoint(103, 134), QPoint(57, 152), QPoint(111, 152) })
        EXPECT_EQ(g.pixelColor(p), clWhite) << p.x() << "," << p.y();
    EXPECT_TRUE(black(g, 80, 130)) << "top of the disc";
    EXPECT_TRUE(black(g, 87, 130)) << "top of the disc";
    EXPECT_EQ(g.pixelColor(78, 130), clWhite);
    EXPECT_EQ(g.pixelColor(89, 130), clWhite);
    EXPECT_TRUE(black(g, 59, 152)) << "left rim";
    EXPECT_TRUE(black(g, 108, 152)) << "right rim";
    for (int x = 59; x <= 108; ++x)
        EXPECT_NE(g.pixelColor(x, 153), clWhite) << x;

    // No colours in between: the dial is black, white, grey and the panel.
    QSet<QRgb> colours;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            colours.insert(g.pixel(x, y));
    EXPECT_EQ(colours, (QSet<QRgb> { clBlack.rgb(), clWhite.rgb(), clGray.rgb(), Panel.rgb() }));
}

TEST(GaugeDrawing, RepaintsTheWholePictureTheSameEachTime)
{
    const QImage once = gaugeImage(0, 1);
    QImage image(drawing::GaugeWidth, drawing::GaugeHeight, QImage::Format_RGB32);
    image.fill(clRed);
    TCanvas canvas(image);
    // Another gauge first, and bold text left on the canvas, must not show through.
    drawing::drawGauge(canvas, 3, 9, clBlue);
    canvas.Font.Style = TFontStyle::fsRegular;
    drawing::drawGauge(canvas, 0, 1, Panel);
    EXPECT_EQ(image, once);
    drawing::drawGauge(canvas, 0, 1, Panel);
    EXPECT_EQ(image, once);
    EXPECT_EQ(canvas.Brush.Style, TBrushStyle::bsClear) << "the brush is left clear";
    EXPECT_EQ(canvas.Font.Style, TFontStyle::fsRegular);

    // The panel colour is the only thing that comes from outside.
    const QImage otherPanel = gaugeImage(0, 1, clBtnFace);
    int differing = 0;
    for (int y = 0; y < once.height(); ++y)
        for (int x = 0; x < once.width(); ++x)
            if (once.pixel(x, y) != otherPanel.pixel(x, y)) {
                ++differing;
                EXPECT_EQ(once.pixelColor(x, y), Panel);
            }
    EXPECT_EQ(differing, 171 * 2 + 154 * 2);
}

TEST(AlgorithmDrawing, MarkedCellsAreGreyInTheirPlaces)
{
    struct Case
    {
        int set, task;
        QSet<int> grey;
    };
    const Case cases[] = {
        { 0, 1, { 1, 4, 7 } },
        { 0, 5, { 1, 2, 3, 6 } },
        { 1, 4, { 5, 7, 8, 9 } },
        { 2, 4, { 2, 4, 5, 6 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " task " << c.task);
        const QImage d = diagramImage(c.set, c.task);
        for (int cell = 1; cell <= 9; ++cell) {
            const QPoint corner = drawing::cellCorner(cell);
            const int x = corner.x(), y = corner.y();
            const QColor inside = c.grey.contains(cell) ? clGray : clWhite;
            EXPECT_EQ(d.pixelColor(x + 1, y + 1), inside) << "cell " << cell;
            EXPECT_EQ(d.pixelColor(x + 14, y + 14), inside) << "cell " << cell;
            EXPECT_EQ(d.pixelColor(x + 8, y + 8), inside) << "cell " << cell;
            // A one-pixel black outline, 16 x 16 with it.
            for (int i = 0; i < 16; ++i) {
                EXPECT_TRUE(black(d, x + i, y)) << "cell " << cell;
                EXPECT_TRUE(black(d, x + i, y + 15)) << "cell " << cell;
                EXPECT_TRUE(black(d, x, y + i)) << "cell " << cell;
                EXPECT_TRUE(black(d, x + 15, y + i)) << "cell " << cell;
            }
            EXPECT_EQ(d.pixelColor(x + 16, y + 8), clWhite) << "cell " << cell;
            EXPECT_EQ(d.pixelColor(x + 8, y + 16), clWhite) << "cell " << cell;
        }
    }
}

TEST(AlgorithmDrawing, FrameAndMarginsAroundTheGrid)
{
    const QImage d = diagramImage(0, 1);
    ASSERT_EQ(d.size(), QSize(97, 82));
    // The frame along every edge.
    for (int x = 0; x < 97; ++x) {
        EXPECT_TRUE(black(d, x, 0)) << x;
        EXPECT_TRUE(black(d, x, 81)) << x;
    }
    for (int y = 0; y < 82; ++y) {
        EXPECT_TRUE(black(d, 0, y)) << y;
        EXPECT_TRUE(black(d, 96, y)) << y;
    }
    // Inside the frame everything but the grid is white: the grid spans (16, 9)-(79, 72), leaving 16
    // pixels on the left, 17 on the right and 9 above and below, the frame included.
    QRect grid;
    for (int y = 1; y < 81; ++y)
        for (int x = 1; x < 96; ++x)
            if (d.pixelColor(x, y) != clWhite)
                grid |= QRect(x, y, 1, 1);
    EXPECT_EQ(grid, QRect(QPoint(16, 9), QPoint(79, 72)));
    EXPECT_EQ(grid.left(), 16);
    EXPECT_EQ(97 - 1 - grid.right(), 17);
    EXPECT_EQ(grid.top(), 9);
    EXPECT_EQ(82 - 1 - grid.bottom(), 9);
}

TEST(AlgorithmDrawing, RepaintsTheWholePictureTheSameEachTime)
{
    const QImage once = diagramImage(0, 1);
    QImage image(drawing::AlgorithmWidth, drawing::AlgorithmHeight, QImage::Format_RGB32);
    image.fill(clRed);
    TCanvas canvas(image);
    canvas.Pen.Width = 3;
    canvas.Brush.Style = TBrushStyle::bsClear;
    drawing::drawAlgorithm(canvas, 2, 3);
    drawing::drawAlgorithm(canvas, 0, 1);
    EXPECT_EQ(image, once);
    drawing::drawAlgorithm(canvas, 0, 1);
    EXPECT_EQ(image, once);
}
