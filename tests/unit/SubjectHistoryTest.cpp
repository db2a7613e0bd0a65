#include "run/SubjectHistory.h"

#include "run/SessionRow.h"

#include <gtest/gtest.h>

namespace {

SessionRow row(const char *code, const char *name, const char *variant, const char *registered,
               const char *endedAt, const char *sessionId)
{
    SessionRow r;
    r.recordFile
        = QStringLiteral("/records/oc-%1.txt").arg(QString::fromLatin1(registered).remove(QLatin1Char(' ')));
    r.complete = QStringLiteral("1");
    r.code = QString::fromUtf8(code);
    r.name = QString::fromUtf8(name);
    r.variant = QString::fromUtf8(variant);
    r.registrationTime = QString::fromLatin1(registered);
    r.endedAt = QString::fromLatin1(endedAt);
    r.sessionId = QString::fromLatin1(sessionId);
    return r;
}

// A row as a version before the focus, station, session and stage columns wrote it.
QString earlierLine(const SessionRow &r)
{
    const qsizetype columns = sessionTableShape().earlierHeaders.back().count(',') + 1;
    return sessionTableFields(r).first(columns).join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

SubjectHistory lab()
{
    const SessionRow b = row("0105", "Иванов И.И.", "Вариант B", "2005-03-01 09:00:00", "closing", "id-b");
    QString local = sessionTableHeader();
    local += sessionTableLine(
        row("0105", "Иванов И.И.", "Вариант A", "2004-05-14 10:15:02", "closing", "id-a"));
    local += sessionTableLine(b);
    // Later, but ended before the test: its variant was never given.
    local += sessionTableLine(
        row("0105", "Иванов И.И.", "Вариант C", "2006-01-01 08:00:00", "example", "id-c"));
    local
        += sessionTableLine(row("0106", "Сидоров С.С.", "Вариант A", "2006-02-02 08:00:00", "test", "id-d"));
    // A row torn short is passed over.
    local += QStringLiteral("x.txt,1,3.3.0,1,0109,Торн Т.Т.,Вариант A\r\n");
    QString earlier = QString::fromUtf8(sessionTableShape().earlierHeaders.back());
    earlier += earlierLine(row("0107", "Петрова Е.Ё.", "Вариант C", "2004-06-01 12:00:00", "", ""));
    // The lab's shared table holds the same session as the local one.
    const QString shared = sessionTableHeader() + sessionTableLine(b);
    return subjectHistoryOfTables({ local.toUtf8(), earlier.toUtf8(), shared.toUtf8(), "not,a,table\r\n" });
}

struct LineCase
{
    const char *code;
    const char *name;
    const char *variant;
    const char *text;
    bool warning;
};

#define LAST_OF_0105 "Обследований: 2, последнее 01.03.2005, Вариант B."
#define GIVEN "\nВыбранный вариант уже давался."
#define OTHER_NAME "\nФамилия И.О. отличается от прежней."

const LineCase lineCases[] = {
    { "0105", "", "Вариант C", LAST_OF_0105, false },
    { "0105", "", "Вариант A", LAST_OF_0105 GIVEN, true },
    // Spacing and case as typed on another day, and a name still being typed, are the same name.
    { " 0105 ", "иванов и. и.", "Вариант C", LAST_OF_0105, false },
    { "0105", "Ив", "Вариант C", LAST_OF_0105, false },
    { "0105", "Петров П.П.", "Вариант B", LAST_OF_0105 GIVEN OTHER_NAME, true },
    { "0105", "Иванова", "Вариант C", LAST_OF_0105 OTHER_NAME, true },
    { "0106", "", "Вариант B", "Последнее обследование: 02.02.2006, Вариант A.", false },
    // A row of an earlier version's columns; ё typed as е.
    { "0107", "ПЕТРОВА Е.Е.", "Вариант C", "Последнее обследование: 01.06.2004, Вариант C." GIVEN, true },
    // Unknown codes, a code's beginning, a torn row's code, none typed.
    { "0108", "", "Вариант A", "", false },
    { "010", "", "Вариант A", "", false },
    { "0109", "", "Вариант A", "", false },
    { "", "Иванов И.И.", "Вариант A", "", false },
};

TEST(SubjectHistory, TheLineSaysTheLastSessionAndWarnsOfAGivenVariantOrAnotherName)
{
    const SubjectHistory history = lab();
    EXPECT_EQ(history.sessions.size(), 4u);
    const RegionalSettings russian;
    for (const LineCase &c : lineCases) {
        const HistoryLine line = historyLine(history, QString::fromUtf8(c.code), QString::fromUtf8(c.name),
                                             QString::fromUtf8(c.variant), russian);
        // The variant's words are held together by a no-break space.
        EXPECT_EQ(QString(line.text).replace(QChar(0x00A0), QLatin1Char(' ')).toStdString(), c.text)
            << c.code << " " << c.name << " " << c.variant;
        EXPECT_EQ(line.warning, c.warning) << c.code << " " << c.name << " " << c.variant;
    }
}

TEST(SubjectHistory, TheDateFollowsTheRegionalSettings)
{
    RegionalSettings us;
    us.ShortDateFormat = QStringLiteral("M/d/yyyy");
    EXPECT_EQ(historyLine(lab(), QStringLiteral("0106"), {}, QStringLiteral("Вариант A"), us).text,
              QStringLiteral("Последнее обследование: 2/2/2006, Вариант\u00A0A." GIVEN));
}

TEST(SubjectHistory, NoTablesOrEmptyOnesGiveNoHistory)
{
    EXPECT_TRUE(subjectHistoryOfTables({}).sessions.empty());
    EXPECT_TRUE(subjectHistoryOfTables({ QByteArray(), sessionTableHeader().toUtf8() }).sessions.empty());
}

} // namespace
