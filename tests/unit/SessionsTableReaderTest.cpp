#include "tools/SessionsTableReader.h"

#include "run/CsvReading.h"
#include "run/SessionRow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CsvRecord> inPieces(QByteArrayView text, qsizetype piece, CsvStream &stream)
{
    std::vector<CsvRecord> records;
    for (qsizetype at = 0; at < text.size(); at += piece) {
        stream.feed(text.sliced(at, std::min(piece, text.size() - at)));
        for (CsvRecord &r : stream.takeRecords())
            records.push_back(std::move(r));
    }
    stream.finish();
    for (CsvRecord &r : stream.takeRecords())
        records.push_back(std::move(r));
    return records;
}

// The reading in pieces is the reading of the whole, wherever the pieces part: inside a CR LF, inside a
// quoted line break, inside a letter; with the text ending in a line end, a lone CR, a row without its
// line end, or a quote left open.
TEST(SessionsTableReader, ACsvReadInPiecesIsTheReadingOfTheWhole)
{
    const QByteArray rows = "a,b,c\r\n1,\"x\r\ny\",3\r\n\r\n4,\"q\"\"r\ns\",Ж\n5,a\"b,6\r7,8,9\r\n\n";
    const QByteArray texts[] = { rows, rows + "10,11,12", rows + "13,\"open\r\n14", rows + "15,16\r" };
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const CsvReading whole = readCsv(text);
        for (const qsizetype piece : { 1, 2, 3, 5, 64 }) {
            // Without the fields too (their number only), and with them kept flat.
            for (const CsvFields kept : { CsvFields::List, CsvFields::None, CsvFields::Flat }) {
                SCOPED_TRACE(piece);
                SCOPED_TRACE(int(kept));
                CsvStream stream(kept);
                const std::vector<CsvRecord> records = inPieces(text, piece, stream);
                ASSERT_EQ(records.size(), whole.records.size());
                for (std::size_t i = 0; i < records.size(); ++i) {
                    EXPECT_EQ(records[i].fields,
                              kept == CsvFields::List ? whole.records[i].fields : QByteArrayList())
                        << i;
                    EXPECT_EQ(records[i].width, whole.records[i].fields.size()) << i;
                    if (kept == CsvFields::Flat) {
                        ASSERT_EQ(records[i].ends.size(), std::size_t(records[i].width)) << i;
                        for (qsizetype f = 0; f < records[i].width; ++f)
                            EXPECT_EQ(records[i].field(f), whole.records[i].fields[f]) << i << " " << f;
                    }
                    EXPECT_EQ(records[i].line, whole.records[i].line) << i;
                    EXPECT_EQ(records[i].begin, whole.records[i].begin) << i;
                    EXPECT_EQ(records[i].end, whole.records[i].end) << i;
                    EXPECT_EQ(records[i].next, whole.records[i].next) << i;
                }
                EXPECT_EQ(stream.lastLineEnd(), whole.lastLineEnd);
                EXPECT_EQ(stream.openQuote(), whole.openQuote);
            }
        }
    }
}

