// A whole session in the real program, typed through XTest: registration with a Cyrillic name, the
// instruction, the example, the familiarisation end, the test with timed moves, the closing screen.
// With ZORD_OC_SCREENS=DIR set, a screenshot of every screen is left in DIR.

#include "E2eSupport.h"

#include "run/SessionRow.h"
#include "tests/support/RowComparison.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

using namespace e2e;

namespace {

using Steady = std::chrono::steady_clock;

double secondsBetween(Steady::time_point a, Steady::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

class Screens
{
public:
    Screens()
    {
        if (const char *d = std::getenv("ZORD_OC_SCREENS"))
            m_dir = d;
    }
    void take(const char *name)
    {
        if (!m_dir.empty())
            screenshotWhenPainted(m_dir / (std::string(name) + ".png"));
    }

private:
    fs::path m_dir;
};

} // namespace

// Fast typing in the real window: the last digit of an answer comes up after the Enter that moves on,
// and a click lands on a task box's frame between two answers. The record holds what the fields showed.
TEST(FullRun, ARolledOverDigitAndAClickOnAFrameReachTheRecord)
{
    REQUIRE_DISPLAY();
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    Program p({ .args = { "--record", record.string() }, .dir = dir });
    const std::string win = p.waitForWindow();
    ASSERT_TRUE(hasKeyboard(win)) << p.err();
    const auto origin = settledGeometry(win);
    ASSERT_TRUE(origin);
    ASSERT_TRUE(registerSubject(p.pid(), "105", "Обследуемый А.Б."));
    ASSERT_TRUE(waitForLines(record, 4)) << p.err();
    keys("F1 F1 F1");
    ASSERT_TRUE(waitForLines(record, 5)) << p.err();
    // "12" into field 1, Enter going down while the "2" is held.
    XTestDriver &x = XTestDriver::instance();
    keys("1");
    x.keyDown("2");
    x.keyDown("Return");
    x.keyUp("2");
    x.keyUp("Return");
    // The left edge of task box 3's frame (the answer area lies at 0, 460; the box at 442, 64 in it),
    // then "34", which belongs to field 2.
    x.moveTo(origin->x + 442, origin->y + 624);
    x.click();
    keys("3 4 F1");
    ASSERT_TRUE(waitForLines(record, 17)) << readFile(record);
    const auto lines = splitLines(readFile(record));
    EXPECT_EQ(lines[12].substr(0, 6), "  12.0") << lines[12];
    EXPECT_EQ(lines[13].substr(0, 6), "  34.0") << lines[13];
    EXPECT_EQ(lines[14].substr(0, 7), "-9999.0") << lines[14];
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitExit());
}

