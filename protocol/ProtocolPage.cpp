/*
 * Draws one session's protocol on a single A4 page and returns it as PDF bytes. protocolPdf opens
 * a painter on an in-memory buffer and runs the sections in page order: each drawing function
 * takes the height it may start at, in millimetres from the page's top, and returns the one for
 * the next. Page turns millimetres into dots and measured text back, and small helpers turn
 * optional values into strings, with a dash for what is missing. Nothing starts a second page, so
 * height added to one section has to fit in what the others leave.
 */
#include "protocol/ProtocolPage.h"

#include "run/Format.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Resolution = 600; // dots per inch of the PDF's user space
constexpr double PageWidthMm = 210.0;
constexpr double LeftMm = 20.0;
constexpr double RightMm = 15.0;
constexpr double TopMm = 15.0;
constexpr double ContentMm = PageWidthMm - LeftMm - RightMm;

// An inch is 25.4 mm, so 25.4 gives 600 dots and 1 mm about 23.6.
double mm(double millimetres)
{
    return millimetres * Resolution / 25.4;
}

const QString Unknown = QStringLiteral("—");

// At the record's precision and with its rounding, and a Russian comma.
QString decimal(double value, int decimals)
{
    return formatFixed(value, 0, decimals, QLatin1Char(','));
}

QString decimal(const std::optional<double> &value, int decimals, const QString &unit = {})
{
    if (!value)
        return Unknown;
    // The no-break space keeps a number and its unit on one line when the text is wrapped.
    return unit.isEmpty() ? decimal(*value, decimals) : decimal(*value, decimals) + QChar(0x00A0) + unit;
}

const QString Seconds = QStringLiteral("сек");

// An answer as the record's 0.1, without a ",0" that says nothing.
QString answerText(double answer)
{
    QString text = decimal(answer, 1);
    // 12.0 is "12,0" and becomes "12", while 12.5 stays "12,5".
    if (text.endsWith(QLatin1String(",0")))
        text.chop(2);
    return text;
}

QString dateTimeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : Unknown;
}

QString testEndText(const SessionProtocol &protocol)
{
    if (!protocol.testEndTime.isValid())
        return Unknown;
    // The date is left out only when the registration is known to be of the same day; a test that
    // ran past midnight shows its full date.
    if (protocol.registrationTime.isValid()
        && protocol.registrationTime.date() == protocol.testEndTime.date())
        return protocol.testEndTime.toString(QStringLiteral("HH:mm:ss"));
    return dateTimeText(protocol.testEndTime);
}

QString orNotRecorded(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("не записана") : text;
}

// "раз" after 1, 21, ...; "раза" after 2-4, 22-24, ...; "раз" otherwise.
QString timesWord(int n)
{
    const int lastTwo = n % 100;
    const int last = n % 10;
    // 12, 13 and 14 end in 2 to 4 but still take "раз", and so does 112; 22 passes and takes
    // "раза".
    if (lastTwo < 12 || lastTwo > 14) {
        if (last >= 2 && last <= 4)
            return QStringLiteral("раза");
    }
    return QStringLiteral("раз");
}

QString interruptionsText(const SessionProtocol &protocol)
{
    // Not recorded and zero are different answers: only a count of 0 lets the page state that
    // focus was kept.
    if (!protocol.focusLosses)
        return QStringLiteral("Не известны: запись результатов их не содержит (они есть в таблице сеансов, "
                              "столбцы focus_losses и focus_lost_sec).");
    if (*protocol.focusLosses == 0)
        return QStringLiteral("Не было: окно теста не теряло фокус во время теста.");
    return QStringLiteral("Окно теста теряло фокус во время теста %1 %2, всего %3. Это время вошло во время "
                          "задач, над которыми шла работа.")
        .arg(*protocol.focusLosses)
        .arg(timesWord(*protocol.focusLosses), decimal(protocol.focusLostSec, 1, Seconds));
}

QString sessionEndText(SessionEnd end)
{
    // Complete leaves the switch for the empty string, which drawEnd takes as nothing to draw.
    // Without a default branch, compilers that check enum switches can point out an enumerator
    // added later.
    switch (end) {
    case SessionEnd::Complete:
        break;
    case SessionEnd::BeforeTest:
        return QStringLiteral("Сеанс прерван до начала теста (на инструкции, примере или перед стартом "
                              "теста): ответов и показателей нет.");
    case SessionEnd::DuringTest:
        return QStringLiteral("Сеанс прерван во время теста: тест начат, но не закончен; ответы не "
                              "сохранены, показатели не вычислены.");
    case SessionEnd::DuringResults:
        return QStringLiteral("Запись результатов оборвана после окончания теста: недостающие значения "
                              "отмечены знаком «—».");
    }
    return {};
}