// The reader's CSV lines, most fields copied straight from the table's bytes, are the lines of the rows
// it reads, with the same notes: for values of every kind as hand edits and spreadsheets leave them, in
// today's columns and the earlier ones, read in pieces.
TEST(SessionsTableReader, ItsLinesAreTheLinesOfTheRowsItReads)
{
    const QStringList columns = sessionTableColumns();
    SessionRow plain;
    plain.recordFile = QStringLiteral("/records/oc-20040514-101502.txt");
    plain.complete = QStringLiteral("1");
    plain.programVersion = QStringLiteral("3.3.0");
    plain.code = QStringLiteral("105");
    plain.name = QStringLiteral("Обследуемый А.Б.");
    plain.registrationTime = QStringLiteral("2004-05-14 10:15:02");
    plain.p = QStringLiteral("209.50223578167248");
    plain.focusLostSec = QStringLiteral("0.000");
    const QByteArray line = sessionTableLine(plain).toUtf8();
    const char *values[] = {
        "",
        "-5",
        "1e5",
        "-1E-3",
        ".5",
        "5.",
        "-",
        "+3",
        "1e999",
        "=1+1",
        "@SUM(1)",
        "-x",
        "'=1+1",
        "'abc",
        "\"a,b\"",
        "\"a\"\"b\"",
        "\"x\r\ny\"",
        "2004-05-14T10:15:02.500+04:00",
        "2004-13-14 10:15:02",
        "1899-12-31 23:59:59",
        "3..3",
        "3.3.0",
        " 105 ",
        "a\x1b"
        "b",
        "\x7f",
        "\xd0\x98\xd0\xb2",
        "\xff",
        "\xe2\x80\xae",
        "_x001B_",
        "0x10",
        "0f8a3c2e-6b1d-4c47-9a53-2d6e8f0b7a41",
        "0F8A3C2E-6B1D-4C47-9A53-2D6E8F0B7A41",
        "closing",
        "closings",
    };
    // Each value in each column of a row, under today's header and under the earlier one.
    auto tableOf = [&](const QByteArray &header, qsizetype width) {
        QByteArray table = header;
        for (qsizetype c = 0; c < width; ++c) {
            for (const char *value : values) {
                QByteArrayList fields = line.chopped(2).split(',').mid(0, width);
                fields[c] = value;
                table += fields.join(',') + "\r\n";
            }
        }
        return table;
    };
    std::vector<QByteArray> tables = { tableOf(sessionTableHeader().toUtf8(), columns.size()) };
    for (const QByteArray &header : sessionTableShape().earlierHeaders)
        tables.push_back("\xEF\xBB\xBF" + tableOf(header, header.count(',') + 1));

    for (const QByteArray &text : tables) {
        TableReading read;
        SessionTableStream rows;
        rows.feed(text, read);
        rows.finish(read);
        ASSERT_GT(read.rows.size(), 30u);

        TableReading noted;
        SessionTableStream stream(true);
        for (qsizetype at = 0; at < text.size(); at += 7)
            stream.feed(QByteArrayView(text).sliced(at, std::min<qsizetype>(7, text.size() - at)), noted);
        stream.finish(noted);
        ASSERT_EQ(noted.rows.size(), read.rows.size());
        for (std::size_t i = 0; i < read.rows.size(); ++i) {
            const TableRowRead &a = read.rows[i];
            const TableRowRead &b = noted.rows[i];
            EXPECT_EQ(b.csvLine, sessionTableLine(a.row).toUtf8()) << a.line;
            EXPECT_EQ(b.line, a.line);
            EXPECT_EQ(b.at, a.at);
            // What the merge compares is the same from the bytes as from the row, and the row's own.
            const SessionKeys own = sessionKeysOf(a.row);
            EXPECT_EQ(a.prints, sessionPrintsOf(own)) << a.line;
            EXPECT_EQ(b.prints, sessionPrintsOf(own)) << a.line;
            const SessionKeys fromRecord = sessionKeysOfTableRecord(b.record);
            EXPECT_EQ(fromRecord.sessionId, own.sessionId);
            EXPECT_EQ(fromRecord.fileName, own.fileName);
            EXPECT_EQ(fromRecord.code, own.code);
            EXPECT_EQ(fromRecord.registrationTime, own.registrationTime);
            // A row read again from its offset is the row.
            CsvStream again;
            again.feed(QByteArrayView(text).sliced(a.at));
            again.finish();
            const std::vector<CsvRecord> records = again.takeRecords();
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(sessionTableFields(sessionRowOfTableRecord(records.front())), sessionTableFields(a.row))
                << a.line;
        }
        ASSERT_EQ(noted.notes.size(), read.notes.size());
        for (std::size_t i = 0; i < noted.notes.size(); ++i) {
            EXPECT_EQ(noted.notes[i].line, read.notes[i].line);
            EXPECT_EQ(noted.notes[i].message, read.notes[i].message);
        }
    }
}

} // namespace
