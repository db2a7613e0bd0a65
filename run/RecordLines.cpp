/*
 * Builds the text lines of the results record from values computed elsewhere. Fixed texts are
 * joined directly, numbers go through Format with the regional decimal separator, and two
 * functions gather the single lines into lists in record order. run/RecordReader.cpp matches these
 * labels, spaces and decimal counts exactly, so a changed layout needs the same change there.
 */
#include "run/RecordLines.h"

#include "run/DateTimeText.h"
#include "run/Format.h"

// The reader compares whole lines with this one to find where a record starts, so a new wording
// would make existing files unreadable.
QString recordLineR1()
{
    return QStringLiteral("Результаты выполнения теста \"Devazezavez irar\"");
}

// The double spaces belong to the separators the reader searches for. Code and name go in
// unchanged, even when they contain such a label.
QString recordLineR2(const QString &code, const QString &name, const QString &dateTimeText)
{
    return QStringLiteral("Код: ") + code + QStringLiteral("  Имя: ") + name + QStringLiteral("  Дата ПФО: ")
        + dateTimeText;
}

QString recordLineR3(const QString &code)
{
    return code;
}

QString recordLineR4(const QString &variantName)
{
    return variantName;
}

QStringList recordLinesR1toR4(const QString &code, const QString &name, const QDateTime &now,
                              const QString &variantName, const RegionalSettings &regional)
{
    return { recordLineR1(), recordLineR2(code, name, DateTimeToStr(now, regional)), recordLineR3(code),
             recordLineR4(variantName) };
}

QString recordLineR5(double studySeconds, const RegionalSettings &regional)
{
    return Format(QStringLiteral("Время изучения инструкции %3.0f сек"), { studySeconds },
                  regional.DecimalSeparator);
}

QString recordLineR6(const QTime &timeOfDay, const RegionalSettings &regional)
{
    return QStringLiteral("Время окончания теста : ") + TimeToStr(timeOfDay, regional);
}

// nPlus widens to a 32-bit integer for %d. P has one decimal here and two in R9.
QString recordLineR7(const QString &variantName, std::uint8_t nPlus, double T, double P,
                     const RegionalSettings &regional)
{
    return Format(QStringLiteral("%s  N+ = %d (из 5)  T = %3.0f сек  P = %5.1f"),
                  { variantName, nPlus, T, P }, regional.DecimalSeparator);
}

QString recordLineR8(double Tcp, double SD, double V, const RegionalSettings &regional)
{
    // The percent sign comes in as a %s value right after V, so 12.4 shows as 12%.
    return Format(QStringLiteral("Tcp = %5.2f сек  SD = %5.2f сек  V = %3.0f%s (Относительно N приборов)"),
                  { Tcp, SD, V, QStringLiteral("%") }, regional.DecimalSeparator);
}

// These numbers have no labels and are told apart by position; the literal spaces keep them
// separate even when one outgrows its field.
QString recordLineR9(double Tcp, double SD, std::uint8_t nPlus, double T, double P,
                     const RegionalSettings &regional)
{
    return Format(QStringLiteral("%8.3f %8.3f %3d %3.0f %7.2f"), { Tcp, SD, nPlus, T, P },
                  regional.DecimalSeparator);
}

QString recordLineR10(double Tcp, const RegionalSettings &regional)
{
    return Format(QStringLiteral("%5.3f"), { Tcp }, regional.DecimalSeparator);
}

QString recordLineR11(double SD, const RegionalSettings &regional)
{
    return Format(QStringLiteral("%5.3f"), { SD }, regional.DecimalSeparator);
}

QString recordLineR12()
{
    // Format requires a separator, but no %f here uses it.
    return Format(QStringLiteral(" %5s %10s %5s %11s %8s"),
                  { QStringLiteral("Ответ"), QStringLiteral("Время"), QStringLiteral("Ключ"),
                    QStringLiteral("N приборов"), QStringLiteral("Ср.Время") },
                  QLatin1Char('.'));
}

QString recordLineTaskRow(float answer, double timeSec, std::int32_t key, std::uint8_t gauges,
                          const RegionalSettings &regional)
{
    // 12.5 seconds over 4 gauges is 3.125, shown as 3.13. The division is done in double because
    // timeSec is one.
    return Format(QStringLiteral("%6.1f %10.2f %5d %11d %8.2f"),
                  { answer, timeSec, key, gauges, timeSec / gauges }, regional.DecimalSeparator);
}

QStringList recordLinesR7toR17(const QString &variantName, const Scores &scores,
                               std::span<const TaskRecord, 6> records, std::span<const std::int32_t, 6> keys,
                               std::span<const std::uint8_t, 6> gaugesPerTask,
                               const RegionalSettings &regional)
{
    QStringList lines { recordLineR7(variantName, scores.NPlus, scores.T, scores.P, regional),
                        recordLineR8(scores.Tcp, scores.SD, scores.V, regional),
                        recordLineR9(scores.Tcp, scores.SD, scores.NPlus, scores.T, scores.P, regional),
                        recordLineR10(scores.Tcp, regional),
                        recordLineR11(scores.SD, regional),
                        recordLineR12() };
    // Tasks are numbered from 1, so element 0 of the tables is not read.
    for (int t = 1; t <= 5; ++t)
        lines << recordLineTaskRow(records[t].Answer, records[t].TimeSec, keys[t], gaugesPerTask[t],
                                   regional);
    return lines;
}