// The painter over the page, in millimetres from the page's top left corner.
class Page
{
public:
    explicit Page(QPainter &painter) : m_painter(painter) { }

    static QFont font(double points, bool bold = false)
    {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPointSizeF(points);
        f.setBold(bold);
        // The face's own metrics, whatever hinting the font configuration asks for: the program and
        // zord-oc-records set their fonts up differently, and the page must not move with it.
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }

    // Text in a box; the height it took.
    double text(double x, double y, double width, const QString &text, const QFont &f,
                int flags = Qt::AlignLeft | Qt::AlignTop, double height = 0)
    {
        m_painter.setFont(f);
        m_painter.setPen(Qt::black);
        // With no height given the box is as tall as A4, so only the width limits the text.
        // Vertical centring needs a real height, or the text would land around the middle of that
        // tall box.
        const QRectF box(mm(x), mm(y), mm(width), height > 0 ? mm(height) : mm(297));
        QRectF used;
        m_painter.drawText(box, flags | Qt::TextWordWrap, text, &used);
        // The height of the laid-out text, not of the box: 100 dots come back as 4.23 mm. Callers
        // use it to place what follows below wrapped lines.
        return used.height() * 25.4 / Resolution;
    }

    void line(double x1, double y1, double x2, double y2, double widthMm = 0.25,
              Qt::PenStyle style = Qt::SolidLine, const QColor &colour = Qt::black)
    {
        QPen pen(colour, mm(widthMm), style);
        // Qt's default square cap would carry each line half its width beyond both ends.
        pen.setCapStyle(Qt::FlatCap);
        m_painter.setPen(pen);
        m_painter.drawLine(QPointF(mm(x1), mm(y1)), QPointF(mm(x2), mm(y2)));
    }

    void rect(double x, double y, double w, double h, const QColor &fill, double widthMm = 0.25)
    {
        // A width of 0 means no border; a Qt pen of width 0 would still draw a hairline.
        m_painter.setPen(widthMm > 0 ? QPen(Qt::black, mm(widthMm)) : QPen(Qt::NoPen));
        m_painter.setBrush(fill);
        m_painter.drawRect(QRectF(mm(x), mm(y), mm(w), mm(h)));
        m_painter.setBrush(Qt::NoBrush);
    }

    // Moves on by a fixed 7 mm without measuring the title, so a title has to fit on one line.
    double heading(double y, const QString &title)
    {
        text(LeftMm, y, ContentMm, title, font(11.5, true));
        return y + 7.0;
    }

private:
    QPainter &m_painter;
};

double drawHeader(Page &page, const SessionProtocol &p, double y)
{
    page.text(LeftMm, y, ContentMm, QStringLiteral("Протокол обследования"), Page::font(17, true));
    y += 9.0;
    page.text(LeftMm, y, ContentMm,
              QStringLiteral("Тест \"Devazezavez irar\" (оперативный счёт) из батареи ЗОРД"),
              Page::font(10.5));
    y += 7.0;
    page.line(LeftMm, y, LeftMm + ContentMm, y, 0.4);
    y += 4.0;

    const QFont label = Page::font(10);
    const QFont value = Page::font(10, true);
    const struct
    {
        QString label;
        QString value;
    } left[] = {
        { QStringLiteral("Код:"), p.code.isEmpty() ? Unknown : p.code },
        { QStringLiteral("Фамилия И.О.:"), p.name.isEmpty() ? Unknown : p.name },
        { QStringLiteral("Регистрация:"), dateTimeText(p.registrationTime) },
        { QStringLiteral("Окончание теста:"), testEndText(p) },
    },
      right[] = {
          { QStringLiteral("Вариант:"), p.variant.isEmpty() ? Unknown : p.variant },
          { QStringLiteral("Набор заданий:"), p.contentSet ? QString::number(*p.contentSet) : Unknown },
          { QStringLiteral("Станция:"), orNotRecorded(p.station) },
          { QStringLiteral("Версия программы:"), orNotRecorded(p.programVersion) },
      };
    double leftY = y;
    // Each column keeps its own height. A row takes at least 6 mm, or its value's wrapped height
    // plus 1.5, so a value 9 mm high takes 10.5 mm and moves only the rows below it in the same
    // column.
    for (const auto &row : left) {
        page.text(LeftMm, leftY, 34, row.label, label);
        leftY += std::max(6.0, page.text(LeftMm + 34, leftY, 62, row.value, value) + 1.5);
    }
    double rightY = y;
    for (const auto &row : right) {
        page.text(LeftMm + 100, rightY, 36, row.label, label);
        rightY += std::max(6.0, page.text(LeftMm + 136, rightY, ContentMm - 136, row.value, value) + 1.5);
    }
    return std::max(leftY, rightY) + 2.0;
}

