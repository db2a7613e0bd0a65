#include "PictureText.h"

#include "widgets/Canvas.h"
#include "widgets/Image.h"

#include <QFontMetrics>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace platform;

namespace {

const QColor Paper(255, 255, 0);
// No test sets a pen colour, so this has to be the colour a new canvas draws with.
const QColor Ink = clBlack;
const QColor Fill(0, 160, 255);

// RGB32 has no transparency, so pixels read back are opaque and compare equal to QColor::rgb().
QImage paper(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Paper);
    return image;
}

QColor at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

TEST(Canvas, FillRectLeavesOutTheRightAndBottomEdges)
{
    QImage image = paper(6, 5);
    TCanvas canvas(image);
    canvas.Brush.Color = Fill;
    // Right and bottom are excluded: columns 1 to 3 and rows 1 to 2 are filled.
    canvas.FillRect(Rect(1, 1, 4, 3));
    EXPECT_EQ(rows(image, Fill), (QStringList { "......", ".###..", ".###..", "......", "......" }));

    canvas.Brush.Style = TBrushStyle::bsClear;
    // Set after the style, so this also pins that a new colour leaves a clear brush clear.
    canvas.Brush.Color = Ink;
    canvas.FillRect(Rect(0, 0, 6, 5));
    EXPECT_EQ(rows(image, Ink), (QStringList { "......", "......", "......", "......", "......" }));
}

TEST(Canvas, RectangleOutlinesInsideItsAreaWithThePenWidth)
{
    QImage image = paper(7, 6);
    TCanvas canvas(image);
    canvas.Brush.Color = Fill;
    // The area is columns 1 to 5 and rows 1 to 4; the pen takes its outermost ring and the brush
    // gets the 3 by 2 pixels left.
    canvas.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(rows(image, Ink),
              (QStringList { ".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......." }));
    EXPECT_EQ(rows(image, Fill),
              (QStringList { ".......", ".......", "..###..", "..###..", ".......", "......." }));

    image.fill(Paper);
    canvas.Pen.Width = 2;
    canvas.Brush.Style = TBrushStyle::bsClear;
    // The two-pixel pen grows inwards only: of 7 by 6 pixels, columns 2 to 4 and rows 2 to 3
    // remain free.
    canvas.Rectangle(0, 0, 7, 6);
    EXPECT_EQ(rows(image, Ink),
              (QStringList { "#######", "#######", "##...##", "##...##", "#######", "#######" }));
    EXPECT_EQ(at(image, 3, 2), Paper) << "a clear brush fills nothing";
}

TEST(Canvas, OnePixelLineLeavesOutItsEndPoint)
{
    QImage image = paper(7, 3);
    TCanvas canvas(image);
    canvas.MoveTo(1, 1);
    canvas.LineTo(5, 1);
    EXPECT_EQ(rows(image, Ink), (QStringList { ".......", ".####..", "......." }));
    // The pen moves to the point given even though that pixel is not painted, so joined strokes
    // leave no gap.
    EXPECT_EQ(canvas.PenPos(), QPoint(5, 1));

    // The next stroke starts where the last one ended.
    canvas.LineTo(5, 3);
    // The stroke to (5, 3) paints rows 1 and 2; its end point would lie below the three-row image.
    EXPECT_EQ(at(image, 5, 1), Ink);
    EXPECT_EQ(at(image, 5, 2), Ink);

    // Leftwards and upwards the start is the pixel left out.
    image.fill(Paper);
    canvas.MoveTo(5, 1);
    canvas.LineTo(1, 1);
    // The same four pixels as in the rightward stroke: column 1, now the end, is painted and
    // column 5, the start, is not.
    EXPECT_EQ(rows(image, Ink), (QStringList { ".......", ".####..", "......." }));
    image.fill(Paper);
    canvas.MoveTo(3, 2);
    canvas.LineTo(3, 0);
    EXPECT_EQ(rows(image, Ink), (QStringList { "...#...", "...#...", "......." }));
}

