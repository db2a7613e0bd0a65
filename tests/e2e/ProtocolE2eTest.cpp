// The session's PDF protocol from the real programs: the one a session leaves beside its record, and
// those zord-oc-records --protocol makes of earlier records and of the records a table names.

#include "E2eSupport.h"

#include "content/Content.h"
#include "run/RecordLines.h"
#include "run/SessionRow.h"

#include <QStringList>

#include <fstream>

using namespace e2e;

namespace {

// The text pdftotext gives back, blanks run together.
std::string pdfText(const fs::path &pdf)
{
    // The -layout option keeps a table row's cells on one line, and simplified() then turns each
    // run of blanks and line breaks into one space, so an expected phrase may span a line break in
    // the PDF. Errors of pdftotext come back as text too, and show in a failed check's message.
    // The path stands in single quotes, so it must hold none itself.
    return QString::fromStdString(run("pdftotext -layout '" + pdf.string() + "' - 2>&1"))
        .simplified()
        .toStdString();
}

// The worked example's tasks: times and answers.
std::array<TaskRecord, 6> workedTasks()
{
    // Tasks count from 1 to 5; slot 0 stays zero and only keeps index and task number equal.
    std::array<TaskRecord, 6> tasks {};
    const double times[] = { 0, 24.456, 33.871, 31.29, 29.614, 33.502 };
    const float answers[] = { 0, -5, 34, 8, -18, 12 };
    for (std::size_t t = 1; t <= 5; ++t)
        tasks[t] = { times[t], answers[t] };
    return tasks;
}

// The worked example's record under Russian settings, with the code given.
std::string workedRecord(const QString &code)
{
    const std::array<TaskRecord, 6> tasks = workedTasks();
    const RegionalSettings russian;
    // The total time is passed on its own, not summed here: the five task times add up to 152.733.
    const Scores scores = ScoreTest(tasks, TaskKeys[0], GaugesPerTask, 152.743);
    QStringList lines = recordLinesR1toR4(code, QStringLiteral("Обследуемый А.Б."),
                                          QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2)),
                                          QStringLiteral("Вариант A"), russian);
    // With the four lines above, R5, R6 and R7 to R17 bring a complete record to 17 lines.
    lines << recordLineR5(192.25, russian) << recordLineR6(QTime(10, 20, 47), russian)
          << recordLinesR7toR17(QStringLiteral("Вариант A"), scores, tasks, TaskKeys[0], GaugesPerTask,
                                russian);
    // The last line end matters: the test below joins two records into one file, and the second
    // must begin on a line of its own.
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString();
}

// Cuts a record short after n lines, as a session broken off would leave it. A text with fewer
// lines comes back with all of them, each closed by a line end.
std::string firstLines(const std::string &text, std::size_t n)
{
    std::string out;
    for (const std::string &line : splitLines(text)) {
        // Compared before it is lowered: with n = 5 five lines pass and the sixth ends the loop.
        if (n-- == 0)
            break;
        out += line + "\n";
    }
    return out;
}

