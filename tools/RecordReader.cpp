#include "tools/RecordReader.h"

#include "content/Content.h"
#include "run/Cp1251.h"
#include "run/RecordLines.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// What a date or time text is made of. Qt writes month, weekday and AM/PM names in English whatever the
// locale, and every other letter is a literal of the format.
struct DateTimeTokens
{
    QStringList numbers;
    int month = 0; // 1..12 when a month name is there
    int weekday = 0; // 1..7 (Monday 1) when a weekday name is there
    int ampm = 0; // 1 AM, 2 PM
};

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

DateTimeTokens tokenise(const QString &text)
{
    static const std::array<const char *, 12> months
        = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
    static const std::array<const char *, 7> weekdays = { "mon", "tue", "wed", "thu", "fri", "sat", "sun" };
    DateTimeTokens tokens;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i;
        if (isAsciiDigit(text.at(i))) {
            while (j < text.size() && isAsciiDigit(text.at(j)))
                ++j;
            tokens.numbers << text.mid(i, j - i);
        } else if (text.at(i).isLetter()) {
            while (j < text.size() && text.at(j).isLetter())
                ++j;
            const QString word = text.mid(i, j - i).toLower();
            if (word == QLatin1String("am") || word == QLatin1String("pm"))
                tokens.ampm = word == QLatin1String("am") ? 1 : 2;
            for (std::size_t m = 0; m < months.size(); ++m) {
                if (word.startsWith(QLatin1String(months[m])))
                    tokens.month = int(m) + 1;
            }
            for (std::size_t d = 0; d < weekdays.size(); ++d) {
                if (word.startsWith(QLatin1String(weekdays[d])))
                    tokens.weekday = int(d) + 1;
            }
        } else {
            ++j;
        }
        i = j;
    }
    return tokens;
}

// A year as the record shows it: four digits, or two ("yy") taken as 20yy.
std::optional<int> yearOf(const QString &digits)
{
    if (digits.size() == 4)
        return digits.toInt();
    if (digits.size() <= 2)
        return 2000 + digits.toInt();
    return std::nullopt;
}

struct DateCandidate
{
    QDate date;
    DateOrder order;
};

QList<DateCandidate> dateCandidates(const QStringList &n, int monthName)
{
    QList<DateCandidate> out;
    auto add = [&](const QString &y, int month, const QString &d, DateOrder order) {
        const std::optional<int> year = yearOf(y);
        if (!year || d.size() > 2)
            return;
        const QDate date(*year, month, d.toInt());
        if (date.isValid())
            out.append({ date, order });
    };
    auto monthOf = [](const QString &m) { return m.size() <= 2 ? m.toInt() : 0; };
    if (monthName) {
        add(n[1], monthName, n[0], DateOrder::DayMonthYear);
        add(n[0], monthName, n[1], DateOrder::YearMonthDay);
    } else {
        add(n[2], monthOf(n[1]), n[0], DateOrder::DayMonthYear);
        add(n[2], monthOf(n[0]), n[1], DateOrder::MonthDayYear);
        add(n[0], monthOf(n[1]), n[2], DateOrder::YearMonthDay);
    }
    return out;
}

} // namespace

