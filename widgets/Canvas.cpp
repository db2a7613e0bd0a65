#include "widgets/Canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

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

// Opaque colours into a 32-bit image can be written straight into the scan lines, as a painter writes
// them.
bool writesDirectly(const QImage &image, const QColor &colour)
{
    return colour.alpha() == 255
        && (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            || image.format() == QImage::Format_ARGB32_Premultiplied);
}

// Qt strokes a line with round ends as a curved outline, at four times the cost of one with square
// ends. Stroked on a bitmap of the same size and format, the same line covers the same pixels, so
// the pixels each line covered when first stroked are kept as runs and written from them after.
class LineStamps
{
public:
    // The UI thread's.
    static LineStamps &instance()
    {
        static LineStamps stamps;
        return stamps;
    }

    void forget()
    {
        m_stamps.clear();
        m_scratch = QImage();
    }

    void draw(QImage &image, const QLineF &line, int width)
    {
        const Stamp &stamp = find(image, line, width);
        const QRgb black = clBlack.rgba();
        uchar *bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (const Run &run : stamp.runs)
            std::fill_n(reinterpret_cast<QRgb *>(bits + run.y * stride) + run.from, run.to - run.from, black);
    }

private:
    struct Run
    {
        int y;
        int from;
        int to;
    };
    struct Stamp
    {
        QLineF line;
        int width;
        QSize size;
        QImage::Format format;
        std::vector<Run> runs;
    };

    const Stamp &find(const QImage &image, const QLineF &line, int width)
    {
        for (const Stamp &s : m_stamps)
            if (s.line == line && s.width == width && s.size == image.size() && s.format == image.format())
                return s;
        // The gauges need a few dozen; a canvas that draws many lines keeps the latest.
        constexpr std::size_t kept = 256;
        if (m_stamps.size() == kept)
            m_stamps.erase(m_stamps.begin());
        m_stamps.push_back(Stamp { line, width, image.size(), image.format(), stroke(image, line, width) });
        return m_stamps.back();
    }

