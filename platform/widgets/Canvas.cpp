#include "platform/widgets/Canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

QPen blackPen(int width)
{
    QPen pen(clBlack);
    pen.setStyle(Qt::SolidLine);
    pen.setWidth(width < 1 ? 1 : width);
    // One-pixel lines leave out their last pixel; wider ones end round.
    pen.setCapStyle(width <= 1 ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Where a wide pen is centred within the pixel of its point: odd widths on the pixel's centre, even
// widths on its top-left corner. Either way the stroke covers that pixel.
double centring(int width)
{
    return width % 2 != 0 ? 0.5 : 0.0;
}

void beginAliased(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// Degrees, counter-clockwise on screen from the positive x axis, of the ellipse point on the ray from
// the centre through (x, y), as the parameter angle that QPainterPath's arcs take.
double parameterAngle(double cx, double cy, double rx, double ry, double x, double y)
{
    const double ux = rx > 0 ? (x - cx) / rx : 0.0;
    const double uy = ry > 0 ? (cy - y) / ry : 0.0;
    return std::atan2(uy, ux) * 180.0 / std::numbers::pi;
}

} // namespace

TCanvas::TCanvas(QImage &image) : m_surface([&image]() -> QImage & { return image; }) { }

TCanvas::TCanvas(std::function<QImage &()> surface, std::function<void()> changed)
    : m_surface(std::move(surface)), m_changed(std::move(changed))
{
}

QFont TCanvas::qtFont() const
{
    QFont f = vclFont(Font.Name, Font.Size, Font.Style == TFontStyle::fsBold);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

void TCanvas::FillRect(const TRect &r)
{
    QImage &image = m_surface();
    if (Brush.Style == TBrushStyle::bsSolid && r.Right > r.Left && r.Bottom > r.Top) {
        QPainter p(&image);
        beginAliased(p);
        p.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), Brush.Color);
    }
    if (m_changed)
        m_changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    QImage &image = m_surface();
    if (x2 > x1 && y2 > y1) {
        QPainter p(&image);
        beginAliased(p);
        const int w = Pen.Width < 1 ? 1 : Pen.Width;
        if (Brush.Style == TBrushStyle::bsSolid)
            p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), Brush.Color);
        const int across = std::min(w, x2 - x1);
        const int down = std::min(w, y2 - y1);
        p.fillRect(QRect(x1, y1, x2 - x1, down), clBlack);
        p.fillRect(QRect(x1, y2 - down, x2 - x1, down), clBlack);
        p.fillRect(QRect(x1, y1, across, y2 - y1), clBlack);
        p.fillRect(QRect(x2 - across, y1, across, y2 - y1), clBlack);
    }
    if (m_changed)
        m_changed();
}

void TCanvas::ellipticCurve(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, bool closed)
{
    QImage &image = m_surface();
    const int w = Pen.Width < 1 ? 1 : Pen.Width;
    if (w == 1)
        thinEllipticCurve(image, x1, y1, x2, y2, x3, y3, x4, y4, closed);
    else
        wideEllipticCurve(image, w, x1, y1, x2, y2, x3, y3, x4, y4, closed);
    if (m_changed)
        m_changed();
}