std::optional<RecordDateTime> readDateTimeText(const QString &text, bool hasDate, DateOrder order,
                                               std::optional<QDate> fileDate)
{
    const DateTimeTokens tokens = tokenise(text);
    const qsizetype dateNumbers = hasDate ? (tokens.month ? 2 : 3) : 0;
    const qsizetype timeNumbers = tokens.numbers.size() - dateNumbers;
    // At midnight to the second the record shows the date alone.
    if (timeNumbers != 2 && timeNumbers != 3 && !(hasDate && timeNumbers == 0 && !tokens.ampm))
        return std::nullopt;

    RecordDateTime result;
    if (hasDate) {
        QList<DateCandidate> candidates = dateCandidates(tokens.numbers, tokens.month);
        if (tokens.weekday) {
            candidates.removeIf([&](const DateCandidate &c) { return c.date.dayOfWeek() != tokens.weekday; });
        }
        if (candidates.isEmpty())
            return std::nullopt;
        QList<QDate> days;
        for (const DateCandidate &c : candidates) {
            if (!days.contains(c.date))
                days << c.date;
        }
        if (days.size() > 1 && order != DateOrder::Unknown) {
            // A month name leaves only day-year or year-day open.
            const DateOrder wanted
                = tokens.month && order == DateOrder::MonthDayYear ? DateOrder::DayMonthYear : order;
            for (const DateCandidate &c : candidates) {
                if (c.order == wanted)
                    days = { c.date };
            }
        }
        if (days.size() > 1 && fileDate) {
            // The file is named when the program starts; registration follows, that day or the next.
            QList<QDate> near;
            for (const QDate &d : days) {
                if (d >= *fileDate && d <= fileDate->addDays(1))
                    near << d;
            }
            if (near.size() == 1)
                days = near;
        }
        if (days.size() == 1)
            result.date = days.front();
        else
            result.candidates = days;
    }

    if (timeNumbers > 0) {
        for (qsizetype i = dateNumbers; i < tokens.numbers.size(); ++i) {
            if (tokens.numbers[i].size() > 2)
                return std::nullopt;
        }
        int hour = tokens.numbers[dateNumbers].toInt();
        if (tokens.ampm) {
            if (hour < 1 || hour > 12)
                return std::nullopt;
            hour = hour % 12 + (tokens.ampm == 2 ? 12 : 0);
        }
        const int minute = tokens.numbers[dateNumbers + 1].toInt();
        if (hour > 23 || minute > 59)
            return std::nullopt;
        result.hour = hour;
        result.minute = minute;
        if (timeNumbers == 3) {
            result.second = tokens.numbers[dateNumbers + 2].toInt();
            if (*result.second > 59)
                return std::nullopt;
        }
    } else {
        result.second = 0;
    }
    return result;
}