double drawEnd(Page &page, const SessionProtocol &p, double y)
{
    const QString text = sessionEndText(p.end);
    if (text.isEmpty())
        return y;
    // The frame comes first, as its fill would cover the text. Its 12 mm are fixed and the text is
    // not measured, so a longer sentence needs a taller frame and a larger step in the return.
    page.rect(LeftMm, y, ContentMm, 12, QColor(235, 235, 235), 0.5);
    page.text(LeftMm + 3, y + 1.5, 40, QStringLiteral("Сеанс не завершён."), Page::font(10, true));
    page.text(LeftMm + 40, y + 1.5, ContentMm - 43, text, Page::font(10));
    return y + 16.0;
}

double drawScores(Page &page, const SessionProtocol &p, double y)
{
    y = page.heading(y, QStringLiteral("Показатели"));
    const QString nPlus = p.nPlus ? QStringLiteral("%1 из 5").arg(*p.nPlus) : Unknown;
    const struct
    {
        QString symbol;
        QString name;
        QString value;
    } rows[] = {
        { QStringLiteral("N+"), QStringLiteral("Число верных ответов"), nPlus },
        { QStringLiteral("T"), QStringLiteral("Время выполнения теста"), decimal(p.tSec, 0, Seconds) },
        { QStringLiteral("P"), QStringLiteral("Продуктивность, 2000 · (N+)² / T"), decimal(p.p, 2) },
        { QStringLiteral("Tcp"), QStringLiteral("Среднее время на один прибор"),
          decimal(p.tcpSec, 3, Seconds) },
        { QStringLiteral("SD"), QStringLiteral("Стандартное отклонение времени на прибор"),
          decimal(p.sdSec, 3, Seconds) },
        { QStringLiteral("V"), QStringLiteral("Коэффициент вариации времени на прибор, 100 · SD / Tcp"),
          decimal(p.vPercent, 0, QStringLiteral("%")) },
        { QString(), QStringLiteral("Время изучения инструкции"), decimal(p.studySec, 0, Seconds) },
    };
    const QFont symbol = Page::font(10, true);
    const QFont name = Page::font(10);
    // Rows are 5.6 mm apart whatever their text, so a name must fit its 110 mm on one line. With
    // the heading and the closing gap the section takes 7 + 39.2 + 3 = 49.2 mm.
    for (const auto &row : rows) {
        page.text(LeftMm + 2, y, 14, row.symbol, symbol);
        page.text(LeftMm + 16, y, 110, row.name, name);
        page.text(LeftMm + 126, y, ContentMm - 128, row.value, symbol, Qt::AlignRight | Qt::AlignTop);
        y += 5.6;
        page.line(LeftMm, y - 0.8, LeftMm + ContentMm, y - 0.8, 0.1, Qt::DotLine);
    }
    return y + 3.0;
}