TEST(FullRun, RecordHoldsSeventeenLinesAndTheTaskTimesTheDriverKept)
{
    REQUIRE_DISPLAY();
    Screens screens;
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    // With the timing trace on, to see which time each reading took.
    ::setenv("QT_LOGGING_RULES", "zord.timing.debug=true", 1);
    ::setenv("QT_FORCE_STDERR_LOGGING", "1", 1);
    Program p({ .args = { "--record", record.string() }, .dir = dir });
    ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
    screens.take("1-blank");

    ASSERT_TRUE(fillRegistration(p.pid(), "105", "Обследуемый А.Б."));
    screens.take("2-registration");
    keys("Return");
    ASSERT_TRUE(waitForLines(record, 4)) << p.err();
    {
        const auto lines = splitLines(readFile(record));
        ASSERT_EQ(lines.size(), 4u) << p.err();
        EXPECT_EQ(lines[0], "Результаты выполнения теста \"Devazezavez irar\"");
        EXPECT_TRUE(
            std::regex_match(lines[1], std::regex("Код: 105  Имя: Обследуемый А\\.Б\\.  Дата ПФО: .+")))
            << lines[1];
        EXPECT_EQ(lines[2], "105");
        EXPECT_EQ(lines[3], "Вариант A");
    }
    settle();
    screens.take("3-instruction");
    keys("F1");
    settle();
    screens.take("4-example");
    keys("F1");
    settle();
    screens.take("5-familiarisation");

    // The test: the stretch of each task runs from the previous move to the release of the arrow
    // (task 1 from the F1 press that starts the test, task 5 to the F1 press that ends it).
    // Variant A's test (content set 1), task 4 answered wrong.
    const char *answers[] = { "-17", "10", "-1", "4", "18" };
    const int intervalsMs[] = { 1500, 1200, 1800, 1000, 1300 };
    std::vector<double> driver;
    XTestDriver &x = XTestDriver::instance();
    Steady::time_point start = x.keyDown("F1");
    x.keyUp("F1");
    ASSERT_TRUE(waitForLines(record, 5)) << p.err();
    for (int t = 0; t < 5; ++t) {
        typeText(answers[t]);
        if (t == 2)
            screens.take("6-test");
        const auto due = start + std::chrono::milliseconds(intervalsMs[t]);
        Steady::time_point end;
        if (t < 4) {
            std::this_thread::sleep_until(due - std::chrono::milliseconds(30));
            x.keyDown("Right");
            std::this_thread::sleep_until(due);
            end = x.keyUp("Right");
        } else {
            std::this_thread::sleep_until(due);
            end = x.keyDown("F1");
        }
        driver.push_back(secondsBetween(start, end));
        start = end;
    }
    x.keyUp("F1");
    ASSERT_TRUE(waitForLines(record, 17)) << readFile(record);
    settle();
    screens.take("7-closing");

    const auto lines = splitLines(readFile(record));
    ASSERT_EQ(lines.size(), 17u) << readFile(record);
    const std::string num = "-?\\d+[.,]\\d";
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("Время изучения инструкции +\\d+ сек"))) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[5], std::regex("Время окончания теста : \\d{1,2}:\\d\\d:\\d\\d")))
        << lines[5];
    EXPECT_TRUE(std::regex_match(
        lines[6], std::regex("Вариант A  N\\+ = 4 \\(из 5\\)  T = +\\d+ сек  P = +\\d+[.,]\\d")))
        << lines[6];
    EXPECT_TRUE(std::regex_match(
        lines[7],
        std::regex(
            "Tcp = +\\d+[.,]\\d\\d сек  SD = +\\d+[.,]\\d\\d сек  V = +\\d+% \\(Относительно N приборов\\)")))
        << lines[7];
    EXPECT_EQ(lines[11], " Ответ      Время  Ключ  N приборов Ср.Время");
    const int keysOfSet1[] = { -17, 10, -1, 6, 18 };
    const int gauges[] = { 3, 3, 4, 4, 4 };
    for (int t = 0; t < 5; ++t) {
        const std::string &row = lines[12 + t];
        ASSERT_EQ(row.size()
                      - std::count_if(row.begin(), row.end(), [](char c) { return (c & 0xC0) == 0x80; }),
                  44u)
            << row;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(
            row, m, std::regex(" *(" + num + ") +(\\d+[.,]\\d\\d) +(-?\\d+) +(\\d+) +(\\d+[.,]\\d\\d)")))
            << row;
        std::string timeText = m[2];
        std::replace(timeText.begin(), timeText.end(), ',', '.');
        const double charged = std::stod(timeText);
        EXPECT_NEAR(charged, driver[t], 0.05) << "task " << t + 1 << ": " << row;
        EXPECT_EQ(std::stoi(m[3]), keysOfSet1[t]);
        EXPECT_EQ(std::stoi(m[4]), gauges[t]);
    }
    // The lines also went to standard output, in the same order.
    EXPECT_EQ(splitLines(p.out()), lines);

    // The session's row went to sessions.csv in the default folder although --record named another
    // file; zord-oc-records makes the same row from the record, within the record's rounding.
    const fs::path table = dir / "data/zord-oc/records/sessions.csv";
    const std::vector<std::string> rows = waitForTableRows(table, 2);
    ASSERT_EQ(rows.size(), 2u) << readFile(table);
    EXPECT_EQ(rows[0] + "\n", sessionTableHeader().toStdString());
    EXPECT_EQ(fs::status(table).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<std::string> readBack
        = splitLines(run("LC_ALL=C.UTF-8 " + std::string(RECORDS_TOOL_BINARY) + " --date-order mdy '"
                         + record.string() + "'"));
    ASSERT_EQ(readBack.size(), 2u);
    EXPECT_TRUE(rowAgreesWithRecord(QString::fromStdString(readBack[1]), QString::fromStdString(rows[1])));
    EXPECT_NE(rows[1].find(",1,105,Обследуемый А.Б.,Вариант A,"), std::string::npos) << rows[1];

    // The X server's clock is ours, and every reading of the run that marks a key took its key's own
    // time; the one that marks the instruction on view is the handler's own.
    const std::string trace = p.err();
    // The trace's first line names the session its row names.
    const std::string named = "zord.timing: session session_id=";
    ASSERT_EQ(trace.find("zord.timing: "), trace.find(named)) << trace;
    const std::string id = trace.substr(trace.find(named) + named.size(), 36);
    EXPECT_NE(rows[1].find("," + id + ",closing"), std::string::npos) << id << " " << rows[1];
    EXPECT_NE(trace.find("zord.timing: event clock server_ms="), std::string::npos) << trace;
    EXPECT_NE(trace.find(" same=yes"), std::string::npos) << trace;
    int readings = 0;
    std::istringstream traceLines(trace);
    for (std::string line; std::getline(traceLines, line);)
        if (line.find("zord.timing: reading ") != std::string::npos) {
            ++readings;
            if (line.find("instruction on view") != std::string::npos)
                EXPECT_NE(line.find(" source=handler reason=screen "), std::string::npos) << line;
            else
                EXPECT_NE(line.find(" source=event handler_mark="), std::string::npos) << line;
        }
    // The instruction on view, the test start's two, four charges, the test end.
    EXPECT_EQ(readings, 1 + 2 + 4 + 1) << trace;

    ASSERT_TRUE(openWindowMenu(p.pid()));
    keys("Up Up Return");
    const auto exit = p.waitExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->status, 0);
}