namespace {

// No session lasts a year: a longer time is no time a run can give.
constexpr double MaxSeconds = 366.0 * 86400.0;
// P = 2000 N+² / T, with T at least a millisecond.
constexpr double MaxP = 50000.0 / 0.001;
// The population standard deviation of five values is at most twice their mean.
constexpr double MaxVPercent = 200.0;
constexpr double MaxAnswer = std::numeric_limits<float>::max();

bool isOwnFileName(const QString &recordFile)
{
    static const QRegularExpression own(QStringLiteral("^oc-.*\\.txt$"));
    return own.match(QFileInfo(recordFile).fileName()).hasMatch();
}

// A number as the record shows it, in machine form ("209,50" gives "209.50"); `decimals` digits after
// the separator, none for an integer.
std::optional<QString> machineFromRecord(const QString &text, int decimals)
{
    // -?\d+, then with any one character but a digit, an ASCII blank or a minus, \d+: read by hand,
    // for the few dozen numbers of every record.
    const auto digitsFrom = [&](qsizetype at) {
        qsizetype n = 0;
        while (at + n < text.size() && isAsciiDigit(text.at(at + n)))
            ++n;
        return n;
    };
    const qsizetype wholeAt = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype wholeEnd = wholeAt + digitsFrom(wholeAt);
    if (wholeEnd == wholeAt)
        return std::nullopt;
    if (wholeEnd == text.size())
        return decimals == 0 ? std::optional<QString>(text) : std::nullopt;
    const QChar separator = text.at(wholeEnd);
    if (isAsciiDigit(separator) || separator == QLatin1Char('-')
        || QStringView(u" \t\n\v\f\r").contains(separator))
        return std::nullopt;
    // One character, which may be two UTF-16 units.
    const qsizetype fractionAt = wholeEnd
        + (separator.isHighSurrogate() && wholeEnd + 1 < text.size() && text.at(wholeEnd + 1).isLowSurrogate()
               ? 2
               : 1);
    const qsizetype fraction = digitsFrom(fractionAt);
    if (fraction == 0 || fractionAt + fraction != text.size() || fraction != decimals)
        return std::nullopt;
    return text.first(wholeEnd) + QLatin1Char('.') + text.sliced(fractionAt);
}

// The value of a machine text machineFromRecord gave (ASCII digits, a minus, a point); NaN when it is
// past a double's range, which no range holds. Read by hand: every record has a few dozen.
double machineValue(QStringView text)
{
    std::string ascii(std::size_t(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        ascii[std::size_t(i)] = char(text[i].unicode());
    double value = 0;
    const std::from_chars_result r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return r.ec == std::errc() && r.ptr == ascii.data() + ascii.size()
        ? value
        : std::numeric_limits<double>::quiet_NaN();
}

// The day a file name of the program's own form gives.
std::optional<QDate> fileNameDate(const QString &recordFile)
{
    static const QRegularExpression own(QStringLiteral("^oc-(\\d{8})-\\d{6}"));
    const QRegularExpressionMatch m = own.match(QFileInfo(recordFile).fileName());
    if (!m.hasMatch())
        return std::nullopt;
    const QStringView digits = m.capturedView(1);
    const auto number = [&](qsizetype from, qsizetype count) { return digits.sliced(from, count).toInt(); };
    const QDate d(number(0, 4), number(4, 2), number(6, 2));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// A format that shows no seconds gives :00, so that every row has the one date-time form.
QTime timeOfDay(const RecordDateTime &t)
{
    return QTime(t.hour, t.minute, t.second.value_or(0));
}

QString candidatesText(const QList<QDate> &days)
{
    QStringList texts;
    for (const QDate &d : days)
        texts << d.toString(Qt::ISODate);
    return texts.join(QStringLiteral(" or "));
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoded here and now: decode() alone returns a value that decodes only when it is read.
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

enum class Utf8State { Valid, LetterCutAtEnd, Invalid };

// Whether `bytes` are UTF-8, or would be but for the first bytes of one letter at their end: what a
// write stopped inside a letter leaves.
Utf8State utf8State(QByteArrayView bytes)
{
    if (isUtf8(bytes))
        return Utf8State::Valid;
    for (qsizetype tail = 1; tail <= 3 && tail <= bytes.size(); ++tail) {
        const auto lead = static_cast<unsigned char>(bytes.at(bytes.size() - tail));
        if ((lead & 0xC0) == 0x80)
            continue;
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        return length > tail && isUtf8(bytes.first(bytes.size() - tail)) ? Utf8State::LetterCutAtEnd
                                                                         : Utf8State::Invalid;
    }
    return Utf8State::Invalid;
}

// How a line of the file ends. The program writes each line with its line end in one write, which a
// kill can stop anywhere; the next session's append then begins on a line of its own.
enum class LineEnd {
    Whole,
    BeforeR1, // the next line is R1: the line may be one cut short before another session's record
    Unended, // the file's last line lacks its line end: cut short, or an editor left it off
    Cut, // ends inside a letter of a UTF-8 file: cut short for sure
};

struct FileLines
{
    QStringList texts;
    std::vector<LineEnd> ends;
};

// The file's lines, decoded. The encoding is told by the lines a kill cannot have cut: UTF-8 when they
// are (and those that may be cut are, but for a letter cut at their end), else cp1251.
FileLines decodeRecord(const QByteArray &bytes)
{
    QByteArrayList pieces = bytes.split('\n');
    const bool unended = !pieces.back().isEmpty();
    if (!unended)
        pieces.removeLast();
    for (QByteArray &piece : pieces) {
        if (piece.endsWith('\r'))
            piece.chop(1);
    }
    static const QByteArray utf8R1 = recordLineR1().toUtf8();
    static const QByteArray cp1251R1 = toCp1251(recordLineR1());
    FileLines lines;
    lines.ends.assign(std::size_t(pieces.size()), LineEnd::Whole);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QByteArray &next = pieces[i + 1];
        if (!pieces[i].isEmpty() && pieces[i] != utf8R1 && pieces[i] != cp1251R1
            && (next == utf8R1 || next == cp1251R1))
            lines.ends[std::size_t(i)] = LineEnd::BeforeR1;
    }
    if (unended)
        lines.ends.back() = LineEnd::Unended;

    bool utf8 = true;
    std::vector<Utf8State> states;
    states.reserve(std::size_t(pieces.size()));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        states.push_back(utf8State(pieces[i]));
        const bool mayBeCut = lines.ends[std::size_t(i)] != LineEnd::Whole;
        utf8 = utf8
            && (states.back() == Utf8State::Valid || (mayBeCut && states.back() != Utf8State::Invalid));
    }
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!utf8) {
            lines.texts << fromCp1251(pieces[i]);
            continue;
        }
        QByteArrayView piece = pieces[i];
        if (states[std::size_t(i)] == Utf8State::LetterCutAtEnd) {
            lines.ends[std::size_t(i)] = LineEnd::Cut;
            while (!isUtf8(piece))
                piece.chop(1);
        }
        lines.texts << QString::fromUtf8(piece);
    }
    if (utf8 && !lines.texts.isEmpty() && lines.texts.front().startsWith(QChar(0xFEFF)))
        lines.texts.front().remove(0, 1);
    return lines;
}

// How a line cut short is told: where it was cut, and so much of its text as shows which line it was.
QString cutLineNote(int recordLine, const QString &text)
{
    constexpr qsizetype shown = 60;
    return QStringLiteral("line R%1 is cut short (the program was stopped while it wrote it): \"%2\"; it is "
                          "left out and the record is incomplete")
        .arg(recordLine)
        .arg(text.size() > shown ? text.first(shown) + QChar(0x2026) : text);
}

// Reads one record, lines [first, first + count) of the file; every line has its format or the
// record is refused.
class RecordParser
{
public:
    RecordParser(const QStringList &lines, qsizetype first, qsizetype count, const QString &recordFile,
                 DateOrder order, RecordFileReading &out)
        : m_lines(lines), m_first(first), m_count(count), m_recordFile(recordFile), m_order(order), m_out(out)
    {
    }