TEST(Canvas, WideLinesAreCentredOnTheirPoints)
{
    QImage image = paper(9, 9);
    TCanvas canvas(image);
    canvas.Pen.Width = 2;
    canvas.MoveTo(4, 2);
    canvas.LineTo(4, 7);
    // Two pixels wide, one either side of x = 4, over the whole length.
    for (int y = 2; y < 7; ++y) {
        EXPECT_EQ(at(image, 3, y), Ink) << y;
        EXPECT_EQ(at(image, 4, y), Ink) << y;
        EXPECT_EQ(at(image, 2, y), Paper) << y;
        EXPECT_EQ(at(image, 5, y), Paper) << y;
    }

    image.fill(Paper);
    canvas.Pen.Width = 3;
    canvas.MoveTo(1, 4);
    canvas.LineTo(8, 4);
    // Columns near the ends are left out, as the shape of the line's ends is not what is tested.
    // Three pixels can't lie evenly about y = 4, so the check asks for three inked rows, row 4
    // among them.
    for (int x = 2; x < 7; ++x) {
        int across = 0;
        for (int y = 0; y < 9; ++y)
            across += at(image, x, y) == Ink;
        EXPECT_EQ(across, 3) << x;
        EXPECT_EQ(at(image, x, 4), Ink) << x;
    }
}

// The canvas keeps the pixels a wide line covered when first stroked: a line drawn again covers what
// a fresh stroke covers, whatever was stroked in between, on bitmaps of other sizes (clipped
// otherwise) or ratios among them.
TEST(Canvas, AWideLineDrawnAgainCoversWhatAFreshStrokeCovers)
{
    struct Line
    {
        QSize size;
        double ratio;
        int width;
        QPoint from, to;
    };
    const Line lines[] = {
        { { 12, 10 }, 1.0, 2, { 1, 8 }, { 10, 2 } },  { { 12, 10 }, 1.0, 3, { 1, 8 }, { 10, 2 } },
        { { 12, 10 }, 1.0, 3, { -3, 4 }, { 20, 5 } }, // through both sides
        { { 6, 10 }, 1.0, 3, { -3, 4 }, { 20, 5 } }, // the same, cut shorter by the bitmap
        { { 12, 10 }, 2.0, 2, { 1, 8 }, { 10, 2 } },  { { 12, 10 }, 1.5, 3, { 1, 8 }, { 10, 2 } },
        { { 12, 10 }, 1.0, 2, { 6, 5 }, { 6, 5 } }, // a dot
    };
    const auto drawn = [](const Line &l) {
        QImage image(deviceEdge(l.size.width(), l.ratio), deviceEdge(l.size.height(), l.ratio),
                     QImage::Format_RGB32);
        image.setDevicePixelRatio(l.ratio);
        image.fill(Paper);
        TCanvas canvas(image);
        canvas.Pen.Width = l.width;
        canvas.MoveTo(l.from.x(), l.from.y());
        canvas.LineTo(l.to.x(), l.to.y());
        return image;
    };
    std::vector<QImage> fresh;
    for (const Line &l : lines) {
        forgetLineStamps();
        fresh.push_back(drawn(l));
    }
    forgetLineStamps();
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < std::size(lines); ++i)
            EXPECT_EQ(drawn(lines[i]), fresh[i]) << "line " << i << ", round " << round;
}

