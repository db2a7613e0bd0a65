#pragma once
// What the sessions tables tell of a subject at registration: how often and when the code was tested,
// with which variant, and whether the variant chosen or the name typed differs from that. The line only
// informs; the psychologist decides.

#include "run/RegionalSettings.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QString>

#include <vector>

struct PastSession
{
    QString code;
    QString name;
    QString variant;
    QDateTime registrationTime;
};

// The sessions that reached the test, each once, however many of the tables hold it.
struct SubjectHistory
{
    std::vector<PastSession> sessions;
};

// The tables' bytes as read (today's columns or earlier ones); what is not a sessions table gives
// nothing, and a row not of the table's columns is passed over.
SubjectHistory subjectHistoryOfTables(const QByteArrayList &tables);

struct HistoryLine
{
    QString text; // empty: the code has no sessions
    bool warning = false; // the variant was given to this code before, or the name differs
};

// The line for the code, name and variant the registration shows now. `name` may be half typed: it
// differs only once it is no beginning of the name on file.
HistoryLine historyLine(const SubjectHistory &history, const QString &code, const QString &name,
                        const QString &variant, const RegionalSettings &regional);