    // False with m_out.refusal set when a line is not what the program writes there.
    bool parse(SessionRow &row)
    {
        row.recordFile = m_recordFile;
        row.complete = m_count == 17 ? QStringLiteral("1") : QStringLiteral("0");
        // A record cut short does not say where its session ended: a write may have failed mid-way.
        if (m_count == 17)
            row.endedAt = QString::fromLatin1(EndedAt::Closing);
        const std::optional<QDate> fileDate = fileNameDate(m_recordFile);

        // R2 holds the code and the name between fixed texts; R3 repeats the code, which marks where the
        // name begins even when the code holds a separator's text.
        const QString r2 = line(1);
        if (has(1)) {
            const QString codeStart = QStringLiteral("Код: ");
            const QString nameStart = QStringLiteral("  Имя: ");
            const QString dateStart = QStringLiteral("  Дата ПФО: ");
            if (!r2.startsWith(codeStart))
                return refuse(1, QStringLiteral("line R2 does not begin with \"Код: \""));
            qsizetype nameAt = -1;
            if (has(2)) {
                row.code = line(2);
                if (!r2.startsWith(codeStart + row.code + nameStart))
                    return refuse(2, QStringLiteral("line R3 is not the code of line R2"));
                nameAt = codeStart.size() + row.code.size() + nameStart.size();
            } else {
                const qsizetype at = r2.indexOf(nameStart, codeStart.size());
                if (at < 0)
                    return refuse(1, QStringLiteral("line R2 has no \"  Имя: \""));
                row.code = r2.mid(codeStart.size(), at - codeStart.size());
                nameAt = at + nameStart.size();
            }
            const qsizetype dateAt = r2.lastIndexOf(dateStart);
            if (dateAt < nameAt)
                return refuse(1, QStringLiteral("line R2 has no \"  Дата ПФО: \""));
            row.name = r2.mid(nameAt, dateAt - nameAt);
            const QString dateText = r2.mid(dateAt + dateStart.size());
            const std::optional<RecordDateTime> registered
                = readDateTimeText(dateText, true, m_order, fileDate);
            m_registered = registered;
            if (!registered) {
                damaged(1,
                        QStringLiteral("the date and time \"%1\" is no date and time a run can give; "
                                       "registration_time is left empty")
                            .arg(dateText));
            } else if (registered->date) {
                row.registrationTime = machineDateTime(*registered->date, timeOfDay(*registered));
            } else {
                note(1,
                     QStringLiteral("the date \"%1\" can be %2; registration_time and test_end_time are left "
                                    "empty (give --date-order to choose)")
                         .arg(dateText, candidatesText(registered->candidates)));
            }
        }
        if (has(3)) {
            row.variant = line(3);
            if (row.variant != QStringLiteral("Вариант A") && row.variant != QStringLiteral("Вариант B")
                && row.variant != QStringLiteral("Вариант C"))
                return refuse(3, QStringLiteral("line R4 is not a variant name"));
        }
        if (has(4) && !readStudyTime(row))
            return false;
        if (has(5) && !readTestEnd(row))
            return false;
        if (has(6) && !readScoreLines(row))
            return false;
        if (has(11) && line(11) != recordLineR12())
            return refuse(11, QStringLiteral("line R12 is not the table's title line"));
        for (int t = 1; t <= 5; ++t) {
            if (has(11 + t) && !readTaskRow(row, t))
                return false;
        }
        checkCorrectCount(row);
        row.contentSet = contentSetOf(row);
        return true;
    }

private:
    bool has(int index) const { return index < m_count; }
    QString line(int index) const { return has(index) ? m_lines[m_first + index] : QString(); }
    int fileLine(int index) const { return int(m_first + index + 1); }