    std::vector<Run> stroke(const QImage &image, const QLineF &line, int width)
    {
        if (m_scratch.size() != image.size() || m_scratch.format() != image.format()) {
            m_scratch = QImage(image.size(), image.format());
            m_scratch.fill(clWhite);
        }
        {
            QPainter p(&m_scratch);
            beginAliased(p);
            p.setPen(blackPen(width));
            p.drawLine(line);
        }
        // Wherever the stroke fell, within its bounds and the pen's reach around them.
        const QRect reach = QRectF(line.p1(), line.p2())
                                .normalized()
                                .toAlignedRect()
                                .adjusted(-width - 1, -width - 1, width + 1, width + 1)
            & m_scratch.rect();
        const QRgb white = clWhite.rgba();
        std::vector<Run> runs;
        for (int y = reach.top(); y <= reach.bottom(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(m_scratch.scanLine(y));
            for (int x = reach.left(); x <= reach.right(); ++x) {
                if (row[x] == white)
                    continue;
                const int from = x;
                while (x <= reach.right() && row[x] != white)
                    row[x++] = white;
                runs.push_back(Run { y, from, x });
            }
        }
        return runs;
    }

    std::vector<Stamp> m_stamps;
    QImage m_scratch;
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

void forgetLineStamps()
{
    LineStamps::instance().forget();
}

int deviceEdge(int x, double ratio)
{
    return static_cast<int>(std::floor(x * ratio + 0.5));
}

TCanvas::TCanvas(QImage &image) : m_surface([&image]() -> QImage & { return image; }) { }

TCanvas::TCanvas(std::function<QImage &()> surface, std::function<void()> changed)
    : m_surface(std::move(surface)), m_changed(std::move(changed))
{
}

TCanvas::~TCanvas() = default;

TCanvas::Batch::~Batch()
{
    if (--m_canvas.m_batches == 0)
        m_canvas.m_painter.reset();
}

DevicePainter &TCanvas::painter(QImage &image)
{
    if (!m_painter)
        m_painter = std::make_unique<DevicePainter>(image);
    return *m_painter;
}

void TCanvas::finished()
{
    if (m_batches == 0)
        m_painter.reset();
    if (m_changed)
        m_changed();
}

QFont TCanvas::qtFont() const
{
    QFont f = vclFont(Font.Name, Font.Size, Font.Style == TFontStyle::fsBold);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

const TCanvas::Fonts &TCanvas::fonts(double ratio)
{
    for (const Fonts &f : m_fonts)
        if (f.name == Font.Name && f.size == Font.Size && f.style == Font.Style && f.ratio == ratio)
            return f;
    // A picture sets a few fonts in turn; a canvas that sets many keeps the latest.
    constexpr std::size_t kept = 8;
    if (m_fonts.size() == kept)
        m_fonts.erase(m_fonts.begin());
    Fonts made { Font.Name, Font.Size, Font.Style, ratio, qtFont(), {} };
    // At a ratio the font is set at its device size, as the widgets' text is.
    made.device = made.logical;
    if (ratio != 1.0)
        made.device.setPixelSize(static_cast<int>(std::lround(made.logical.pixelSize() * ratio)));
    m_fonts.push_back(std::move(made));
    return m_fonts.back();
}

QPoint TCanvas::PenPos() const
{
    if (m_advance) {
        // The text's logical width, the same at every ratio.
        m_penPos.rx() += QFontMetrics(m_advance->font, &m_surface()).horizontalAdvance(m_advance->text);
        m_advance.reset();
    }
    return m_penPos;
}

void TCanvas::FillRect(const TRect &r)
{
    QImage &image = m_surface();
    if (Brush.Style == TBrushStyle::bsSolid && r.Right > r.Left && r.Bottom > r.Top) {
        const double ratio = ratioOf(image);
        const int left = deviceEdge(r.Left, ratio), top = deviceEdge(r.Top, ratio);
        painter(image).fillRect(
            QRect(left, top, deviceEdge(r.Right, ratio) - left, deviceEdge(r.Bottom, ratio) - top),
            Brush.Color);
    }
    finished();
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
        DevicePainter &p = painter(image);
        if (Brush.Style == TBrushStyle::bsSolid)
            p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), Brush.Color);
        const int across = std::min(w, x2 - x1);
        const int down = std::min(w, y2 - y1);
        p.fillRect(QRect(x1, y1, x2 - x1, down), clBlack);
        p.fillRect(QRect(x1, y2 - down, x2 - x1, down), clBlack);
        p.fillRect(QRect(x1, y1, across, y2 - y1), clBlack);
        p.fillRect(QRect(x2 - across, y1, across, y2 - y1), clBlack);
    }
    finished();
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
    finished();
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
    const auto onCurveByAngle = [&](int x, int y) {
        const double d = std::fmod(parameterAngle(cx, cy, rx, ry, x, y) - start + 720.0, 360.0);
        return d <= span + eps || d >= 360.0 - eps;
    };
    // The same answer from the sides of the rays the curve runs between, without an arc tangent per
    // pixel; a pixel so near a ray that rounding could tell it apart is asked by its angle.
    const double startRad = start * std::numbers::pi / 180.0,
                 endRad = (start + span) * std::numbers::pi / 180.0;
    const double sx = std::cos(startRad), sy = std::sin(startRad), ex = std::cos(endRad),
                 ey = std::sin(endRad);
    const auto onCurve = [&](int x, int y) {
        if (whole)
            return true;
        const double ux = rx > 0 ? (x - cx) / rx : 0.0, uy = ry > 0 ? (cy - y) / ry : 0.0;
        const double afterStart = sx * uy - sy * ux, beforeEnd = ux * ey - uy * ex;
        const double near = 1e-6 * (std::abs(ux) + std::abs(uy));
        if (std::abs(afterStart) <= near || std::abs(beforeEnd) <= near)
            return onCurveByAngle(x, y);
        return span <= 180.0 ? afterStart > 0 && beforeEnd > 0 : afterStart > 0 || beforeEnd > 0;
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
    const auto plot = [&image](int x, int y, const QColor &colour) {
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
            return;
        if (writesDirectly(image, colour))
            reinterpret_cast<QRgb *>(image.scanLine(y))[x] = colour.rgba();
        else
            image.setPixelColor(x, y, colour);
    };
    const auto fillRow = [&image](int y, int from, int to, const QColor &colour) {
        if (from > to)
            return;
        if (writesDirectly(image, colour))
            std::fill(reinterpret_cast<QRgb *>(image.scanLine(y)) + from,
                      reinterpret_cast<QRgb *>(image.scanLine(y)) + to + 1, colour.rgba());
        else
            for (int x = from; x <= to; ++x)
                image.setPixelColor(x, y, colour);
    };
    // Only pixels of the image can be plotted: the gauge's chord box lies mostly below it.
    const int left = std::max(x1, 0), right = std::min(x2, image.width());
    const int top = std::max(y1, 0), bottom = std::min(y2, image.height());
    if (left >= right || top >= bottom)
        return;
    // inside() holds on each row for the pixels within a distance of the centre, the same on both
    // sides: each row's run of them, found by testing inside() itself, answers every inside() asked.
    struct Run
    {
        int lo = 0;
        int hi = -1;
        bool has(int x) const { return x >= lo && x <= hi; }
    };
    const int firstRow = top - t, rows = bottom - top + 2 * t;
    std::vector<Run> runs(static_cast<std::size_t>(rows));
    const int nearCentre = static_cast<int>(std::ceil(cx));
    for (int i = 0; i < rows; ++i) {
        const int y = firstRow + i;
        if (!inside(nearCentre, y))
            continue;
        const double v = (y - cy) / ry;
        int hi = std::max(nearCentre,
                          static_cast<int>(std::floor(cx + rx * std::sqrt(std::max(0.0, 1.0 - v * v)))));
        while (inside(hi + 1, y))
            ++hi;
        while (!inside(hi, y))
            --hi;
        runs[static_cast<std::size_t>(i)] = Run { x1 + x2 - 1 - hi, hi };
    }
    const auto runAt = [&](int y) -> const Run & { return runs[static_cast<std::size_t>(y - firstRow)]; };

    if (closed && Brush.Style == TBrushStyle::bsSolid)
        for (int y = top; y < bottom; ++y) {
            const Run &run = runAt(y);
            int from = std::max(run.lo, left), to = std::min(run.hi, right - 1);
            if (from > to)
                continue;
            // The line's side is linear along a row, so inRegion() holds on one end of the run: the
            // run is cut where it changes, found by halving.
            const bool first = inRegion(from, y), last = inRegion(to, y);
            if (!first && !last)
                continue;
            if (first != last) {
                int in = first ? from : to, out = first ? to : from;
                while (std::abs(out - in) > 1) {
                    const int mid = in + (out - in) / 2;
                    (inRegion(mid, y) ? in : out) = mid;
                }
                (first ? to : from) = in;
            }
            fillRow(y, from, to, Brush.Color);
        }
    for (int y = top; y < bottom; ++y) {
        const Run &run = runAt(y), &above = runAt(y - t), &below = runAt(y + t);
        const int from = std::max(run.lo, left), to = std::min(run.hi, right - 1);
        // A rim pixel has a neighbour t pixels away outside the ellipse: all but those between
        // lo + t and hi - t that have the ellipse t rows above and below them.
        const int innerFrom = std::max({ run.lo + t, above.lo, below.lo });
        const int innerTo = std::min({ run.hi - t, above.hi, below.hi });
        for (int x = from; x <= to; ++x) {
            if (x >= innerFrom && x <= innerTo)
                x = innerTo + 1;
            if (x <= to && onCurve(x, y))
                plot(x, y, clBlack);
        }
    }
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
    DevicePainter &p = painter(image);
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
    m_advance.reset();
    m_penPos = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    QImage &image = m_surface();
    const QPoint to(x, y);
    const QPoint start = PenPos();
    if (to != start || Pen.Width > 1) {
        const double ratio = ratioOf(image);
        const int w = deviceWidth(Pen.Width, ratio);
        if (w == 1) {
            // A one-pixel stroke takes whole numbers as pixel centres.
            DevicePainter &p = painter(image);
            p.setPen(blackPen(1));
            p.drawLine(QPointF(deviceEdge(start.x(), ratio), deviceEdge(start.y(), ratio)),
                       QPointF(deviceEdge(x, ratio), deviceEdge(y, ratio)));
        } else if (Pen.Width <= 1) {
            // A one-pixel line that the ratio makes wider: through its pixels' centres from the near
            // side of the first to the near side of the one left out, the one that ratio 1 leaves out.
            QPoint from = start, end = to;
            const QPoint d = to - start;
            if (std::abs(d.x()) >= std::abs(d.y()) ? d.x() < 0 : d.y() < 0)
                std::swap(from, end);
            const QPointF first = QPointF(from) + QPointF(0.5, 0.5);
            const QPointF along = QPointF(end - from);
            const QPointF back = along * (0.5 / std::hypot(along.x(), along.y()));
            QPen pen = blackPen(w);
            pen.setCapStyle(Qt::FlatCap);
            DevicePainter &p = painter(image);
            p.setPen(pen);
            p.drawLine((first - back) * ratio, (first + along - back) * ratio);
        } else {
            // Wider ones are filled outlines.
            const QPointF o(centring(Pen.Width), centring(Pen.Width));
            const QLineF line((QPointF(start) + o) * ratio, (QPointF(to) + o) * ratio);
            if (writesDirectly(image, clBlack)) {
                LineStamps::instance().draw(image, line, w);
            } else {
                DevicePainter &p = painter(image);
                p.setPen(blackPen(w));
                p.drawLine(line);
            }
        }
    }
    m_penPos = to;
    finished();
}

void TCanvas::TextOut(int x, int y, const QString &text)
{
    QImage &image = m_surface();
    const double ratio = ratioOf(image);
    const Fonts &f = fonts(ratio);
    DevicePainter &p = painter(image);
    const QFontMetrics fm(f.device, p.device());
    const int left = deviceEdge(x, ratio), top = deviceEdge(y, ratio);
    if (Brush.Style == TBrushStyle::bsSolid)
        p.fillRect(QRect(left, top, fm.horizontalAdvance(text), fm.height()), Brush.Color);
    p.setFont(f.device);
    p.setPen(Font.Color);
    p.drawText(QPoint(left, top + fm.ascent()), text);
    m_penPos = QPoint(x, y);
    m_advance = Advance { text, f.logical };
    finished();
}

} // namespace platform
