#pragma once
// The sessions table's syntax as libcsv reads it: one reading for the program's append and for
// zord-oc-records, so that the same bytes give them the same rows. A quote inside an unquoted field is
// taken literally, as pandas, Python's csv and spreadsheets take it; blanks at a field's ends are the
// field's own; CR, LF and CR LF end a row, and blank lines are no rows.

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

#include <memory>
#include <optional>
#include <vector>

struct CsvRecord
{
    QByteArrayList fields; // when they are kept as a list
    // When they are kept flat: the fields one after the other, and where each ends. A row of a long
    // table costs two allocations so, not one a field.
    QByteArray flat;
    std::vector<qsizetype> ends;
    qsizetype width = 0; // how many fields it has

    int line = 0; // the file line it begins on
    qsizetype begin = 0;
    qsizetype end = 0; // its line end's first byte; for a last row without one, where the bytes end
    qsizetype next = 0; // past its line end

    // Field `i` (below `width`) of a record whose fields were kept, either way.
    QByteArrayView field(qsizetype i) const
    {
        if (!ends.empty()) {
            const qsizetype from = i == 0 ? 0 : ends[std::size_t(i - 1)];
            return QByteArrayView(flat).sliced(from, ends[std::size_t(i)] - from);
        }
        return fields.at(i);
    }
};

enum class CsvFields {
    None, // only where rows are and how wide
    List, // CsvRecord::fields
    Flat, // CsvRecord::flat and ends
};

struct CsvReading
{
    std::vector<CsvRecord> records;
    // Past the last CR or LF that libcsv reads as a line end (outside quotes); 0 if none.
    qsizetype lastLineEnd = 0;
    // The bytes end inside a quoted field (libcsv gives the field all the same).
    bool openQuote = false;
    // The first byte before `lastLineEnd` from which other readers may see other rows: a quoted field
    // whose closing quote is followed by more text, which libcsv reads as still quoted and pandas or a
    // spreadsheet as unquoted. -1 if none. A stray quote inside an unquoted field is no such byte: all
    // read it literally.
    qsizetype partingAt = -1;
};

// `bytes` (without a byte-order mark) as libcsv reads them; without the fields, only where rows are.
CsvReading readCsv(QByteArrayView bytes, bool withFields = true);

// The same reading of bytes that come in pieces of any size, so that a table of any length is read
// in a piece's memory: each record, with its places in the bytes put together, once the bytes after it
// show where it ends.
class CsvStream
{
public:
    explicit CsvStream(bool withFields = true);
    explicit CsvStream(CsvFields fields);
    ~CsvStream();
    CsvStream(const CsvStream &) = delete;
    CsvStream &operator=(const CsvStream &) = delete;

    void feed(QByteArrayView bytes);
    // The bytes have ended: the last record, if any, ends with them.
    void finish();
    // The records ended so far and not yet taken.
    std::vector<CsvRecord> takeRecords();
    qsizetype lastLineEnd() const;
    bool openQuote() const; // after finish()

private:
    struct State;
    std::unique_ptr<State> m;
};

// The fields of `bytes`, the last row of a table without its line end, if it is the start of a row as the
// table's own writer writes rows: a quote only at a field's start, doubled inside it, and its closing one
// followed by a comma. `open` says whether the bytes end inside the last (quoted) field. Null if not.
std::optional<QByteArrayList> writersRowStart(QByteArrayView bytes, bool *open);

// The file line (from 1) that byte `at` is on.
int lineAt(QByteArrayView bytes, qsizetype at);