    bool refuse(int index, const QString &message)
    {
        m_out.refusal = RecordProblem { fileLine(index), message };
        return false;
    }
    void note(int index, const QString &message) { m_out.notes.push_back({ fileLine(index), message }); }
    // A value no run can give: the record is damaged there.
    void damaged(int index, const QString &message)
    {
        m_out.notes.push_back({ fileLine(index), message, true });
    }

    // `value` (machine text) when it lies in [low, high]; else empty, and told as `column` (of task
    // `task`'s columns, when it is not 0).
    QString inRange(int index, const char *column, const QString &value, double low, double high,
                    int task = 0)
    {
        const double v = machineValue(value);
        if (v >= low && v <= high)
            return value;
        const QString name = task ? QStringLiteral("task%1_%2").arg(task).arg(QLatin1String(column))
                                  : QString::fromLatin1(column);
        damaged(index,
                QStringLiteral("%1 %2 is out of range (%3 to %4); it is left empty")
                    .arg(name, value, QString::number(low, 'g', 12), QString::number(high, 'g', 12)));
        return QString();
    }

    bool readStudyTime(SessionRow &row)
    {
        static const QRegularExpression r5(QStringLiteral("^Время изучения инструкции +(\\d+) сек$"));
        const QRegularExpressionMatch m = r5.match(line(4));
        if (!m.hasMatch())
            return refuse(4, QStringLiteral("line R5 is not the instruction-study time"));
        row.studyTimeSec = inRange(4, "study_time_sec", m.captured(1), 0, MaxSeconds);
        return true;
    }

