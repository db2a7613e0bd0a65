#include "run/core/ResultsRecord.h"

ResultsRecord::ResultsRecord(std::vector<RecordSink *> sinks)
    : m_sinks(std::move(sinks))
{
}

void ResultsRecord::Add(const QString &line)
{
    QString text = line;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_lines.append(text);
    for (RecordSink *sink : m_sinks)
        sink->lineAppended(text);
}
