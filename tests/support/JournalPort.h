/*
 * Each override turns its call into text starting with "port: " and appends it to a string list
 * that the creator supplies, so calls can be checked by comparing lines, their order included.
 * Session rows are also kept whole in a vector, because their journal line carries none of their
 * values.
 */
#pragma once
// The session's calls outside the core, into the journal the clock writes to, one line each.

#include "run/RunPort.h"
#include "run/SessionRow.h"

#include <QStringList>

#include <vector>

class JournalPort final : public RunPort
{
public:
    // Only a reference is kept, so the list must outlive this object.
    explicit JournalPort(QStringList &journal) : m_journal(journal) { }

    void show(RunScreen screen, std::uint8_t contentSet) override
    {
        // For example, the Test screen with content set 2 gives "port: show test, set 2".
        m_journal << QStringLiteral("port: show %1, set %2").arg(QLatin1String(name(screen))).arg(contentSet);
    }
    void focusField(std::uint8_t field) override { m_journal << QStringLiteral("port: focus %1").arg(field); }
    void enableFinish(bool enabled) override
    {
        m_journal << QStringLiteral("port: finish %1").arg(enabled ? "enabled" : "disabled");
    }
    void parkPointer(std::uint16_t x, std::uint16_t y) override
    {
        m_journal << QStringLiteral("port: pointer to %1, %2").arg(x).arg(y);
    }
    void keepScreenAwake(bool on) override
    {
        m_journal << QStringLiteral("port: keep awake %1").arg(on ? "on" : "off");
    }
    void playSound(RunSound sound) override
    {
        // Any value other than Start is written as "finish".
        m_journal << QStringLiteral("port: sound %1").arg(sound == RunSound::Start ? "start" : "finish");
    }
    void appendSessionRow(const SessionRow &row) override
    {
        // Stores a copy, so later changes to the caller's row do not show here.
        rows.push_back(row);
        m_journal << QStringLiteral("port: session row");
    }
    void tellRecordFailure(bool atOnce) override
    {
        m_journal << QStringLiteral("port: record failure %1").arg(atOnce ? "at once" : "later");
    }

    // The rows appendSessionRow was given, in order.
    std::vector<SessionRow> rows;

private:
    static const char *name(RunScreen screen)
    {
        switch (screen) {
        case RunScreen::SubjectData:
            return "subject data";
        case RunScreen::Instruction:
            return "instruction";
        case RunScreen::Example:
            return "example";
        case RunScreen::FamiliarisationEnd:
            return "familiarisation end";
        case RunScreen::Test:
            return "test";
        case RunScreen::ClosingPanels:
            return "closing panels";
        case RunScreen::ClosingMessage:
            return "closing message";
        }
        // Reached only by a value that matches no case above.
        return "?";
    }

    QStringList &m_journal;
};
