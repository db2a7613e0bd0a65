#pragma once
// A drawing surface with the original platform's canvas semantics: a pen, a brush and a font that
// persist between calls, a current point for MoveTo/LineTo, and shapes without antialiasing so that
// every pixel of a picture is exact.
//
// Geometry conventions:
// - Rectangles (FillRect, Rectangle) exclude their right and bottom edges: (0, 0, 3, 2) covers 3 x 2
//   pixels. A Rectangle's outline lies inside that area, Pen.Width pixels thick.
// - Ellipses (Chord, Arc) are inscribed in their box; a one-pixel outline covers exactly the box's
//   pixels, a wider pen is centred on the ellipse through the box's edges. The curve runs from the ray
//   through (x3, y3) counter-clockwise, as seen on screen, to the ray through (x4, y4).
// - Lines: a one-pixel line covers the pixels from its start up to, not including, its end; drawn
//   leftwards or upwards (along its longer direction) it is the other way round, as Qt's lines are.
//   A wider line has round ends and covers the pixels of its points: an odd width is centred on their
//   pixel centres, an even width on their top-left corners (a two-pixel line at x = 4 covers x = 3
//   and 4).
// - TextOut puts the top-left corner of the text cell (ascent plus descent high) at the point; with a
//   solid brush the cell is first filled with the brush colour, with a clear brush it is not.
//
// These hold in logical pixels whatever the image's devicePixelRatio R, so the drawings need not know
// it. At R > 1 the canvas draws in device pixels, so that a picture is as sharp as the text beside it
// instead of scaled up: an edge x falls on device pixel deviceEdge(x, R), a pen of w pixels is
// round(w * R) device pixels, text is set at R times its size. At R = 2 a one-pixel outline is two
// device pixels thick, and curves and slants take their finer course within each logical pixel. A
// fractional R keeps each pen's device width the same all over the picture (never resampled, never
// one line thinner than its twin) at the price of an edge up to half a device pixel off. At R = 1
// nothing differs from a canvas that knows no ratio.

#include "widgets/Vcl.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

inline TRect Rect(int left, int top, int right, int bottom)
{
    return TRect { left, top, right, bottom };
}

enum class TBrushStyle { bsSolid, bsClear };
enum class TFontStyle { fsRegular, fsBold };

// The pen is always solid black; only its width is set.
struct TPen
{
    int Width = 1;
};

struct TBrush
{
    QColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TFont
{
    QString Name = QStringLiteral("MS Sans Serif");
    // Points at 96 pixels per inch.
    int Size = 8;
    TFontStyle Style = TFontStyle::fsRegular;
    QColor Color = clWindowText;
};

// The device pixel on which the logical edge x falls at device pixel ratio `ratio`.
int deviceEdge(int x, double ratio);

// Forgets the pixels of every line with round ends stroked so far, as a new process starts without
// them: for measuring a first drawing.
void forgetLineStamps();

class DevicePainter;

class TCanvas
{
public:
    // Draws on an image that the caller keeps alive.
    explicit TCanvas(QImage &image);
    // Draws on the image that surface() returns at each operation (it may make the image on first
    // use); changed() runs after each operation.
    TCanvas(std::function<QImage &()> surface, std::function<void()> changed);
    ~TCanvas();
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

    // One painter over the bitmap for every operation from here to the scope's end, as for a whole
    // picture: beginning one for each operation cost more than most of them draw. What is drawn still
    // shows at once.
    class Batch
    {
    public:
        explicit Batch(TCanvas &canvas) : m_canvas(canvas) { ++m_canvas.m_batches; }
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        TCanvas &m_canvas;
    };

    TPen Pen;
    TBrush Brush;
    TFont Font;

    void FillRect(const TRect &r);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void TextOut(int x, int y, const QString &text);

    QPoint PenPos() const;

    // The font that Font stands for, as text is drawn with it at ratio 1 (no antialiasing).
    QFont qtFont() const;

private:
    DevicePainter &painter(QImage &image);
    // After each operation: the painter ended unless a batch holds it, and the change told.
    void finished();
    void ellipticCurve(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, bool closed);
    void thinEllipticCurve(QImage &image, int thickness, int x1, int y1, int x2, int y2, QPointF from,
                           QPointF to, bool closed);
    void wideEllipticCurve(QImage &image, int w, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                           int y4, bool closed);

    // The fonts Font stands for, at ratio 1 and at the bitmap's, made once for each setting of Font.
    struct Fonts
    {
        QString name;
        int size = 0;
        TFontStyle style = TFontStyle::fsRegular;
        double ratio = 1.0;
        QFont logical;
        QFont device;
    };
    const Fonts &fonts(double ratio);

    std::function<QImage &()> m_surface;
    std::function<void()> m_changed;
    // After TextOut the pen stands past the text, measured only once its place is asked for.
    struct Advance
    {
        QString text;
        QFont font;
    };
    mutable QPoint m_penPos;
    mutable std::optional<Advance> m_advance;
    std::vector<Fonts> m_fonts;
    std::unique_ptr<DevicePainter> m_painter;
    int m_batches = 0;
};

} // namespace platform
