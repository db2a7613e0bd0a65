#pragma once
// A record sink for the session tests: the record's lines, into the journal the clock writes to.

#include "run/ResultsRecord.h"

#include <QStringList>

class JournalSink final : public RecordSink
{
public:
    explicit JournalSink(QStringList &journal) : m_journal(journal) { }
    void lineAppended(const QString &line) override { m_journal << QStringLiteral("line: %1").arg(line); }

private:
    QStringList &m_journal;
};