double drawTasks(Page &page, const SessionProtocol &p, double y)
{
    y = page.heading(y, QStringLiteral("Задачи"));
    // These add up to ContentMm, 175. Cells are placed by running sums of them while the frames
    // are drawn at the full ContentMm, so a changed width or margin has to keep the sum.
    const double widths[] = { 16, 22, 24, 24, 26, 22, 41 };
    const QString titles[] = {
        QStringLiteral("Задача"),
        QStringLiteral("Ответ"),
        QStringLiteral("Верный ответ"),
        QStringLiteral("Результат"),
        QStringLiteral("Время, сек"),
        QStringLiteral("Приборов"),
        QStringLiteral("Время на прибор, сек"),
    };
    constexpr double HeaderMm = 10.0;
    constexpr double RowMm = 6.0;
    page.rect(LeftMm, y, ContentMm, HeaderMm, QColor(225, 225, 225));
    double x = LeftMm;
    for (int c = 0; c < 7; ++c) {
        page.text(x + 1, y, widths[c] - 2, titles[c], Page::font(9, true), Qt::AlignCenter, HeaderMm);
        x += widths[c];
    }
    y += HeaderMm;
    const QFont cell = Page::font(10);
    for (int t = 0; t < 5; ++t) {
        const ProtocolTask &task = p.tasks[std::size_t(t)];
        QString answer = Unknown;
        QString result = Unknown;
        // Two kinds of absence: a task missing from the record keeps both dashes, while a known
        // task without an answer says so in words. The result also needs `correct`, which may be
        // missing on its own.
        if (task.known) {
            answer = task.answer ? answerText(*task.answer) : QStringLiteral("нет ответа");
            if (task.correct)
                result = *task.correct ? QStringLiteral("верно") : QStringLiteral("неверно");
        }
        const QString cells[] = {
            QString::number(t + 1),
            answer,
            task.key ? QString::number(*task.key) : Unknown,
            result,
            decimal(task.timeSec, 2),
            task.gauges ? QString::number(*task.gauges) : Unknown,
            decimal(task.timePerGaugeSec, 2),
        };
        // The white row comes before its cells, whose text it would otherwise cover.
        page.rect(LeftMm, y, ContentMm, RowMm, Qt::white);
        x = LeftMm;
        for (int c = 0; c < 7; ++c) {
            const bool wrong = c == 3 && task.correct && !*task.correct;
            page.text(x + 1, y, widths[c] - 2, cells[c], wrong ? Page::font(10, true) : cell, Qt::AlignCenter,
                      RowMm);
            if (c > 0)
                page.line(x, y, x, y + RowMm, 0.15);
            x += widths[c];
        }
        y += RowMm;
    }
    return y + 5.0;
}

// A step of 1, 2 or 5 times a power of ten that parts `top` in about five.
double gridStep(double top)
{
    // For a `top` of 2.2 the rough step is 0.44 and the power 0.1; 0.1 and 0.2 are too small, so
    // 0.5 is taken. For 3.3 it is 0.66, above all three, and the step is 1. `top` must be above
    // zero for the logarithm to be finite.
    const double rough = top / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double f : { 1.0, 2.0, 5.0 }) {
        if (f * power >= rough)
            return f * power;
    }
    return 10.0 * power;
}

double drawChart(Page &page, const SessionProtocol &p, double y)
{
    y = page.heading(y, QStringLiteral("Время на один прибор по задачам, сек"));
    const double axisX = LeftMm + 14;
    const double plotW = ContentMm - 44;
    const double plotTop = y + 3;
    const double plotH = 44;
    const double baseY = plotTop + plotH;

    // Starting from Tcp keeps its dashed line inside the plot even when no task has a time.
    double highest = p.tcpSec.value_or(0.0);
    for (const ProtocolTask &task : p.tasks)
        highest = std::max(highest, task.timePerGaugeSec.value_or(0.0));
    // A tenth of headroom, then up to a whole step: a highest value of 2.0 gives 2.2, a step of
    // 0.5 and a top of 2.5. With no data step and top are both 0.2, so yOf does not divide by
    // zero.
    const double step = highest > 0 ? gridStep(highest * 1.1) : 0.2;
    const double top = std::max(step, std::ceil(highest * 1.1 / step) * step);
    // Heights on the page grow downwards, so a larger value gives a smaller y: with a top of 2.5,
    // 2.0 lies 44 · 0.8 = 35.2 mm above the base line.
    auto yOf = [&](double v) { return baseY - plotH * std::min(v, top) / top; };

    const QFont small = Page::font(8.5);
    for (int i = 0; step * i <= top + step / 1000; ++i) {
        const double v = step * i;
        const double gy = yOf(v);
        page.line(axisX, gy, axisX + plotW, gy, 0.15, Qt::SolidLine, QColor(170, 170, 170));
        page.text(LeftMm, gy - 2.0, 12, decimal(v, step < 1 ? 1 : 0), small,
                  Qt::AlignRight | Qt::AlignVCenter, 4);
    }
    page.line(axisX, plotTop, axisX, baseY, 0.25);
    page.line(axisX, baseY, axisX + plotW, baseY, 0.25);

    const double slot = plotW / 5;
    const double barW = slot * 0.55;
    for (int t = 0; t < 5; ++t) {
        const double cx = axisX + slot * (t + 0.5);
        const std::optional<double> &v = p.tasks[std::size_t(t)].timePerGaugeSec;
        // The value under the bar, where neither the bars nor the Tcp line can cover it.
        page.text(cx - slot / 2, baseY + 1, slot,
                  QStringLiteral("Задача %1\n%2").arg(t + 1).arg(decimal(v, 2, Seconds)), small,
                  Qt::AlignHCenter | Qt::AlignTop);
        // A task without a time gets no bar but keeps its slot and its label, with the dash.
        if (v)
            page.rect(cx - barW / 2, yOf(*v), barW, baseY - yOf(*v), QColor(190, 190, 190));
    }
    const bool none = std::none_of(p.tasks.begin(), p.tasks.end(),
                                   [](const ProtocolTask &task) { return task.timePerGaugeSec.has_value(); });
    if (none)
        page.text(axisX, plotTop, plotW, QStringLiteral("нет данных"), Page::font(10), Qt::AlignCenter,
                  plotH);
    if (p.tcpSec) {
        // Drawn after the bars so that the dashes run over them. The label is centred on the line
        // by a 6 mm box that starts 3 mm above it.
        const double ty = yOf(*p.tcpSec);
        page.line(axisX, ty, axisX + plotW, ty, 0.5, Qt::DashLine);
        page.text(axisX + plotW + 2, ty - 3, ContentMm - plotW - 16,
                  QStringLiteral("Tcp = %1").arg(decimal(p.tcpSec, 3, Seconds)), Page::font(9, true),
                  Qt::AlignLeft | Qt::AlignVCenter, 6);
    }
    return baseY + 13.0;
}

