// Hostile text typed into the real program: a code that reads as a path touches no path (the record
// file's name never comes from what is typed), and characters that code page 1251 has no form for
// reach the cp1251 file as "?" while standard output keeps them.

#include "E2eSupport.h"

#include <regex>

using namespace e2e;

namespace {

void clickAboutOk(Program &p)
{
    const std::string box = p.waitForWindow("О программе", 5000, true);
    ASSERT_FALSE(box.empty()) << "About box not shown";
    sleepMs(300);
    const std::string geom = run("xdotool getwindowgeometry --shell " + box);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(geom, m, std::regex("X=(\\d+)\\s+Y=(\\d+)")));
    run("xdotool mousemove " + std::to_string(std::stoi(m[1]) + 148) + " "
        + std::to_string(std::stoi(m[2]) + 208));
    sleepMs(150);
    run("xdotool click 1");
    sleepMs(300);
}

// Registration with this code and name, then the whole test at once.
void session(Program &p, const std::string &code, const std::string &name)
{
    ASSERT_FALSE(p.waitForWindow().empty()) << p.err();
    sleepMs(300);
    keys("alt+space");
    keys("Up Return");
    clickAboutOk(p);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    typeText(code);
    keys("Tab");
    typeText(name);
    keys("Return");
    keys("F1");
    keys("F1");
    keys("F1");
    keys("F1");
    sleepMs(300);
}

std::vector<fs::path> filesUnder(const fs::path &dir)
{
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory())
            files.push_back(fs::relative(e.path(), dir));
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(HostileInput, ACodeThatReadsAsAPathTouchesNoPath)
{
    REQUIRE_DISPLAY();
    // A working folder two levels down, so that "../../etc" from it would still land inside the test's.
    const fs::path top = makeTempDir();
    const fs::path dir = top / "a" / "b";
    fs::create_directories(dir);
    Program p({}, dir);
    session(p, "../../etc", "../../../tmp/x");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto lines = splitLines(p.out());
    ASSERT_EQ(lines.size(), 17u) << p.err();
    EXPECT_TRUE(lines[1].rfind("Код: ../../etc  Имя: ../../../tmp/x  Дата ПФО: ", 0) == 0) << lines[1];
    EXPECT_EQ(lines[2], "../../etc");
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitExit());

    // Under the test's folder: the program's own standard output and error, and one record file in the
    // default folder, named by the start time, beside the sessions table.
    const auto files = filesUnder(top);
    ASSERT_EQ(files.size(), 4u) << [&] {
        std::string s;
        for (const auto &f : files)
            s += f.string() + "\n";
        return s;
    }();
    EXPECT_EQ(files[0], fs::path("a/b/data/zord-oc/records") / files[0].filename());
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(oc-\d{8}-\d{6}(-\d+)?\.txt)")))
        << files[0];
    EXPECT_EQ(files[1], fs::path("a/b/data/zord-oc/records/sessions.csv"));
    EXPECT_EQ(files[2], fs::path("a/b/stderr.txt"));
    EXPECT_EQ(files[3], fs::path("a/b/stdout.txt"));
    EXPECT_EQ(splitLines(readFile(top / files[0])), lines);
    EXPECT_FALSE(fs::exists("/etc/record.txt"));
}

TEST(HostileInput, CharactersOutsideCp1251BecomeQuestionMarksInTheFileOnly)
{
    REQUIRE_DISPLAY();
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    Program p({ "--record", record.string(), "--encoding", "cp1251" }, dir);
    // Cyrillic, an emoji, Hebrew (right to left), a Latin letter with an accent.
    session(p, "105", "Иванов 😀 שלום é");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto out = splitLines(p.out());
    ASSERT_EQ(out.size(), 17u) << p.err();
    const std::string shown = out[1].substr(0, out[1].find("  Дата ПФО: "));
    // Typing the emoji and Hebrew needs the keyboard map to have room for them; what reached the
    // field is what stdout shows.
    EXPECT_EQ(shown, "Код: 105  Имя: Иванов 😀 שלום é") << "as typed by xdotool";
    const auto file = splitLines(readFile(record));
    ASSERT_EQ(file.size(), 17u);
    // cp1251: "Код: 105  Имя: Иванов ? ???? ?" — one byte a character.
    const std::string expected = "\xCA\xEE\xE4: 105  \xC8\xEC\xFF: \xC8\xE2\xE0\xED\xEE\xE2 ? ???? ?  ";
    EXPECT_EQ(file[1].substr(0, expected.size()), expected);
    EXPECT_EQ(file[0],
              "\xD0\xE5\xE7\xF3\xEB\xFC\xF2\xE0\xF2\xFB \xE2\xFB\xEF\xEE\xEB\xED\xE5\xED\xE8\xFF "
              "\xF2\xE5\xF1\xF2\xE0 \"Devazezavez irar\"");
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitExit());
}