// One folder holds three kinds of record file: a complete one, one cut short whose PDF name is
// already taken, and one with two records. The taken name must cost only its own protocol.
TEST(ProtocolToolE2e, EachRecordGetsItsProtocolAndNoFileIsReplaced)
{
    const fs::path dir = makeTempDir();
    fs::create_directories(dir / "records");
    const std::string complete = workedRecord(QStringLiteral("105"));
    ASSERT_TRUE(writeFile(dir / "records/oc-20040514-101502.txt", complete));
    // Five lines keep R1 to R5, so the test has begun but R6 and the results are not there.
    ASSERT_TRUE(writeFile(dir / "records/oc-20040514-111111.txt", firstLines(complete, 5)));
    // A --record file appended to twice.
    ASSERT_TRUE(writeFile(dir / "records/run.txt",
                          workedRecord(QStringLiteral("201")) + workedRecord(QStringLiteral("202"))));
    fs::create_directories(dir / "out");
    // Not a real PDF, so that any write to it would show when it is read back.
    ASSERT_TRUE(writeFile(dir / "out/oc-20040514-111111.pdf", "mine"));

    const ToolResult r
        = recordsTool("--protocol '" + (dir / "out").string() + "' '" + (dir / "records").string() + "'");
    // One refused file is enough for status 1, though the three other protocols are made and
    // listed on standard output.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err,
              "zord-oc-records: " + (dir / "out/oc-20040514-111111.pdf").string()
                  + ": already exists; it is left as it is\n");
    EXPECT_EQ(readFile(dir / "out/oc-20040514-111111.pdf"), "mine");
    // Only files really made are listed, in the order of the record names; the second record of
    // run.txt gets the suffix -2.
    EXPECT_EQ(r.out,
              (dir / "out/oc-20040514-101502.pdf").string() + "\n" + (dir / "out/run.pdf").string() + "\n"
                  + (dir / "out/run-2.pdf").string() + "\n");
    for (const char *name : { "oc-20040514-101502.pdf", "run.pdf", "run-2.pdf" })
        EXPECT_EQ(modeOf(dir / "out" / name), 0600u) << name;
    const std::string text = pdfText(dir / "out/oc-20040514-101502.pdf");
    // Task 4 as an example: the answer -18 stands beside -20 and is marked wrong, the time 29.614
    // is shown as 29,61, and divided by the task's 4 gauges it is 7.4035, shown as 7,40. Station
    // and focus losses are reported as not recorded, since a record file has no place for them.
    for (const char *said :
         { "Код: 105 Вариант: Вариант A", "Станция: не записана", "4 -18 -20 неверно 29,61 4 7,40",
           "Не известны: запись результатов их не содержит" })
        EXPECT_NE(text.find(said), std::string::npos) << said << " not in: " << text;
    EXPECT_NE(pdfText(dir / "out/run.pdf").find("Код: 201 "), std::string::npos);
    EXPECT_NE(pdfText(dir / "out/run-2.pdf").find("Код: 202 "), std::string::npos);

    // Asked again, the cut record's protocol goes where nothing is in the way, and says where it stopped.
    const ToolResult again = recordsTool("--protocol '" + dir.string() + "' '"
                                         + (dir / "records/oc-20040514-111111.txt").string() + "'");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(pdfText(dir / "oc-20040514-111111.pdf")
                  .find("Сеанс не завершён. Сеанс прерван во время теста: тест начат, но не закончен"),
              std::string::npos);
}

// A table's row gives the protocol of the record it names, with what only the table holds; a row whose
// record is gone gives it from the row.
TEST(ProtocolToolE2e, ATablesRowsGiveTheProtocolsOfTheRecordsTheyName)
{
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "oc-20040514-101502.txt";
    ASSERT_TRUE(writeFile(record, workedRecord(QStringLiteral("105"))));
    const std::array<TaskRecord, 6> tasks = workedTasks();
    SessionFacts facts;
    facts.recordFile = QString::fromStdString(record.string());
    facts.programVersion = QStringLiteral("3.2.9");
    facts.code = QStringLiteral("105");
    facts.name = QStringLiteral("Обследуемый А.Б.");
    facts.variant = QStringLiteral("Вариант A");
    facts.registrationTime = QDateTime(QDate(2004, 5, 14), QTime(10, 15, 2, 500));
    facts.studySeconds = 192.25;
    facts.testEndTime = QDateTime(QDate(2004, 5, 14), QTime(10, 20, 47));
    facts.focusLosses = 2;
    // 3456 ms must come out as 3,5 sec. in the protocol.
    facts.focusLostMs = 3456;
    facts.station = QStringLiteral("lab-2");
    const Scores scores = ScoreTest(tasks, TaskKeys[0], GaugesPerTask, 152.743);
    // The first row is turned into text before facts is changed below, so the two rows differ only
    // in record file and code.
    QString table = sessionTableHeader()
        + sessionTableLine(sessionRowOfRun(facts, scores, tasks, TaskKeys[0], GaugesPerTask));
    facts.recordFile = QString::fromStdString((dir / "gone/oc-20040515-090000.txt").string());
    facts.code = QStringLiteral("106");
    table += sessionTableLine(sessionRowOfRun(facts, scores, tasks, TaskKeys[0], GaugesPerTask));
    ASSERT_TRUE(writeFile(dir / "sessions.csv", table.toStdString()));
    // The tool is given a folder that exists; the next test shows that it refuses a missing one.
    fs::create_directories(dir / "out");

    const ToolResult r = recordsTool("--protocol '" + (dir / "out").string() + "' '"
                                     + (dir / "sessions.csv").string() + "'");
    // A record that is gone is told on stderr but is no failure, since the row can stand in for
    // it.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the record " + (dir / "gone/oc-20040515-090000.txt").string()
                         + " that a row names is not at hand; its protocol is made from the row"),
              std::string::npos)
        << r.err;
    const std::string named = pdfText(dir / "out/oc-20040514-101502.pdf");
    for (const char *said : { "Код: 105 ", "Версия программы: 3.2.9", "Станция: lab-2",
                              "Окно теста теряло фокус во время теста 2 раза, всего 3,5 сек." })
        EXPECT_NE(named.find(said), std::string::npos) << said << " not in: " << named;
    // The PDF takes its name from the record the row names, even though that file does not exist.
    EXPECT_NE(pdfText(dir / "out/oc-20040515-090000.pdf").find("Код: 106 "), std::string::npos);
}