    bool readTestEnd(SessionRow &row)
    {
        const QString start = QStringLiteral("Время окончания теста : ");
        if (!line(5).startsWith(start))
            return refuse(5, QStringLiteral("line R6 is not the test end time"));
        const std::optional<RecordDateTime> end
            = readDateTimeText(line(5).mid(start.size()), false, DateOrder::Unknown, std::nullopt);
        if (!end) {
            damaged(5,
                    QStringLiteral("the time \"%1\" is no time of day; test_end_time is left empty")
                        .arg(line(5).mid(start.size())));
            return true;
        }
        // The record gives the time of day only: the day is the registration's, or the next one when
        // the test ended past midnight. Without the day the field stays empty.
        if (m_registered && m_registered->date) {
            const QDate day = testEndDay(*m_registered->date, timeOfDay(*m_registered), timeOfDay(*end));
            row.testEndTime = machineDateTime(day, timeOfDay(*end));
        }
        return true;
    }

    bool readScoreLines(SessionRow &row)
    {
        static const QRegularExpression r7(
            QStringLiteral("^(.*)  N\\+ = (\\d+) \\(из 5\\)  T = +(\\S+) сек  P = +(\\S+)$"));
        QRegularExpressionMatch m = r7.match(line(6));
        std::optional<QString> t, p;
        if (m.hasMatch()) {
            t = machineFromRecord(m.captured(3), 0);
            p = machineFromRecord(m.captured(4), 1);
        }
        if (!m.hasMatch() || !t || !p)
            return refuse(6, QStringLiteral("line R7 is not the line of N+, T and P"));
        if (has(3) && m.captured(1) != row.variant)
            return refuse(6, QStringLiteral("line R7's variant is not that of line R4"));
        row.nPlus = inRange(6, "n_plus", m.captured(2), 0, 5);
        row.tSec = inRange(6, "t_sec", *t, 0, MaxSeconds);
        row.p = inRange(6, "p", *p, 0, MaxP);

        if (has(7)) {
            static const QRegularExpression r8(QStringLiteral(
                "^Tcp = +(\\S+) сек  SD = +(\\S+) сек  V = +(\\S+)% \\(Относительно N приборов\\)$"));
            m = r8.match(line(7));
            std::optional<QString> tcp, sd, v;
            if (m.hasMatch()) {
                tcp = machineFromRecord(m.captured(1), 2);
                sd = machineFromRecord(m.captured(2), 2);
                v = machineFromRecord(m.captured(3), 0);
            }
            if (!tcp || !sd || !v)
                return refuse(7, QStringLiteral("line R8 is not the line of Tcp, SD and V"));
            row.tcpSec = inRange(7, "tcp_sec", *tcp, 0, MaxSeconds);
            row.sdSec = inRange(7, "sd_sec", *sd, 0, MaxSeconds);
            row.vPercent = inRange(7, "v_percent", *v, 0, MaxVPercent);
        }
        if (has(8)) {
            // The same values with more decimals: Tcp and SD to 0.001, P to 0.01.
            const QStringList f = line(8).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            std::optional<QString> tcp, sd, n, tt, pp;
            if (f.size() == 5) {
                tcp = machineFromRecord(f[0], 3);
                sd = machineFromRecord(f[1], 3);
                n = machineFromRecord(f[2], 0);
                tt = machineFromRecord(f[3], 0);
                pp = machineFromRecord(f[4], 2);
            }
            if (!tcp || !sd || !n || !tt || !pp)
                return refuse(8, QStringLiteral("line R9 is not the line of Tcp, SD, N+, T and P"));
            inRange(8, "n_plus", *n, 0, 5);
            inRange(8, "t_sec", *tt, 0, MaxSeconds);
            row.tcpSec = inRange(8, "tcp_sec", *tcp, 0, MaxSeconds);
            row.sdSec = inRange(8, "sd_sec", *sd, 0, MaxSeconds);
            row.p = inRange(8, "p", *pp, 0, MaxP);
        }
        for (int index : { 9, 10 }) {
            if (has(index) && !machineFromRecord(line(index), 3))
                return refuse(index,
                              QStringLiteral("line R%1 is not a number with three decimals").arg(index + 1));
        }
        if (has(9))
            row.tcpSec = inRange(9, "tcp_sec", *machineFromRecord(line(9), 3), 0, MaxSeconds);
        if (has(10))
            row.sdSec = inRange(10, "sd_sec", *machineFromRecord(line(10), 3), 0, MaxSeconds);
        return true;
    }

