#include "widgets/Canvas.h"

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

// The ratio the canvas draws at; below 1 the bitmap is drawn as at 1, as QPainter does.
double ratioOf(const QImage &image)
{
    return std::max(1.0, image.devicePixelRatio());
}

// A pen of `width` pixels in device pixels: the same everywhere on the picture, so that at a
// fractional ratio two lines of one width look alike, never one pixel and its neighbour two.
int deviceWidth(int width, double ratio)
{
    return std::max(1, static_cast<int>(std::lround(std::max(width, 1) * ratio)));
}

// A painter over the bitmap's device pixels, unscaled whatever its ratio: the canvas maps its logical
// geometry to device pixels by its own rules, which a painter's scaling would round over again.
class DevicePainter : public QPainter
{
public:
    explicit DevicePainter(QImage &image)
    {
        if (image.devicePixelRatio() != 1.0)
            m_pixels
                = QImage(image.bits(), image.width(), image.height(), image.bytesPerLine(), image.format());
        begin(m_pixels.isNull() ? &image : &m_pixels);
        beginAliased(*this);
    }
    // The view over the pixels must outlive the painting.
    ~DevicePainter() { end(); }
    DevicePainter(const DevicePainter &) = delete;
    DevicePainter &operator=(const DevicePainter &) = delete;

private:
    QImage m_pixels;
};

// Degrees, counter-clockwise on screen from the positive x axis, of the ellipse point on the ray from
// the centre through (x, y), as the parameter angle that QPainterPath's arcs take.
double parameterAngle(double cx, double cy, double rx, double ry, double x, double y)
{
    const double ux = rx > 0 ? (x - cx) / rx : 0.0;
    const double uy = ry > 0 ? (cy - y) / ry : 0.0;
    return std::atan2(uy, ux) * 180.0 / std::numbers::pi;
}

} // namespace

int deviceEdge(int x, double ratio)
{
    return static_cast<int>(std::floor(x * ratio + 0.5));
}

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
        const double ratio = ratioOf(image);
        const int left = deviceEdge(r.Left, ratio), top = deviceEdge(r.Top, ratio);
        DevicePainter p(image);
        p.fillRect(QRect(left, top, deviceEdge(r.Right, ratio) - left, deviceEdge(r.Bottom, ratio) - top),
                   Brush.Color);
    }
    if (m_changed)
        m_changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    QImage &image = m_surface();
    if (x2 > x1 && y2 > y1) {
        const double ratio = ratioOf(image);
        const int w = deviceWidth(Pen.Width, ratio);
        x1 = deviceEdge(x1, ratio);
        y1 = deviceEdge(y1, ratio);
        x2 = deviceEdge(x2, ratio);
        y2 = deviceEdge(y2, ratio);
        DevicePainter p(image);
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
    const double ratio = ratioOf(image);
    if (Pen.Width <= 1) {
        // A ray's point stands for its pixel's centre, wherever that falls among the device pixels.
        const auto devicePoint
            = [ratio](int x, int y) { return QPointF((x + 0.5) * ratio - 0.5, (y + 0.5) * ratio - 0.5); };
        thinEllipticCurve(image, deviceWidth(1, ratio), deviceEdge(x1, ratio), deviceEdge(y1, ratio),
                          deviceEdge(x2, ratio), deviceEdge(y2, ratio), devicePoint(x3, y3),
                          devicePoint(x4, y4), closed);
    } else {
        wideEllipticCurve(image, Pen.Width, x1, y1, x2, y2, x3, y3, x4, y4, closed);
    }
    if (m_changed)
        m_changed();
}