// Status 2 stands for a command line that is wrong in itself, status 1 for a correct one whose
// folder cannot be used.
TEST(ProtocolToolE2e, ABadCommandLineOrFolderIsTold)
{
    const fs::path dir = makeTempDir();
    ASSERT_TRUE(writeFile(dir / "oc-20040514-101502.txt", workedRecord(QStringLiteral("105"))));
    const std::string file = "'" + (dir / "oc-20040514-101502.txt").string() + "'";
    EXPECT_EQ(recordsTool("--protocol").status, 2);
    EXPECT_EQ(recordsTool("--protocol " + dir.string() + " --xlsx x.xlsx " + file).status, 2);
    const ToolResult missing = recordsTool("--protocol '" + (dir / "none").string() + "' " + file);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot be opened as a folder"), std::string::npos) << missing.err;
}

// A session from registration to the closing screen leaves its protocol beside its record.
TEST(ProtocolE2e, ASessionLeavesItsProtocolBesideItsRecord)
{
    REQUIRE_DISPLAY();
    const fs::path dir = makeTempDir();
    const fs::path records = dir / "data/zord-oc/records";
    Program p({ .dir = dir });
    ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
    ASSERT_TRUE(registerSubject(p.pid(), "0105", "Тестов Т.Т."));
    // Registration writes the first four lines; the fifth comes with the test's start, and all 17
    // are there once the test is over.
    const fs::path record = waitForRecord(records, 4);
    ASSERT_FALSE(record.empty()) << p.err();
    keys("F1 F1 F1");
    ASSERT_TRUE(waitForLines(record, 5)) << p.err();
    const int answers[] = { -17, 10, -1, 6, 18 };
    for (int t = 0; t < 5; ++t) {
        typeText(std::to_string(answers[t]));
        // Right goes on to the next task; after the fifth answer F1 ends the test instead.
        keys(t < 4 ? "Right" : "F1");
    }
    ASSERT_TRUE(waitForLines(record, 17)) << readFile(record);
    fs::path pdf = record;
    pdf.replace_extension(".pdf");
    ASSERT_TRUE(waitUntil([&] { return present(pdf); }, 20000)) << p.err();
    EXPECT_EQ(modeOf(pdf), 0600u);
    // The file's presence does not prove that its content is complete, so the text is read again
    // and again until this word can be found in it.
    ASSERT_TRUE(waitUntil([&] { return pdfText(pdf).find("Психолог") != std::string::npos; }, 20000));
    const std::string text = pdfText(pdf);
    // The code keeps its leading zero, as it was typed.
    const std::string told[] = { std::string("Код: 0105 Вариант: Вариант A"),
                                 "Фамилия И.О.: Тестов Т.Т. Набор заданий: 1",
                                 "Станция: " + run("hostname"),
                                 "Версия программы: " ZORD_OC_VERSION,
                                 "N+ Число верных ответов 5 из 5",
                                 "Не было: окно теста не теряло фокус во время теста.",
                                 "Запись результатов: " + record.filename().string() };
    for (const std::string &said : told)
        EXPECT_NE(text.find(said), std::string::npos) << said << " not in: " << text;
    p.signal(SIGTERM);
    const auto e = p.waitExit();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 0) << p.err();
    // Exit status 0 alone would not show a complaint about the protocol, so stderr must not
    // mention it either.
    EXPECT_EQ(p.err().find("protocol"), std::string::npos) << p.err();
}

} // namespace
