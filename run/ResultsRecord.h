#pragma once
// The results record: an append-only list of lines owned by the run's session. Every appended line
// is handed on at once to the sinks (standard output, the record file).

#include <QString>
#include <QStringList>
#include <vector>

class RecordSink
{
public:
    virtual ~RecordSink() = default;
    virtual void lineAppended(const QString &line) = 0;
};

// Text as the record holds it: every line break, control character and bidirectional override
// becomes a blank. The sessions table and the record reader show outside text by the same rule.
QString recordText(QString text);

class ResultsRecord
{
public:
    explicit ResultsRecord(std::vector<RecordSink *> sinks = {});

    // Lines.Add: a CR, LF or other line break inside the text becomes a blank, so one call is always
    // one line; so do control characters and bidirectional overrides, which are no text of a record.
    void Add(const QString &line);
    const QStringList &Lines() const { return m_lines; }

private:
    QStringList m_lines;
    std::vector<RecordSink *> m_sinks;
};