// The first four arguments are the box, the next two a point on the start ray, the last two one on
// the end ray. Both rays leave the centre, and counter-clockwise is as seen on the screen, with y
// growing downwards.
TEST(Canvas, ChordRunsCounterClockwiseFromTheStartRay)
{
    // A circle in the box (0, 0)-(21, 21): pixels 0..20, centre pixel (10, 10).
    QImage image = paper(21, 21);
    TCanvas canvas(image);
    canvas.Brush.Color = Fill;
    // From the right over the top to the left: the upper half.
    canvas.Chord(0, 0, 21, 21, 21, 10, 0, 10);
    EXPECT_EQ(at(image, 10, 4), Fill);
    EXPECT_EQ(at(image, 4, 8), Fill);
    EXPECT_EQ(at(image, 10, 16), Paper);
    EXPECT_EQ(at(image, 10, 0), Ink) << "the curve is outlined";
    EXPECT_EQ(at(image, 0, 10), Ink);
    EXPECT_EQ(at(image, 20, 10), Ink);
    EXPECT_EQ(at(image, 10, 20), Paper);
    EXPECT_EQ(at(image, 0, 0), Paper) << "the corner of the box is outside the circle";
    // The box is symmetric about column 10, and so is what is drawn in it.
    for (const QColor &colour : { Ink, Fill })
        for (const QString &row : rows(image, colour)) {
            // A row that reads the same backwards is symmetric about column 10, the middle one of
            // 0 to 20.
            QString mirrored = row;
            std::reverse(mirrored.begin(), mirrored.end());
            EXPECT_EQ(row, mirrored);
        }

    // Swapping the rays gives the lower half.
    image.fill(Paper);
    canvas.Chord(0, 0, 21, 21, 0, 10, 21, 10);
    EXPECT_EQ(at(image, 10, 16), Fill);
    EXPECT_EQ(at(image, 10, 4), Paper);
    EXPECT_EQ(at(image, 10, 20), Ink);
    EXPECT_EQ(at(image, 10, 0), Paper);

    // A one-pixel outline keeps within the box, right and bottom edges excluded.
    image = paper(23, 23);
    TCanvas boxed(image);
    // Start and end on the same ray give the whole circle, so the outline touches all four sides
    // of the box: first at row and column 1, last at 21.
    boxed.Chord(1, 1, 22, 22, 1, 1, 1, 1);
    const QStringList ink = rows(image, Ink);
    EXPECT_EQ(ink.first(), QString(23, QLatin1Char('.')));
    EXPECT_EQ(ink.last(), QString(23, QLatin1Char('.')));
    EXPECT_TRUE(ink[1].contains(QLatin1Char('#')));
    EXPECT_TRUE(ink[21].contains(QLatin1Char('#')));
    for (const QString &row : ink) {
        EXPECT_EQ(row[0], QLatin1Char('.'));
        EXPECT_EQ(row[22], QLatin1Char('.'));
    }
    EXPECT_EQ(ink[11][1], QLatin1Char('#'));
    EXPECT_EQ(ink[11][21], QLatin1Char('#'));
}

TEST(Canvas, ArcDrawsOnlyTheCurveFromStartToEnd)
{
    QImage image = paper(21, 21);
    TCanvas canvas(image);
    canvas.Brush.Color = Fill;
    // A quarter from straight up counter-clockwise to the left.
    canvas.Arc(0, 0, 21, 21, 10, 0, 0, 10);
    EXPECT_EQ(at(image, 10, 0), Ink);
    EXPECT_EQ(at(image, 0, 10), Ink);
    int upperLeft = 0, elsewhere = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            if (at(image, x, y) == Ink)
                ++((x <= 10 && y <= 10) ? upperLeft : elsewhere);
    // An eighth of a circle of radius 10 spans 10 / √2, about 7 pixels, so an unbroken quarter has
    // at least some 14.
    EXPECT_GE(upperLeft, 14);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(at(image, 20, 10), Paper) << "the right-hand quarter is not on the way";
    EXPECT_EQ(at(image, 10, 20), Paper);
    EXPECT_EQ(at(image, 16, 3), Paper);
    EXPECT_FALSE(colours(image).contains(Fill.rgb())) << "an arc fills nothing";

    // The other way round it is the remaining three quarters.
    image.fill(Paper);
    canvas.Arc(0, 0, 21, 21, 0, 10, 10, 0);
    EXPECT_EQ(at(image, 20, 10), Ink);
    EXPECT_EQ(at(image, 10, 20), Ink);
    // A pixel near the middle of the quarter that was drawn before and is now the part left out.
    EXPECT_EQ(at(image, 3, 3), Paper);
}

TEST(Canvas, WideArcIsCentredOnTheCircleThroughTheBox)
{
    // Radius 10 about (10, 10) in the pixel grid's corner coordinates: the top of the curve is the
    // row pair either side of y = 0 for a two-pixel pen, so row 0 shows.
    QImage image = paper(30, 30);
    TCanvas canvas(image);
    canvas.Pen.Width = 2;
    // The box from 5 to 25 has its centre at (15, 15) and radius 10. The top of the curve is
    // therefore at y = 5, and the pen covers rows 4 and 5 there.
    canvas.Arc(5, 5, 25, 25, 25, 15, 5, 15);
    EXPECT_EQ(at(image, 14, 4), Ink);
    EXPECT_EQ(at(image, 15, 5), Ink);
    EXPECT_EQ(at(image, 15, 3), Paper);
    EXPECT_EQ(at(image, 15, 7), Paper);
    // A stroke from the centre to the curve meets it.
    canvas.MoveTo(15, 15);
    canvas.LineTo(15, 5);
    EXPECT_EQ(at(image, 15, 10), Ink);
}

