// The display going away under the program (a logout that stops the X server, XWayland ended):
// the program closes as its window's Close does, and ends with status 0.

#include "E2eSupport.h"

using namespace e2e;

namespace {
// The program's rows here hold no quoted field.
std::vector<std::string> splitFields(std::string row)
{
    while (!row.empty() && (row.back() == '\r' || row.back() == '\n'))
        row.pop_back();
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at; (at = row.find(',', from)) != std::string::npos; from = at + 1)
        fields.push_back(row.substr(from, at - from));
    fields.push_back(row.substr(from));
    return fields;
}
} // namespace

TEST(DisplayLoss, ClosesTheProgramAsItsCloseDoesAndKeepsTheSessionsRow)
{
    REQUIRE_DISPLAY();
    const struct
    {
        const char *name;
        bool toTheEnd; // the test ended: at the closing screen
        std::size_t lines;
        const char *complete;
        const char *endedAt;
    } cases[] = {
        { "during the test", false, 5, "0", "test" },
        { "at the closing screen", true, 17, "1", "closing" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = makeTempDir();
        const fs::path record = dir / "record.txt";
        Program p({ .args = { "--record", record.string() }, .dir = dir });
        const std::string win = p.waitForWindow();
        ASSERT_FALSE(win.empty()) << p.err();
        ASSERT_TRUE(registerSubject(p.pid(), "31", "Иванов И.И."));
        ASSERT_TRUE(waitForLines(record, 4)) << p.err();
        keys("F1 F1 F1");
        ASSERT_TRUE(waitForLines(record, 5)) << p.err();
        if (c.toTheEnd) {
            for (int t = 0; t < 5; ++t) {
                typeText(std::to_string(t + 1));
                keys(t < 4 ? "Right" : "F1");
            }
            ASSERT_TRUE(waitForLines(record, 17)) << p.err();
            ASSERT_EQ(waitForTableRows(dir / "data/zord-oc/records/sessions.csv", 2).size(), 2u);
        }
        // The server closes the program's connection, as it does to every client when it ends.
        run("xkill -id " + win + " >/dev/null 2>&1");
        const auto exit = p.waitExit();
        ASSERT_TRUE(exit) << p.err();
        EXPECT_EQ(exit->status, 0) << p.err();
        EXPECT_NE(p.err().find("The X11 connection broke"), std::string::npos) << p.err();
        EXPECT_EQ(splitLines(readFile(record)).size(), c.lines);
        // One row, the close's when the test had not ended.
        const std::vector<std::string> rows = waitForTableRows(dir / "data/zord-oc/records/sessions.csv", 2);
        ASSERT_EQ(rows.size(), 2u);
        const std::string &row = rows[1];
        EXPECT_NE(row.find(",31,Иванов И.И.,"), std::string::npos) << row;
        const std::vector<std::string> fields = splitFields(row);
        ASSERT_GT(fields.size(), 2u) << row;
        EXPECT_EQ(fields[1], c.complete) << row;
        EXPECT_EQ(fields.back(), c.endedAt) << row;
    }
}