    bool readTaskRow(SessionRow &row, int t)
    {
        const int index = 11 + t;
        const QStringList f = line(index).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::optional<QString> answer, time, key, gauges, perGauge;
        if (f.size() == 5) {
            answer = machineFromRecord(f[0], 1);
            time = machineFromRecord(f[1], 2);
            key = machineFromRecord(f[2], 0);
            gauges = machineFromRecord(f[3], 0);
            perGauge = machineFromRecord(f[4], 2);
        }
        if (!answer || !time || !key || !gauges || !perGauge)
            return refuse(index, QStringLiteral("line R%1 is not the row of task %2").arg(index + 1).arg(t));
        SessionTaskRow &task = row.tasks[std::size_t(t - 1)];
        const bool noAnswer = machineValue(*answer) == static_cast<double>(NoAnswer);
        task.answer = noAnswer ? QString() : inRange(index, "answer", *answer, -MaxAnswer, MaxAnswer, t);
        task.timeSec = inRange(index, "time_sec", *time, 0, MaxSeconds, t);
        task.key = inRange(index, "key", *key, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max(), t);
        task.gauges = inRange(index, "gauges", *gauges, 1, 9, t);
        task.timePerGaugeSec = inRange(index, "time_per_gauge_sec", *perGauge, 0, MaxSeconds, t);
        if (task.key.isEmpty() || (task.answer.isEmpty() && !noAnswer))
            task.correct.clear();
        else
            task.correct = !noAnswer && machineValue(task.answer) == machineValue(task.key)
                ? QStringLiteral("1")
                : QStringLiteral("0");
        return true;
    }

    // The record shows answers to 0.1: an answer such as 8.04 shows as the key 8.0 but did not count. When
    // the rows disagree with N+, the tasks that only look right are left open.
    void checkCorrectCount(SessionRow &row)
    {
        if (row.nPlus.isEmpty())
            return;
        int counted = 0;
        for (const SessionTaskRow &task : row.tasks)
            counted += task.correct == QLatin1String("1");
        const bool allRows = !row.tasks[4].correct.isEmpty();
        if (allRows ? counted == row.nPlus.toInt() : counted <= row.nPlus.toInt())
            return;
        for (SessionTaskRow &task : row.tasks) {
            if (task.correct == QLatin1String("1"))
                task.correct.clear();
        }
        note(6,
             QStringLiteral("N+ is %1 but %2 answers show their key to 0.1; task*_correct of those is left "
                            "empty")
                 .arg(row.nPlus)
                 .arg(counted));
    }

    // The set whose keys the five rows show.
    static QString contentSetOf(const SessionRow &row)
    {
        for (int set = 0; set < ContentSetCount; ++set) {
            bool all = true;
            for (int t = 1; t <= 5; ++t)
                all = all && row.tasks[std::size_t(t - 1)].key == QString::number(TaskKeys[set][t]);
            if (all)
                return QString::number(set);
        }
        return QString();
    }

    const QStringList &m_lines;
    qsizetype m_first;
    qsizetype m_count;
    const QString &m_recordFile;
    DateOrder m_order;
    RecordFileReading &m_out;
    std::optional<RecordDateTime> m_registered;
};

} // namespace