TEST(Canvas, ShapesAndTextHaveNoInBetweenColours)
{
    QImage image = paper(60, 40);
    TCanvas canvas(image);
    canvas.Brush.Color = Fill;
    canvas.Chord(2, 2, 38, 30, 38, 10, 2, 20);
    canvas.Pen.Width = 3;
    canvas.MoveTo(3, 37);
    // Slanted and curved strokes and the edges of letters are where smoothing would mix colours;
    // level lines would not show it.
    canvas.LineTo(57, 5);
    canvas.Arc(10, 5, 55, 39, 50, 39, 10, 5);
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font.Name = QStringLiteral("Times New Roman");
    canvas.Font.Size = 15;
    canvas.TextOut(30, 10, QStringLiteral("8@"));
    // Equality of the sets also demands that paper, ink and fill are each still to be seen.
    EXPECT_EQ(colours(image), (QSet<QRgb> { Paper.rgb(), Ink.rgb(), Fill.rgb() }));
}

TEST(Canvas, TextOutPutsTheTextCellsCornerAtThePoint)
{
    QImage image = paper(60, 40);
    TCanvas canvas(image);
    canvas.Font.Name = QStringLiteral("Arial");
    canvas.Font.Size = 15;
    canvas.Font.Color = clBlack;
    canvas.Brush.Color = Fill;
    canvas.TextOut(5, 3, QStringLiteral("H"));

    // Given the image, the metrics are taken at its resolution, the one the canvas draws at.
    const QFontMetrics fm(canvas.qtFont(), &image);
    // 15 × 96 / 72 = 20.
    EXPECT_EQ(canvas.qtFont().pixelSize(), 20) << "15 points at 96 pixels per inch";
    const int width = fm.horizontalAdvance(QStringLiteral("H"));
    // The solid brush fills exactly the cell; the ink sits on the baseline, ascent below the top.
    int inkBottom = -1, inkTop = 1000;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool inCell = x >= 5 && x < 5 + width && y >= 3 && y < 3 + fm.height();
            const QColor c = at(image, x, y);
            if (!inCell) {
                EXPECT_EQ(c, Paper) << x << "," << y;
            } else if (c == Ink) {
                inkBottom = std::max(inkBottom, y);
                inkTop = std::min(inkTop, y);
            } else {
                EXPECT_EQ(c, Fill) << x << "," << y;
            }
        }
    // The baseline is at 3 + ascent, and H stands on it, so its lowest ink is in the row just
    // above.
    EXPECT_EQ(inkBottom, 3 + fm.ascent() - 1);
    EXPECT_GE(inkTop, 3 + fm.ascent() - fm.capHeight() - 1);
    // Text moves the pen to the right by its width, while y stays at the top of the cell.
    EXPECT_EQ(canvas.PenPos(), QPoint(5 + width, 3));

    // With a clear brush the text has no background.
    image.fill(Paper);
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.TextOut(5, 3, QStringLiteral("H"));
    EXPECT_EQ(colours(image), (QSet<QRgb> { Paper.rgb(), Ink.rgb() }));
    // Compares with a second canvas whose solid brush has the paper's colour: the font is copied,
    // so only the way the background is treated differs.
    EXPECT_EQ(rows(image, Ink).join(QString()), [&] {
        QImage again = paper(60, 40);
        TCanvas other(again);
        other.Font = canvas.Font;
        other.Brush.Color = Paper;
        other.TextOut(5, 3, QStringLiteral("H"));
        return rows(again, Ink).join(QString());
    }()) << "the same ink whatever the brush";
}

