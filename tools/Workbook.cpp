#include "tools/Workbook.h"

#include "run/ResultsRecord.h"
#include "tools/TableValues.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The workbook's cells: versions are text, as the rest that is not a number or a date and time.
enum class Kind { Text, Number, DateTime };

Kind kindOf(const QString &column)
{
    switch (valueKindOf(column)) {
    case ValueKind::Number:
        return Kind::Number;
    case ValueKind::DateTime:
        return Kind::DateTime;
    case ValueKind::Text:
    case ValueKind::Version:
    case ValueKind::SessionId:
    case ValueKind::Stage:
        break;
    }
    return Kind::Text;
}

std::optional<lxw_datetime> dateTimeOf(const QString &text)
{
    const std::optional<DateTimeParts> p = tableDateTime(text);
    if (!p)
        return std::nullopt;
    return lxw_datetime { p->year, p->month, p->day, p->hour, p->minute, double(p->second) };
}

// Excel's limit of a cell's text, which libxlsxwriter keeps; a longer text is cut to it, and ends in
// the mark so that the cut shows.
constexpr qsizetype MaxCellText = 32767;
const QString cutMark = QStringLiteral("...[cut]");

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

class Sheet
{
public:
    Sheet(lxw_workbook *book, const char *name, const Columns &columns, lxw_format *header,
          lxw_format *dateTime)
        : m_sheet(workbook_add_worksheet(book, name)),
          m_name(QString::fromLatin1(name)),
          m_columns(columns),
          m_dateTime(dateTime)
    {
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
    // column's kind goes in as text. A text longer than a cell holds is cut, and told in `cuts`.
    void addRow(const QStringList &values, QStringList *cuts)
    {
        ++m_rows;
        for (qsizetype c = 0; c < values.size() && c < m_columns.names.size(); ++c) {
            const qsizetype length = values[c].size();
            if (put(lxw_col_t(c), m_columns.kinds[std::size_t(c)], values[c]))
                *cuts << QStringLiteral(
                             "sheet %1, row %2: %3 has %4 characters, more than a cell holds (%5); "
                             "it is cut there, ending in \"%6\"")
                             .arg(m_name)
                             .arg(m_rows + 1)
                             .arg(m_columns.names[c])
                             .arg(length)
                             .arg(MaxCellText)
                             .arg(cutMark);
        }
    }

    // The filter buttons over every row; the first error of any write.
    lxw_error finish()
    {
        if (m_sheet)
            check(worksheet_autofilter(m_sheet, 0, 0, m_rows, lxw_col_t(m_columns.names.size() - 1)));
        return m_error;
    }

private:
    // True when the text was cut to fit the cell.
    bool put(lxw_col_t column, Kind kind, const QString &value)
    {
        if (value.isEmpty() || !m_sheet)
            return false;
        if (kind == Kind::Number) {
            if (const std::optional<double> number = tableNumber(value)) {
                check(worksheet_write_number(m_sheet, m_rows, column, *number, nullptr));
                return false;
            }
        } else if (kind == Kind::DateTime) {
            if (std::optional<lxw_datetime> when = dateTimeOf(value)) {
                check(worksheet_write_datetime(m_sheet, m_rows, column, &*when, m_dateTime));
                return false;
            }
        }
        // Shown as the CSV shows it: a control would reach the spreadsheet as _x001B_, which it decodes.
        // So would such a text typed as it is, unless its underscore is written as _x005F_.
        static const QRegularExpression typedEscape(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
        QString shown = recordText(value).replace(typedEscape, QStringLiteral("_x005F_"));
        const bool cut = shown.size() > MaxCellText;
        if (cut) {
            qsizetype keep = MaxCellText - cutMark.size();
            if (shown.at(keep - 1).isHighSurrogate())
                --keep;
            // Not inside a written underscore, which would become a text of its own.
            const qsizetype underscore = shown.lastIndexOf(QLatin1String("_x005F_"), keep - 1);
            if (underscore >= 0 && underscore + 7 > keep)
                keep = underscore;
            shown = shown.first(keep) + cutMark;
        }
        const QByteArray text = shown.toUtf8();
        check(worksheet_write_string(m_sheet, m_rows, column, text.constData(), nullptr));
        return cut;
    }

    void check(lxw_error e)
    {
        // Only the first error is kept, so a later success or failure cannot hide it.
        if (m_error == LXW_NO_ERROR)
            m_error = e;
    }

    lxw_worksheet *m_sheet;
    QString m_name;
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

} // namespace

struct WorkbookWriter::State
{
    QString path;
    std::optional<QTemporaryFile> part;
    QByteArray partName;
    QByteArray folder;
    lxw_workbook *book = nullptr;
    Columns sessionNames = sessionColumns();
    Columns taskNames = taskColumns();
    std::optional<Sheet> sessions;
    std::optional<Sheet> tasks;
    std::size_t count = 0;

    QString cannot(const QString &why) const
    {
        return why.isEmpty() ? QStringLiteral("%1: cannot be written").arg(path)
                             : QStringLiteral("%1: cannot be written: %2").arg(path, why);
    }
};

WorkbookWriter::WorkbookWriter(QString path) : m(std::make_unique<State>())
{
    m->path = std::move(path);
}

WorkbookWriter::~WorkbookWriter()
{
    // Not finished: what was written goes with the temporary file.
    if (m->book)
        workbook_close(m->book);
}

bool WorkbookWriter::open(QString *error)
{
    // Written beside its place under a name of its own (mode 0600), then put in place whole.
    const QFileInfo target(m->path);
    m->part.emplace(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                    + QStringLiteral(".XXXXXX"));
    if (!m->part->open()) {
        *error = m->cannot(m->part->errorString());
        return false;
    }
    m->part->close();
    m->partName = QFile::encodeName(m->part->fileName());
    // Its rows wait in temporary files beside it rather than in /tmp, which may be memory.
    m->folder = QFile::encodeName(target.absolutePath());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m->folder.data();
    m->book = workbook_new_opt(m->partName.constData(), &options);
    if (!m->book) {
        *error = m->cannot(QString());
        return false;
    }
    lxw_format *header = workbook_add_format(m->book);
    format_set_bold(header);
    lxw_format *dateTime = workbook_add_format(m->book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    m->sessions.emplace(m->book, "sessions", m->sessionNames, header, dateTime);
    m->tasks.emplace(m->book, "tasks", m->taskNames, header, dateTime);
    return true;
}

void WorkbookWriter::add(const SessionRow &row, QStringList *cuts)
{
    const QString session = QString::number(++m->count);
    m->sessions->addRow(QStringList { session } << sessionTableFields(row), cuts);
    for (int t = 1; t <= 5; ++t) {
        const SessionTaskRow &task = row.tasks[std::size_t(t - 1)];
        // A record cut short has no row for the tasks it did not reach.
        if (task.timeSec.isEmpty() && task.key.isEmpty())
            continue;
        m->tasks->addRow({ session, QString::number(t), task.answer, task.key, task.correct, task.timeSec,
                           task.gauges, task.timePerGaugeSec },
                         cuts);
    }
}

bool WorkbookWriter::finish(QString *error)
{
    const lxw_error e = m->sessions->finish();
    const lxw_error f = m->tasks->finish();
    const lxw_error filled = e != LXW_NO_ERROR ? e : f;
    const lxw_error closed = workbook_close(std::exchange(m->book, nullptr));
    if (filled != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        *error = m->cannot(QString::fromLocal8Bit(lxw_strerror(filled != LXW_NO_ERROR ? filled : closed)));
        return false;
    }
    if (std::rename(m->partName.constData(), QFile::encodeName(m->path).constData()) != 0) {
        *error = m->cannot(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m->part->setAutoRemove(false);
    return true;
}
