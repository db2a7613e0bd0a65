#include "run/CsvReading.h"

#include <csv.h>

#include <cstring>

#include <utility>

namespace {

// Blanks at a field's ends are the field's own (a code typed with one), not padding.
int noBlank(unsigned char)
{
    return 0;
}

struct Collected
{
    CsvFields keep = CsvFields::List;
    QByteArrayList fields;
    QByteArrayList lastRow;
    QByteArray flat;
    std::vector<qsizetype> ends;
    QByteArray lastFlat;
    std::vector<qsizetype> lastEnds;
    qsizetype width = 0; // of the row being read
    qsizetype lastWidth = 0;
    std::size_t rows = 0;
};

void endField(void *text, std::size_t size, void *data)
{
    auto *c = static_cast<Collected *>(data);
    ++c->width;
    if (c->keep == CsvFields::List) {
        c->fields << QByteArray(static_cast<const char *>(text), qsizetype(size));
    } else if (c->keep == CsvFields::Flat) {
        const qsizetype had = c->flat.size();
        c->flat.resize(had + qsizetype(size));
        if (size > 0)
            std::memcpy(c->flat.data() + had, text, size);
        c->ends.push_back(c->flat.size());
    }
}

void endRow(int, void *data)
{
    auto *c = static_cast<Collected *>(data);
    c->lastWidth = std::exchange(c->width, 0);
    // The next row is most likely as wide, and as long.
    if (c->keep == CsvFields::List) {
        c->lastRow = std::exchange(c->fields, QByteArrayList());
        c->fields.reserve(c->lastWidth);
    } else if (c->keep == CsvFields::Flat) {
        c->lastFlat = std::exchange(c->flat, QByteArray());
        c->lastEnds = std::exchange(c->ends, std::vector<qsizetype>());
        c->flat.reserve(c->lastFlat.size());
        c->ends.reserve(std::size_t(c->lastWidth));
    }
    ++c->rows;
}

class Parser
{
public:
    explicit Parser(unsigned char options) : m_options(options)
    {
        csv_init(&m_parser, options);
        csv_set_space_func(&m_parser, noBlank);
    }
    ~Parser() { csv_free(&m_parser); }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    // The bytes taken before a strict error (all of them without one).
    qsizetype parse(QByteArrayView bytes, Collected *into)
    {
        return qsizetype(csv_parse(&m_parser, bytes.data(), std::size_t(bytes.size()),
                                   into ? endField : nullptr, into ? endRow : nullptr, into));
    }
    bool failed() { return csv_error(&m_parser) != CSV_SUCCESS; }

    // Ends the last row, if any; whether it ended inside a quoted field. A strict finish refuses such a
    // field and leaves the parser as it was, so a second, lenient one still gives it.
    bool finish(Collected *into)
    {
        csv_set_opts(&m_parser, CSV_STRICT | CSV_STRICT_FINI);
        const bool open = csv_fini(&m_parser, endField, endRow, into) != 0;
        if (open) {
            csv_set_opts(&m_parser, m_options);
            csv_fini(&m_parser, endField, endRow, into);
        }
        return open;
    }

private:
    csv_parser m_parser {};
    unsigned char m_options;
};

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// A quoted field whose closing quote is followed by more text: the first byte of that text. A quote
// inside an unquoted field, which libcsv's strict reading refuses too, is read literally by every
// reader, so the strict reading goes on after that field.
qsizetype partingByte(QByteArrayView bytes)
{
    qsizetype from = 0;
    while (from < bytes.size()) {
        Parser strict(CSV_STRICT);
        const qsizetype bad = from + strict.parse(bytes.sliced(from), nullptr);
        if (!strict.failed() || bad >= bytes.size())
            return -1;
        if (bytes.at(bad) != '"')
            return bad;
        qsizetype end = bad;
        while (end < bytes.size() && bytes.at(end) != ',' && !isLineEnd(bytes.at(end)))
            ++end;
        from = end + 1;
    }
    return -1;
}

bool endsLine(QByteArrayView bytes, qsizetype at)
{
    // CR LF, LF or a lone CR: each one line end.
    return bytes.at(at) == '\n'
        || (bytes.at(at) == '\r' && (at + 1 >= bytes.size() || bytes.at(at + 1) != '\n'));
}

} // namespace

int lineAt(QByteArrayView bytes, qsizetype at)
{
    int line = 1;
    for (qsizetype i = 0; i < at && i < bytes.size(); ++i)
        line += endsLine(bytes, i) ? 1 : 0;
    return line;
}

