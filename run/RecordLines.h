#pragma once
// The lines R1 to R17 of the results record, each built whole from its values.

#include "run/RegionalSettings.h"
#include "run/RunState.h"
#include "run/Scoring.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <span>

// Registration.
QString recordLineR1();
QString recordLineR2(const QString &code, const QString &name, const QString &dateTimeText);
QString recordLineR3(const QString &code);
QString recordLineR4(const QString &variantName);
// R1 to R4 in order; `now` becomes R2's date and time text.
QStringList recordLinesR1toR4(const QString &code, const QString &name, const QDateTime &now,
                              const QString &variantName, const RegionalSettings &regional);

// Test start: the instruction-study time in seconds.
QString recordLineR5(double studySeconds, const RegionalSettings &regional);

// Test end.
QString recordLineR6(const QTime &timeOfDay, const RegionalSettings &regional);
QString recordLineR7(const QString &variantName, std::uint8_t nPlus, double T, double P,
                     const RegionalSettings &regional);
QString recordLineR8(double Tcp, double SD, double V, const RegionalSettings &regional);
QString recordLineR9(double Tcp, double SD, std::uint8_t nPlus, double T, double P,
                     const RegionalSettings &regional);
QString recordLineR10(double Tcp, const RegionalSettings &regional);
QString recordLineR11(double SD, const RegionalSettings &regional);
QString recordLineR12();
// R13 to R17: one task's row; the per-gauge time is computed here again from the time.
QString recordLineTaskRow(float answer, double timeSec, std::int32_t key, std::uint8_t gauges,
                          const RegionalSettings &regional);
// R7 to R17 in order, from the scores and the tables they were computed from (indexed 1..5).
QStringList recordLinesR7toR17(const QString &variantName, const Scores &scores,
                               std::span<const TaskRecord, 6> records, std::span<const std::int32_t, 6> keys,
                               std::span<const std::uint8_t, 6> gaugesPerTask,
                               const RegionalSettings &regional);
