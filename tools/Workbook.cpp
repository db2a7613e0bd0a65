/*
 * Turns session rows into a two-sheet xlsx file. The column names fix a kind for each column, and
 * that kind decides both the column's width and whether a value is tried as a number or a date
 * before it falls back to text. Both sheets are filled in one pass over the rows and share a
 * session number that joins them. Write errors are kept rather than acted on at once, so the book
 * is still closed and freed after a failure. The finished file replaces the target by a rename,
 * the last step that can fail.
 */
#include "tools/Workbook.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

enum class Kind { Text, Number, DateTime };

// Decided by name alone: the listed names first, then the ending "_time". A name like "time_sec"
// does not have that ending and so is a number.
Kind kindOf(const QString &column)
{
    // A code such as "007" would lose its zeros if it were written as a number.
    static const QStringList text
        = { QStringLiteral("record_file"), QStringLiteral("program_version"), QStringLiteral("code"),
            QStringLiteral("name"), QStringLiteral("variant") };
    if (text.contains(column))
        return Kind::Text;
    return column.endsWith(QLatin1String("_time")) ? Kind::DateTime : Kind::Number;
}

// The tables' one form, "2004-05-14 10:15:02".
std::optional<lxw_datetime> dateTimeOf(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = m.captured(i + 1).toInt();
    // The pattern checks only digits, so "2004-02-30 10:15:02" gets this far and is turned down
    // here. Spreadsheet dates begin in 1900. A refused value ends up as text in its cell.
    if (v[0] < 1900 || !QDate(v[0], v[1], v[2]).isValid() || !QTime::isValid(v[3], v[4], v[5]))
        return std::nullopt;
    return lxw_datetime { v[0], v[1], v[2], v[3], v[4], double(v[5]) };
}

// Wide enough for the column's title, a date and time, or a path and a name as they mostly are.
double columnWidth(const QString &name, Kind kind)
{
    if (kind == Kind::DateTime)
        return 20;
    if (name == QLatin1String("record_file"))
        return 40;
    if (name == QLatin1String("name"))
        return 24;
    // In characters: "key" gives 3 + 2 = 5 and is raised to 8, "time_per_gauge_sec" gives 18 + 2 =
    // 20.
    return std::max(8.0, name.size() + 2.0);
}

// Two lists in step: kinds[i] belongs to names[i], so both must have the same length.
struct Columns
{
    QStringList names;
    std::vector<Kind> kinds;
};

// One worksheet, filled from the top down. It keeps a reference to its Columns, which must outlive
// it; the worksheet and the formats belong to the workbook.
class Sheet
{
public:
    Sheet(lxw_workbook *book, const char *name, const Columns &columns, lxw_format *header,
          lxw_format *dateTime)
        : m_sheet(workbook_add_worksheet(book, name)), m_columns(columns), m_dateTime(dateTime)
    {
        // Without a worksheet the error is kept for finish(), and the later calls write nothing.
        if (!m_sheet) {
            m_error = LXW_ERROR_MEMORY_MALLOC_FAILED;
            return;
        }
        for (qsizetype c = 0; c < columns.names.size(); ++c) {
            const QByteArray title = columns.names[c].toUtf8();
            check(worksheet_write_string(m_sheet, 0, lxw_col_t(c), title.constData(), header));
            const double width = columnWidth(columns.names[c], columns.kinds[std::size_t(c)]);
            check(worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr));
        }
        worksheet_freeze_panes(m_sheet, 1, 0);
    }

    // One row after the header; an empty value leaves its cell empty, and a value that is not of its
    // column's kind (a hand-edited table) goes in as the text it is.
    void addRow(const QStringList &values)
    {
        // Counted before writing: row 0 is the header, so the first data row is 1, and m_rows is
        // also the index of the last row written.
        ++m_rows;
        for (qsizetype c = 0; c < values.size() && c < m_columns.names.size(); ++c)
            put(lxw_col_t(c), m_columns.kinds[std::size_t(c)], values[c]);
    }

    // The filter buttons over every row; the first error of any write.
    lxw_error finish()
    {
        if (m_sheet)
            check(worksheet_autofilter(m_sheet, 0, 0, m_rows, lxw_col_t(m_columns.names.size() - 1)));
        return m_error;
    }

