#include "run/core/ResultsRecord.h"

namespace {

// Every character a text reader may take for the end of a line.
bool breaksLine(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: // LF
    case 0x000B: // VT
    case 0x000C: // FF
    case 0x000D: // CR
    case 0x0085: // NEL
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

} // namespace

ResultsRecord::ResultsRecord(std::vector<RecordSink *> sinks) : m_sinks(std::move(sinks)) { }

void ResultsRecord::Add(const QString &line)
{
    QString text = line;
    for (QChar &c : text) {
        if (breaksLine(c))
            c = QLatin1Char(' ');
    }
    m_lines.append(text);
    for (RecordSink *sink : m_sinks)
        sink->lineAppended(text);
}
