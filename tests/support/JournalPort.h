#pragma once
// The session's calls outside the core, into the journal the clock writes to.

#include "run/RunPort.h"

#include <QStringList>

class JournalPort final : public RunPort
{
public:
    explicit JournalPort(QStringList &journal) : m_journal(journal) { }
    void playEndSound() override { m_journal << QStringLiteral("port: end sound"); }
    void movePointer(std::uint16_t x, std::uint16_t y) override
    {
        m_journal << QStringLiteral("port: pointer to %1, %2").arg(x).arg(y);
    }
    void showClosingPanels() override { m_journal << QStringLiteral("port: closing panels"); }
    void showClosingMessage() override { m_journal << QStringLiteral("port: closing message"); }

private:
    QStringList &m_journal;
};
