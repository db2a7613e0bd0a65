#include "run/ResultsRecord.h"

#include <algorithm>
#include <utility>

namespace {

// Every character a text reader may take for the end of a line, and those that are not text at all:
// the C0 and C1 controls (a terminal escape, a NUL that makes tools take the file for binary), DEL,
// and the bidirectional embeddings, overrides and isolates that reorder what a reader sees.
bool becomesBlank(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
        return true;
    switch (u) {
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0x202A: // LRE
    case 0x202B: // RLE
    case 0x202C: // PDF
    case 0x202D: // LRO
    case 0x202E: // RLO
    case 0x2066: // LRI
    case 0x2067: // RLI
    case 0x2068: // FSI
    case 0x2069: // PDI
        return true;
    default:
        return false;
    }
}

} // namespace

QString recordText(QString text)
{
    // Most texts have nothing to blank: those keep their shared copy.
    const QChar *begin = std::as_const(text).constData();
    const QChar *first = std::find_if(begin, begin + text.size(), becomesBlank);
    for (qsizetype i = first - begin; i < text.size(); ++i) {
        if (becomesBlank(text.at(i)))
            text[i] = QLatin1Char(' ');
    }
    return text;
}

ResultsRecord::ResultsRecord(std::vector<RecordSink *> sinks) : m_sinks(std::move(sinks)) { }

void ResultsRecord::Add(const QString &line)
{
    const QString text = recordText(line);
    m_lines.append(text);
    for (RecordSink *sink : m_sinks)
        sink->lineAppended(text);
}