TEST(Canvas, ThePenMovesByTheTextsWidthInTheFontItWasWrittenIn)
{
    QImage image = paper(60, 40);
    TCanvas canvas(image);
    canvas.Font.Name = QStringLiteral("Times New Roman");
    canvas.Font.Size = 30;
    canvas.TextOut(2, 3, QStringLiteral("10"));
    const int width = QFontMetrics(canvas.qtFont(), &image).horizontalAdvance(QStringLiteral("10"));
    canvas.Font.Size = 8;
    EXPECT_EQ(canvas.PenPos(), QPoint(2 + width, 3));

    // A line from there starts at the text's end.
    image.fill(Paper);
    canvas.Font.Size = 30;
    canvas.TextOut(2, 3, QStringLiteral("10"));
    canvas.LineTo(2 + width, 30);
    EXPECT_EQ(at(image, 2 + width, 25), Ink);
}

TEST(Canvas, TextAboveTheImageShowsOnlyItsLowerPart)
{
    QImage image = paper(30, 30);
    TCanvas canvas(image);
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font.Name = QStringLiteral("Times New Roman");
    canvas.Font.Size = 30;
    // At 30 points the face is 40 pixels high, so starting at -16 cuts off the top of the cell but
    // leaves the minus at about row 10, inside the limits below.
    canvas.TextOut(5, -16, QStringLiteral("-"));
    // The minus of a 40-pixel face sits about a quarter of the way up from the baseline at y = 20.
    int inkRows = 0;
    for (int y = 0; y < 30; ++y) {
        bool any = false;
        for (int x = 0; x < 30; ++x)
            any = any || at(image, x, y) == Ink;
        if (any) {
            ++inkRows;
            EXPECT_GT(y, 5);
            EXPECT_LT(y, 18);
        }
    }
    // Needed because the limits in the loop are checked only on rows that have ink.
    EXPECT_GE(inkRows, 1);
}

TEST(Canvas, BoldStyleAndSizePersistBetweenTexts)
{
    QImage regular = paper(40, 30), bold = paper(40, 30);
    // Both canvases get the same settings but for the bold style, so a difference in ink comes
    // from that alone.
    TCanvas a(regular), b(bold);
    for (TCanvas *c : { &a, &b }) {
        c->Brush.Style = TBrushStyle::bsClear;
        c->Font.Name = QStringLiteral("Times New Roman");
        c->Font.Size = 18;
    }
    b.Font.Style = TFontStyle::fsBold;
    a.TextOut(2, 0, QStringLiteral("+"));
    b.TextOut(2, 0, QStringLiteral("+"));
    b.TextOut(20, 0, QStringLiteral("+"));
    // Counts ink in columns x0 up to but not including x1. Each half of the bold image must hold
    // one plus sign: the first starts at 2, the second at 20.
    auto inkCount = [](const QImage &im, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = x0; x < x1; ++x)
                n += im.pixelColor(x, y) == clBlack;
        return n;
    };
    EXPECT_GT(inkCount(bold, 0, 20), inkCount(regular, 0, 20));
    EXPECT_EQ(inkCount(bold, 20, 40), inkCount(bold, 0, 20)) << "the second text keeps the bold face";
}

TEST(Image, MakesItsBitmapAtItsSizeOnFirstDrawingAndShowsIt)
{
    TImage image;
    image.resize(30, 20);
    EXPECT_TRUE(image.picture().isNull());
    // The colour set through this call serves the next one, so Canvas() has to give the same
    // canvas each time.
    image.Canvas().Brush.Color = Fill;
    image.Canvas().FillRect(Rect(0, 0, 10, 10));
    ASSERT_EQ(image.picture().size(), QSize(30, 20));
    EXPECT_EQ(image.picture().pixelColor(9, 9), Fill);
    // The filled area ends at pixel (9, 9); the rest of a new bitmap is white.
    EXPECT_EQ(image.picture().pixelColor(10, 10), clWhite);

    // The bitmap keeps its size; what is drawn later shows in the control.
    image.resize(50, 50);
    image.Canvas().Brush.Color = clGray;
    image.Canvas().FillRect(Rect(20, 0, 30, 20));
    EXPECT_EQ(image.picture().size(), QSize(30, 20));
    const QImage shown = image.grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 5), Fill);
    // Shows too that the picture is not stretched to the control: at 50 pixels wide, column 25
    // would show the bitmap's column 15, which is white.
    EXPECT_EQ(shown.pixelColor(25, 5), clGray);
}
