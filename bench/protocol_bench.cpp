// The session's protocol page drawn into PDF bytes: the part of the test end that runs on the event
// loop, after the closing screen is on view (the writing to disk is a thread's). The worked example's
// page, with the program's fonts.
//
//   build/bench/protocol_bench

#include "content/Content.h"
#include "protocol/ProtocolPage.h"
#include "protocol/SessionProtocol.h"
#include "widgets/Vcl.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

SessionProtocol workedExample()
{
    std::array<TaskRecord, 6> records {};
    const double times[] = { 24.456, 33.871, 31.290, 29.614, 33.502 };
    const float answers[] = { -5, 34, 8, -18, 12 };
    for (std::size_t t = 1; t <= 5; ++t)
        records[t] = { times[t - 1], answers[t - 1] };
    SessionFacts facts;
    facts.recordFile = QStringLiteral("/records/oc-20040514-101502.txt");
    facts.programVersion = QStringLiteral(ZORD_OC_VERSION);
    facts.code = QStringLiteral("105");
    facts.name = QStringLiteral("Обследуемый А.Б.");
    facts.variant = QStringLiteral("Вариант A");
    facts.registrationTime = QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2));
    facts.studySeconds = 192.25;
    facts.testEndTime = QDateTime(QDate(2004, 5, 14), QTime(10, 20, 47));
    facts.station = QStringLiteral("lab-1");
    return protocolOfRun(facts, ScoreTest(records, TaskKeys[0], GaugesPerTask, 152.743), records, TaskKeys[0],
                         GaugesPerTask);
}

void BM_ProtocolPdf(benchmark::State &state)
{
    const SessionProtocol protocol = workedExample();
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = protocolPdf(protocol).size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ProtocolPdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::installFonts();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