// Each variant in the real window: its own content set's keys in the record, the set in the sessions
// table and in what zord-oc-records makes of the record; the set's keys are all right. --content-set
// gives another set whatever the variant, any of the four.
TEST(FullRun, EachVariantGivesTheTestOnItsOwnContentSet)
{
    REQUIRE_DISPLAY();
    const std::vector<std::vector<int>> keysOfSet
        = { { -5, 34, 8, -20, 12 }, { -17, 10, -1, 6, 18 }, { 20, -1, -3, 15, -7 }, { 6, 6, 11, 25, 5 } };
    const struct
    {
        int variant;
        const char *contentSet; // the option's value; null: none given
        int set;
    } cases[] = { { 0, nullptr, 1 }, { 1, nullptr, 2 }, { 2, nullptr, 3 }, { 1, "0", 0 }, { 0, "3", 3 } };
    for (const auto &c : cases) {
        const int variant = c.variant;
        const int set = c.set;
        const std::string name = std::string("Вариант ") + char('A' + variant);
        SCOPED_TRACE(name + " on set " + std::to_string(set));
        const fs::path dir = makeTempDir();
        const fs::path record = dir / "record.txt";
        std::vector<std::string> args = { "--record", record.string() };
        if (c.contentSet)
            args.insert(args.end(), { "--content-set", c.contentSet });
        Program p({ .args = args, .dir = dir });
        ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
        ASSERT_TRUE(fillRegistration(p.pid(), "7", "Тестов Т.Т."));
        // From the name box to the variant list; Down picks the next variant.
        std::string choose = "Tab";
        for (int i = 0; i < variant; ++i)
            choose += " Down";
        keys(choose + " Return");
        ASSERT_TRUE(waitForLines(record, 4)) << p.err();
        keys("F1 F1 F1");
        ASSERT_TRUE(waitForLines(record, 5)) << p.err();
        for (int t = 0; t < 5; ++t) {
            typeText(std::to_string(keysOfSet[set][t]));
            keys(t < 4 ? "Right" : "F1");
        }
        ASSERT_TRUE(waitForLines(record, 17)) << readFile(record);
        const auto lines = splitLines(readFile(record));
        EXPECT_EQ(lines[3], name);
        EXPECT_EQ(lines[6].rfind(name + "  N+ = 5 (из 5)", 0), 0u) << lines[6];
        for (int t = 0; t < 5; ++t) {
            std::istringstream row(lines[12 + t]);
            std::string answer, time, key;
            row >> answer >> time >> key;
            EXPECT_EQ(key, std::to_string(keysOfSet[set][t])) << lines[12 + t];
        }
        const std::vector<std::string> rows = waitForTableRows(dir / "data/zord-oc/records/sessions.csv", 2);
        ASSERT_EQ(rows.size(), 2u);
        // Built by appends: g++ 12 warns falsely (-Wrestrict) on a literal + a temporary here.
        std::string setField(",");
        setField += std::to_string(set) + ",7,Тестов Т.Т.," + name + ",";
        EXPECT_NE(rows[1].find(setField), std::string::npos) << rows[1];
        const std::vector<std::string> readBack
            = splitLines(run("LC_ALL=C.UTF-8 " + std::string(RECORDS_TOOL_BINARY) + " --date-order mdy '"
                             + record.string() + "'"));
        ASSERT_EQ(readBack.size(), 2u);
        EXPECT_NE(readBack[1].find(setField), std::string::npos) << readBack[1];
        p.signal(SIGTERM);
        ASSERT_TRUE(p.waitExit());
    }
}