RecordFileReading readRecordFile(const QByteArray &bytes, const QString &recordFile, DateOrder order)
{
    RecordFileReading out;
    // What a start killed before registration leaves: no record, and nothing wrong.
    if (bytes.isEmpty() && isOwnFileName(recordFile))
        return out;
    if (bytes.isEmpty()) {
        out.refusal = RecordProblem { 1, QStringLiteral("the file is empty, not a record") };
        return out;
    }
    const FileLines file = decodeRecord(bytes);
    const QStringList &lines = file.texts;
    const auto mayBeCut = [&](qsizetype i) { return file.ends[std::size_t(i)] != LineEnd::Whole; };
    const QString R1 = recordLineR1();
    for (qsizetype first = 0; first < lines.size();) {
        if (lines[first] != R1) {
            // R1 itself cut short: a kill as the record began.
            if (mayBeCut(first) && R1.startsWith(lines[first])) {
                out.notes.push_back({ int(first + 1), cutLineNote(1, lines[first]) });
                ++first;
                continue;
            }
            out.refusal
                = RecordProblem { int(first + 1),
                                  first == 0 ? QStringLiteral("not a record: line R1 is not \"%1\"").arg(R1)
                                             : QStringLiteral("a record has 17 lines; this line starts "
                                                              "no new one") };
            out.rows.clear();
            out.rowLines.clear();
            return out;
        }
        qsizetype count = 1;
        while (count < 17 && first + count < lines.size() && lines[first + count] != R1)
            ++count;
        const qsizetype last = first + count - 1;
        const LineEnd lastEnd = file.ends[std::size_t(last)];
        const std::size_t notesBefore = out.notes.size();
        SessionRow row;
        // A line cut inside a letter is cut; one without its line end is whole only as the record's
        // R17 (every other line's check passes a cut one too); one before another record's R1 is cut when
        // it is not what its place holds.
        bool parsed = lastEnd != LineEnd::Cut && (lastEnd != LineEnd::Unended || count == 17)
            && RecordParser(lines, first, count, recordFile, order, out).parse(row);
        if (!parsed && lastEnd != LineEnd::Whole && (!out.refusal || out.refusal->line == int(last + 1))) {
            out.refusal.reset();
            out.notes.resize(notesBefore);
            row = SessionRow();
            // A record of its R1 alone, cut: nothing of the session is there.
            parsed = count > 1 && RecordParser(lines, first, count - 1, recordFile, order, out).parse(row);
            out.notes.push_back({ int(last + 1), cutLineNote(int(count), lines[last]) });
            if (count == 1) {
                ++first;
                continue;
            }
        }
        if (!parsed) {
            out.rows.clear();
            out.rowLines.clear();
            return out;
        }
        out.rows.push_back(row);
        out.rowLines.push_back(int(first + 1));
        first += count;
    }
    return out;
}

QDate testEndDay(const QDate &registrationDay, const QTime &registered, const QTime &ended)
{
    // The zone only when it can matter: asking for it costs more than the rest of a record.
    return ended >= registered ? registrationDay
                               : testEndDay(registrationDay, registered, ended, QTimeZone::systemTimeZone());
}

QDate testEndDay(const QDate &registrationDay, const QTime &registered, const QTime &ended,
                 const QTimeZone &zone)
{
    if (ended >= registered)
        return registrationDay;
    const QDateTime dayStart(registrationDay, QTime(0, 0), Qt::UTC);
    // A day's transitions in any zone lie within a day and a half of its midnight in UTC.
    for (const QTimeZone::OffsetData &t :
         zone.transitions(dayStart.addSecs(-14LL * 3600), dayStart.addSecs(38LL * 3600))) {
        const int before = zone.offsetFromUtc(t.atUtc.addSecs(-1));
        const int back = before - t.offsetFromUtc;
        if (back <= 0)
            continue;
        const QDateTime lastBefore = t.atUtc.addSecs(before);
        const QDateTime firstAfter = t.atUtc.addSecs(t.offsetFromUtc);
        // Registered on the clock before the change, ended on the clock after it, on the one day.
        if (lastBefore.date() == registrationDay && registered <= lastBefore.time()
            && ended >= firstAfter.time() && ended.secsTo(registered) <= back)
            return registrationDay;
    }
    return registrationDay.addDays(1);
}