// One pixel wide, the curve is the rim of the digital ellipse: the pixels whose centres lie inside the
// ellipse through the box's edges and that have a side neighbour outside it. The rim covers exactly
// the box's pixels and is as symmetric as the box.
void TCanvas::thinEllipticCurve(QImage &image, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                bool closed)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    const double cx = (x1 + x2 - 1) / 2.0;
    const double cy = (y1 + y2 - 1) / 2.0;
    const double rx = (x2 - x1) / 2.0;
    const double ry = (y2 - y1) / 2.0;
    const auto inside = [&](int x, int y) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0;
    };
    const double start = parameterAngle(cx, cy, rx, ry, x3, y3);
    double span = std::fmod(parameterAngle(cx, cy, rx, ry, x4, y4) - start + 720.0, 360.0);
    const bool whole = span == 0.0;
    if (whole)
        span = 360.0;
    constexpr double eps = 1e-9;
    const auto onCurve = [&](int x, int y) {
        if (whole)
            return true;
        const double d = std::fmod(parameterAngle(cx, cy, rx, ry, x, y) - start + 720.0, 360.0);
        return d <= span + eps || d >= 360.0 - eps;
    };
    const auto pointAt = [&](double degrees, double shrink) {
        const double t = degrees * std::numbers::pi / 180.0;
        return QPointF(cx + (rx - shrink) * std::cos(t), cy - (ry - shrink) * std::sin(t));
    };
    // The chord's region is the side of the line between the curve's ends that holds the curve.
    const QPointF ps = pointAt(start, 0), pe = pointAt(start + span, 0), pm = pointAt(start + span / 2, 0);
    const auto side = [&](double x, double y) {
        return (pe.x() - ps.x()) * (y - ps.y()) - (pe.y() - ps.y()) * (x - ps.x());
    };
    const double curveSide = side(pm.x(), pm.y());
    const auto inRegion = [&](int x, int y) {
        if (whole)
            return true;
        const double s = side(x, y);
        return std::abs(s) < 1e-6 || (s > 0) == (curveSide > 0);
    };
    // Opaque colours into a 32-bit image are written straight into the scan line.
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        || image.format() == QImage::Format_ARGB32_Premultiplied;
    const auto plot = [&image, direct](int x, int y, const QColor &colour) {
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
            return;
        if (direct && colour.alpha() == 255)
            reinterpret_cast<QRgb *>(image.scanLine(y))[x] = colour.rgba();
        else
            image.setPixelColor(x, y, colour);
    };

    // Only pixels of the image can be plotted: the gauge's chord box lies mostly below it.
    const int left = std::max(x1, 0), right = std::min(x2, image.width());
    const int top = std::max(y1, 0), bottom = std::min(y2, image.height());
    if (closed && Brush.Style == TBrushStyle::bsSolid)
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (inside(x, y) && inRegion(x, y))
                    plot(x, y, Brush.Color);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (inside(x, y)
                && !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1))
                && onCurve(x, y))
                plot(x, y, clBlack);
    if (closed && !whole) {
        // The straight side, between the rim pixels at the two ends.
        const QPointF a = pointAt(start, 0.5), b = pointAt(start + span, 0.5);
        const int steps
            = static_cast<int>(std::ceil(std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()))));
        for (int i = 0; i <= steps; ++i) {
            const double f = steps == 0 ? 0.0 : double(i) / steps;
            plot(static_cast<int>(std::lround(a.x() + (b.x() - a.x()) * f)),
                 static_cast<int>(std::lround(a.y() + (b.y() - a.y()) * f)), clBlack);
        }
    }
}

// Wider pens: the path through the box's edges, stroked centred on it.
void TCanvas::wideEllipticCurve(QImage &image, int w, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                                int y4, bool closed)
{
    const double o = centring(w);
    const QRectF box
        = o > 0 ? QRectF(x1 + o, y1 + o, x2 - x1 - 1, y2 - y1 - 1) : QRectF(x1, y1, x2 - x1, y2 - y1);
    const QPointF c = box.center();
    const double rx = box.width() / 2, ry = box.height() / 2;
    const double start = parameterAngle(c.x(), c.y(), rx, ry, x3 + o, y3 + o);
    double span = std::fmod(parameterAngle(c.x(), c.y(), rx, ry, x4 + o, y4 + o) - start + 720.0, 360.0);
    if (span == 0.0)
        span = 360.0;

    QPainterPath path;
    path.arcMoveTo(box, start);
    path.arcTo(box, start, span);
    if (closed)
        path.closeSubpath();
    QPainter p(&image);
    beginAliased(p);
    p.setPen(blackPen(w));
    p.setBrush(closed && Brush.Style == TBrushStyle::bsSolid ? QBrush(Brush.Color) : QBrush(Qt::NoBrush));
    p.drawPath(path);
}

void TCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    ellipticCurve(x1, y1, x2, y2, x3, y3, x4, y4, true);
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    ellipticCurve(x1, y1, x2, y2, x3, y3, x4, y4, false);
}

void TCanvas::MoveTo(int x, int y)
{
    m_penPos = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    QImage &image = m_surface();
    const QPoint to(x, y);
    if (to != m_penPos || Pen.Width > 1) {
        QPainter p(&image);
        beginAliased(p);
        p.setPen(blackPen(Pen.Width));
        // A one-pixel stroke takes whole numbers as pixel centres; wider ones are filled outlines.
        const double o = Pen.Width <= 1 ? 0.0 : centring(Pen.Width);
        p.drawLine(QPointF(m_penPos) + QPointF(o, o), QPointF(to) + QPointF(o, o));
    }
    m_penPos = to;
    if (m_changed)
        m_changed();
}

void TCanvas::TextOut(int x, int y, const QString &text)
{
    QImage &image = m_surface();
    const QFont f = qtFont();
    const QFontMetrics fm(f, &image);
    const int advance = fm.horizontalAdvance(text);
    {
        QPainter p(&image);
        beginAliased(p);
        if (Brush.Style == TBrushStyle::bsSolid)
            p.fillRect(QRect(x, y, advance, fm.height()), Brush.Color);
        p.setFont(f);
        p.setPen(Font.Color);
        p.drawText(QPoint(x, y + fm.ascent()), text);
    }
    m_penPos = QPoint(x + advance, y);
    if (m_changed)
        m_changed();
}

} // namespace platform