struct CsvStream::State
{
    Parser lenient { 0 };
    Collected collected;
    std::vector<CsvRecord> records;
    // Bytes fed and not yet read: a line without its end, or a CR that may be the start of a CR LF.
    QByteArray pending;
    qsizetype pendingAt = 0; // where `pending` begins in the bytes put together
    qsizetype rowBegin = 0;
    qsizetype lastLineEnd = 0;
    int line = 1;
    int rowLine = 1;
    bool outside = true;
    bool openQuote = false;

    // The row the parser has just ended, at its places.
    CsvRecord taken(qsizetype begin, qsizetype end, qsizetype next)
    {
        CsvRecord r;
        r.fields = std::move(collected.lastRow);
        r.flat = std::move(collected.lastFlat);
        r.ends = std::move(collected.lastEnds);
        r.width = collected.lastWidth;
        r.line = rowLine;
        r.begin = begin;
        r.end = end;
        r.next = next;
        return r;
    }

    // Reads the whole lines of `bytes` (beginning at `at`), each fed up to its line end so that a row
    // that ends there ends with it and its place is known; the bytes past them are left. At the end of
    // the bytes, a CR is a line end of its own.
    qsizetype readLines(QByteArrayView bytes, qsizetype at, bool last)
    {
        qsizetype from = 0;
        while (from < bytes.size()) {
            qsizetype end = from;
            while (end < bytes.size() && !isLineEnd(bytes.at(end)))
                ++end;
            if (end == bytes.size() || (!last && bytes.at(end) == '\r' && end + 1 == bytes.size()))
                break;
            const std::size_t rows = collected.rows;
            lenient.parse(bytes.sliced(from, end + 1 - from), &collected);
            if (collected.rows > rows) {
                qsizetype next = end + 1;
                if (bytes.at(end) == '\r' && next < bytes.size() && bytes.at(next) == '\n')
                    ++next;
                records.push_back(taken(rowBegin, at + end, at + next));
                outside = true;
            } else if (end > from) {
                // Text and a line end that ends no row: the line end is inside a quoted field.
                outside = false;
            }
            line += endsLine(bytes, end) ? 1 : 0;
            if (outside) {
                rowBegin = lastLineEnd = at + end + 1;
                rowLine = line;
            }
            from = end + 1;
        }
        return from;
    }
};

CsvStream::CsvStream(bool withFields) : CsvStream(withFields ? CsvFields::List : CsvFields::None) { }

CsvStream::CsvStream(CsvFields fields) : m(std::make_unique<State>())
{
    m->collected.keep = fields;
}

CsvStream::~CsvStream() = default;

void CsvStream::feed(QByteArrayView bytes)
{
    if (m->pending.isEmpty()) {
        const qsizetype read = m->readLines(bytes, m->pendingAt, false);
        m->pending = bytes.sliced(read).toByteArray();
        m->pendingAt += read;
        return;
    }
    m->pending += bytes;
    const qsizetype read = m->readLines(m->pending, m->pendingAt, false);
    m->pending.remove(0, read);
    m->pendingAt += read;
}

void CsvStream::finish()
{
    const qsizetype read = m->readLines(m->pending, m->pendingAt, true);
    const QByteArrayView rest = QByteArrayView(m->pending).sliced(read);
    const qsizetype end = m->pendingAt + m->pending.size();
    const std::size_t rows = m->collected.rows;
    m->lenient.parse(rest, &m->collected);
    m->openQuote = m->lenient.finish(&m->collected);
    if (m->collected.rows > rows)
        m->records.push_back(m->taken(m->rowBegin, end, end));
    m->pending.clear();
    m->pendingAt = end;
}

std::vector<CsvRecord> CsvStream::takeRecords()
{
    return std::exchange(m->records, {});
}

qsizetype CsvStream::lastLineEnd() const
{
    return m->lastLineEnd;
}

bool CsvStream::openQuote() const
{
    return m->openQuote;
}

CsvReading readCsv(QByteArrayView bytes, bool withFields)
{
    CsvStream stream(withFields);
    stream.feed(bytes);
    stream.finish();
    CsvReading out;
    out.records = stream.takeRecords();
    out.lastLineEnd = stream.lastLineEnd();
    out.openQuote = stream.openQuote();
    out.partingAt = partingByte(bytes.first(out.lastLineEnd));
    return out;
}

std::optional<QByteArrayList> writersRowStart(QByteArrayView bytes, bool *open)
{
    Parser strict(CSV_STRICT);
    Collected collected;
    if (strict.parse(bytes, &collected) != bytes.size() || strict.failed())
        return std::nullopt;
    *open = strict.finish(&collected);
    // Text without a line end is one row at most.
    return collected.lastRow;
}
