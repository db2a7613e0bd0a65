// The main window losing the keyboard to another program's window during the test, in the real program
// on the X display: the loss and the return reach the timing trace and the session's row, and the
// window menu, a popup of the program's own, is no loss.

#include "E2eSupport.h"

#include "run/SessionRow.h"

#include <regex>

using namespace e2e;

namespace {

TEST(FocusLossE2e, AnotherWindowTakingTheKeyboardDuringTheTestReachesTheTraceAndTheRow)
{
    REQUIRE_DISPLAY();
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    ::setenv("QT_LOGGING_RULES", "zord.timing.debug=true", 1);
    ::setenv("QT_FORCE_STDERR_LOGGING", "1", 1);
    Program p({ .args = { "--record", record.string() }, .dir = dir });
    const std::string win = p.waitForWindow();
    ASSERT_TRUE(hasKeyboard(win)) << p.err();
    ASSERT_TRUE(registerSubject(p.pid(), "105", "Обследуемый А.Б."));
    ASSERT_TRUE(waitForLines(record, 4)) << p.err();
    // Away before the test: not counted.
    Program other({ .binary = SECOND_WINDOW_BINARY });
    const std::string away = other.waitForWindow("second window");
    ASSERT_FALSE(away.empty());
    ASSERT_TRUE(focus(away));
    ASSERT_TRUE(focus(win));
    keys("F1 F1 F1");
    ASSERT_TRUE(waitForLines(record, 5)) << p.err();
    typeText("-17");

    ASSERT_TRUE(openWindowMenu(p.pid()));
    keys("Escape");
    ASSERT_TRUE(hasKeyboard(win));
    settle();
    EXPECT_EQ(count(p.err(), "zord.timing: focus "), 0u) << p.err();

    ASSERT_TRUE(focus(away));
    EXPECT_TRUE(p.waitForErr("zord.timing: focus lost task=1 ")) << p.err();
    ASSERT_TRUE(focus(win));
    EXPECT_TRUE(p.waitForErr("zord.timing: focus back task=1 ")) << p.err();
    keys("Right");
    typeText("10");
    keys("F1");
    ASSERT_TRUE(waitForLines(record, 17)) << readFile(record);

    const std::string trace = p.err();
    EXPECT_EQ(count(trace, "zord.timing: focus "), 2u) << trace;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(trace, m,
                          std::regex("zord.timing: focus back task=1 steady_ns=\\d+ "
                                     "time=\\d\\d:\\d\\d:\\d\\d\\.\\d{3} away_sec=(\\d+\\.\\d{3})\n")))
        << trace;
    const std::string awaySec = m[1];
    EXPECT_GT(std::stod(awaySec), 0.0);
    // The answer typed before the window menu is task 1's: the menu left the field alone.
    const std::vector<std::string> lines = splitLines(readFile(record));
    EXPECT_EQ(lines[12].substr(0, 6), " -17.0") << lines[12];

    const std::vector<std::string> rows = waitForTableRows(dir / "data/zord-oc/records/sessions.csv", 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0] + "\n", sessionTableHeader().toStdString());
    // The focus columns, then the station, the session id and where it ended.
    EXPECT_TRUE(std::regex_search(rows[1], std::regex(",1," + awaySec + ",[^,]*,[0-9a-f-]{36},closing\r$")))
        << rows[1];
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitExit());
}

} // namespace