// One pixel wide, the curve is the rim of the digital ellipse: the pixels whose centres lie inside the
// ellipse through the box's edges and that have a side neighbour outside it. The rim covers exactly
// the box's pixels and is as symmetric as the box. In device pixels, `thickness` of them, the
// neighbour is that many pixels away: the rim of ratio 1 at that ratio's resolution.
void TCanvas::thinEllipticCurve(QImage &image, int thickness, int x1, int y1, int x2, int y2, QPointF from,
                                QPointF to, bool closed)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    const int t = thickness;
    const double cx = (x1 + x2 - 1) / 2.0;
    const double cy = (y1 + y2 - 1) / 2.0;
    const double rx = (x2 - x1) / 2.0;
    const double ry = (y2 - y1) / 2.0;
    const auto inside = [&](int x, int y) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0;
    };
    const double start = parameterAngle(cx, cy, rx, ry, from.x(), from.y());
    double span = std::fmod(parameterAngle(cx, cy, rx, ry, to.x(), to.y()) - start + 720.0, 360.0);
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
        const double a = degrees * std::numbers::pi / 180.0;
        return QPointF(cx + (rx - shrink) * std::cos(a), cy - (ry - shrink) * std::sin(a));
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
                && !(inside(x - t, y) && inside(x + t, y) && inside(x, y - t) && inside(x, y + t))
                && onCurve(x, y))
                plot(x, y, clBlack);
    if (closed && !whole) {
        // The straight side, between the rim's middles at the two ends, as thick as the rim.
        const QPointF a = pointAt(start, t / 2.0), b = pointAt(start + span, t / 2.0);
        const double lead = (t - 1) / 2.0;
        const int steps
            = static_cast<int>(std::ceil(std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()))));
        for (int i = 0; i <= steps; ++i) {
            const double f = steps == 0 ? 0.0 : double(i) / steps;
            const int x = static_cast<int>(std::lround(a.x() + (b.x() - a.x()) * f - lead));
            const int y = static_cast<int>(std::lround(a.y() + (b.y() - a.y()) * f - lead));
            for (int dy = 0; dy < t; ++dy)
                for (int dx = 0; dx < t; ++dx)
                    plot(x + dx, y + dy, clBlack);
        }
    }
}

// Wider pens: the path through the box's edges, stroked centred on it; at a ratio the same path and
// pen in device pixels.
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

    const double ratio = ratioOf(image);
    const QRectF deviceBox(box.x() * ratio, box.y() * ratio, box.width() * ratio, box.height() * ratio);
    QPainterPath path;
    path.arcMoveTo(deviceBox, start);
    path.arcTo(deviceBox, start, span);
    if (closed)
        path.closeSubpath();
    DevicePainter p(image);
    p.setPen(blackPen(deviceWidth(w, ratio)));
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
        const double ratio = ratioOf(image);
        const int w = deviceWidth(Pen.Width, ratio);
        DevicePainter p(image);
        if (w == 1) {
            // A one-pixel stroke takes whole numbers as pixel centres.
            p.setPen(blackPen(1));
            p.drawLine(QPointF(deviceEdge(m_penPos.x(), ratio), deviceEdge(m_penPos.y(), ratio)),
                       QPointF(deviceEdge(x, ratio), deviceEdge(y, ratio)));
        } else if (Pen.Width <= 1) {
            // A one-pixel line that the ratio makes wider: through its pixels' centres from the near
            // side of the first to the near side of the one left out, the one that ratio 1 leaves out.
            QPoint from = m_penPos, end = to;
            const QPoint d = to - m_penPos;
            if (std::abs(d.x()) >= std::abs(d.y()) ? d.x() < 0 : d.y() < 0)
                std::swap(from, end);
            const QPointF first = QPointF(from) + QPointF(0.5, 0.5);
            const QPointF along = QPointF(end - from);
            const QPointF back = along * (0.5 / std::hypot(along.x(), along.y()));
            QPen pen = blackPen(w);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine((first - back) * ratio, (first + along - back) * ratio);
        } else {
            // Wider ones are filled outlines.
            const QPointF o(centring(Pen.Width), centring(Pen.Width));
            p.setPen(blackPen(w));
            p.drawLine((QPointF(m_penPos) + o) * ratio, (QPointF(to) + o) * ratio);
        }
    }
    m_penPos = to;
    if (m_changed)
        m_changed();
}

void TCanvas::TextOut(int x, int y, const QString &text)
{
    QImage &image = m_surface();
    const double ratio = ratioOf(image);
    const QFont f = qtFont();
    // The pen moves by the text's logical width, the same at every ratio.
    const int advance = QFontMetrics(f, &image).horizontalAdvance(text);
    {
        // At a ratio the font is set at its device size, as the widgets' text is.
        QFont deviceFont = f;
        if (ratio != 1.0)
            deviceFont.setPixelSize(static_cast<int>(std::lround(f.pixelSize() * ratio)));
        DevicePainter p(image);
        const QFontMetrics fm(deviceFont, p.device());
        const int left = deviceEdge(x, ratio), top = deviceEdge(y, ratio);
        if (Brush.Style == TBrushStyle::bsSolid)
            p.fillRect(QRect(left, top, fm.horizontalAdvance(text), fm.height()), Brush.Color);
        p.setFont(deviceFont);
        p.setPen(Font.Color);
        p.drawText(QPoint(left, top + fm.ascent()), text);
    }
    m_penPos = QPoint(x + advance, y);
    if (m_changed)
        m_changed();
}

} // namespace platform
