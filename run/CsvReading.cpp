#include "run/CsvReading.h"

#include <csv.h>

namespace {

// Blanks at a field's ends are the field's own (a code typed with one), not padding.
int noBlank(unsigned char)
{
    return 0;
}

struct Collected
{
    bool keepFields = true;
    QByteArrayList fields;
    QByteArrayList lastRow;
    std::size_t rows = 0;
};

void endField(void *text, std::size_t size, void *data)
{
    auto *c = static_cast<Collected *>(data);
    if (c->keepFields)
        c->fields << QByteArray(static_cast<const char *>(text), qsizetype(size));
}

void endRow(int, void *data)
{
    auto *c = static_cast<Collected *>(data);
    c->lastRow = std::move(c->fields);
    c->fields.clear();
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

CsvReading readCsv(QByteArrayView bytes, bool withFields)
{
    CsvReading out;
    Parser lenient(0);
    Collected collected;
    collected.keepFields = withFields;
    // Fed up to each line end in turn: a row that ends there ends with it, so its place is known.
    qsizetype from = 0;
    qsizetype rowBegin = 0;
    int line = 1;
    int rowLine = 1;
    bool outside = true;
    while (from < bytes.size()) {
        qsizetype end = from;
        while (end < bytes.size() && !isLineEnd(bytes.at(end)))
            ++end;
        if (end == bytes.size())
            break;
        const std::size_t rows = collected.rows;
        lenient.parse(bytes.sliced(from, end + 1 - from), &collected);
        if (collected.rows > rows) {
            qsizetype next = end + 1;
            if (bytes.at(end) == '\r' && next < bytes.size() && bytes.at(next) == '\n')
                ++next;
            out.records.push_back({ std::move(collected.lastRow), rowLine, rowBegin, end, next });
            outside = true;
        } else if (end > from) {
            // Text and a line end that ends no row: the line end is inside a quoted field.
            outside = false;
        }
        line += endsLine(bytes, end) ? 1 : 0;
        if (outside) {
            rowBegin = out.lastLineEnd = end + 1;
            rowLine = line;
        }
        from = end + 1;
    }
    const std::size_t rows = collected.rows;
    lenient.parse(bytes.sliced(from), &collected);
    out.openQuote = lenient.finish(&collected);
    if (collected.rows > rows)
        out.records.push_back(
            { std::move(collected.lastRow), rowLine, rowBegin, bytes.size(), bytes.size() });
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