double drawInterruptions(Page &page, const SessionProtocol &p, double y)
{
    y = page.heading(y, QStringLiteral("Прерывания"));
    return y + page.text(LeftMm, y, ContentMm, interruptionsText(p), Page::font(10)) + 4.0;
}

// Below the page's last text, and at the same place on every complete session's page.
void drawSignature(Page &page, const SessionProtocol &p, double below)
{
    // With text ending at 240 mm the line stays at 258; with text ending at 250 it moves down to
    // 262.
    const double y = std::max(258.0, below + 12.0);
    page.text(LeftMm, y - 4.5, 25, QStringLiteral("Психолог"), Page::font(10));
    page.line(LeftMm + 22, y, LeftMm + 72, y, 0.25);
    page.line(LeftMm + 78, y, LeftMm + 128, y, 0.25);
    page.text(LeftMm + 135, y - 4.5, 12, QStringLiteral("Дата"), Page::font(10));
    page.line(LeftMm + 146, y, LeftMm + ContentMm, y, 0.25);
    page.text(LeftMm + 22, y + 0.8, 50, QStringLiteral("(подпись)"), Page::font(8), Qt::AlignHCenter);
    page.text(LeftMm + 78, y + 0.8, 50, QStringLiteral("(фамилия, инициалы)"), Page::font(8),
              Qt::AlignHCenter);
    if (!p.recordFile.isEmpty())
        page.text(LeftMm, 284, ContentMm, QStringLiteral("Запись результатов: %1").arg(p.recordFile),
                  Page::font(8));
}

} // namespace

QByteArray protocolPdf(const SessionProtocol &protocol)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // Without margins the painter's origin is the corner of the paper, where Page's
        // coordinates start; LeftMm and TopMm make the visible margins.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        // Has to be the resolution mm() counts with, and set before the painter begins, or the
        // drawing would come out at the wrong scale.
        writer.setResolution(Resolution);
        writer.setCreator(QStringLiteral("zord-oc"));
        writer.setTitle(QStringLiteral("Протокол обследования, код %1").arg(protocol.code));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        Page page(painter);
        double y = drawHeader(page, protocol, TopMm);
        y = drawEnd(page, protocol, y);
        y = drawScores(page, protocol, y);
        y = drawTasks(page, protocol, y);
        y = drawChart(page, protocol, y);
        y = drawInterruptions(page, protocol, y);
        drawSignature(page, protocol, y);
        // Ending the painter completes the PDF, so it has to come before the bytes are returned; a
        // failure gives an empty result and not a part of a file.
        if (!painter.end())
            return {};
    }
    return bytes;
}