private:
    void put(lxw_col_t column, Kind kind, const QString &value)
    {
        if (value.isEmpty() || !m_sheet)
            return;
        if (kind == Kind::Number) {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (ok && std::isfinite(number))
                return check(worksheet_write_number(m_sheet, m_rows, column, number, nullptr));
        } else if (kind == Kind::DateTime) {
            if (std::optional<lxw_datetime> when = dateTimeOf(value))
                return check(worksheet_write_datetime(m_sheet, m_rows, column, &*when, m_dateTime));
        }
        const QByteArray text = value.toUtf8();
        check(worksheet_write_string(m_sheet, m_rows, column, text.constData(), nullptr));
    }

    void check(lxw_error e)
    {
        // Only the first error is kept, so a later success or failure cannot hide it.
        if (m_error == LXW_NO_ERROR)
            m_error = e;
    }

    lxw_worksheet *m_sheet;
    const Columns &m_columns;
    lxw_format *m_dateTime;
    lxw_row_t m_rows = 0;
    lxw_error m_error = LXW_NO_ERROR;
};

Columns sessionColumns()
{
    Columns c;
    c.names << QStringLiteral("session") << sessionTableColumns();
    // "session" gets its kind here too, and comes out as a number.
    for (const QString &name : c.names)
        c.kinds.push_back(kindOf(name));
    return c;
}

Columns taskColumns()
{
    Columns c;
    c.names = QStringList { QStringLiteral("session"), QStringLiteral("task"),
                            QStringLiteral("answer"),  QStringLiteral("key"),
                            QStringLiteral("correct"), QStringLiteral("time_sec"),
                            QStringLiteral("gauges"),  QStringLiteral("time_per_gauge_sec") };
    // An answer or key that does not parse as a number is still written, as text.
    c.kinds.assign(std::size_t(c.names.size()), Kind::Number);
    return c;
}

lxw_error fill(lxw_workbook *book, const std::vector<SessionRow> &rows)
{
    lxw_format *header = workbook_add_format(book);
    format_set_bold(header);
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");

    // Declared before the sheets, which refer to them.
    const Columns sessionNames = sessionColumns();
    const Columns taskNames = taskColumns();
    Sheet sessions(book, "sessions", sessionNames, header, dateTime);
    Sheet tasks(book, "tasks", taskNames, header, dateTime);
    for (std::size_t s = 0; s < rows.size(); ++s) {
        const QString session = QString::number(s + 1);
        sessions.addRow(QStringList { session } << sessionTableFields(rows[s]));
        // The task number is its place in the row, so a skipped task does not renumber those after
        // it.
        for (int t = 1; t <= 5; ++t) {
            const SessionTaskRow &task = rows[s].tasks[std::size_t(t - 1)];
            // A record cut short has no row for the tasks it did not reach.
            if (task.timeSec.isEmpty() && task.key.isEmpty())
                continue;
            tasks.addRow({ session, QString::number(t), task.answer, task.key, task.correct, task.timeSec,
                           task.gauges, task.timePerGaugeSec });
        }
    }
    // Both sheets are finished before either error is looked at.
    const lxw_error e = sessions.finish();
    const lxw_error f = tasks.finish();
    return e != LXW_NO_ERROR ? e : f;
}

} // namespace

// `error` is written through on failure, so it must not be null.
bool writeWorkbook(const QString &path, const std::vector<SessionRow> &rows, QString *error)
{
    // Written beside its place under a name of its own (mode 0600), then put in place whole.
    const QFileInfo target(path);
    // In the target's own directory, so that the rename stays within one file system.
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                        + QStringLiteral(".XXXXXX"));
    if (!part.open()) {
        *error = QStringLiteral("%1: cannot be written: %2").arg(path, part.errorString());
        return false;
    }
    // The name and the automatic removal outlast the close, so each early return below also
    // deletes the partial file.
    part.close();
    const QByteArray partName = QFile::encodeName(part.fileName());
    lxw_workbook *book = workbook_new(partName.constData());
    if (!book) {
        *error = QStringLiteral("%1: cannot be written").arg(path);
        return false;
    }
    const lxw_error filled = fill(book, rows);
    // The file's contents are written out here, so this result counts as much as that of fill().
    // It also frees the book, and so is called even when filling failed.
    const lxw_error closed = workbook_close(book);
    if (filled != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        *error
            = QStringLiteral("%1: cannot be written: %2")
                  .arg(path, QString::fromLocal8Bit(lxw_strerror(filled != LXW_NO_ERROR ? filled : closed)));
        return false;
    }
    if (std::rename(partName.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QStringLiteral("%1: cannot be written: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The file now stands under its final name, and the temporary one is no longer ours to delete.
    part.setAutoRemove(false);
    return true;
}
