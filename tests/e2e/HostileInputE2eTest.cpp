// Hostile text typed into the real program: a code that reads as a path touches no path (the record
// file's name never comes from what is typed), and characters that code page 1251 has no form for
// reach the cp1251 file as "?" while standard output keeps them.

#include "E2eSupport.h"

#include <algorithm>
#include <regex>

using namespace e2e;

namespace {

// Registration with this code and name, then the whole test at once.
void session(Program &p, const std::string &code, const std::string &name)
{
    ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
    ASSERT_TRUE(registerSubject(p.pid(), code, name));
    keys("F1 F1 F1 F1");
    ASSERT_TRUE(waitUntil([&] { return splitLines(p.out()).size() >= 17; })) << p.out() << p.err();
}

// Every file under `dir` but the caches that libraries keep in the home folder (fontconfig writes its
// own there when the system's is out of date).
std::vector<fs::path> filesUnder(const fs::path &dir, const fs::path &home)
{
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path() == home / ".cache") {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_directory())
            files.push_back(fs::relative(it->path(), dir));
    }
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
    Program p({ .dir = dir });
    session(p, "../../etc", "../../../tmp/x");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto lines = splitLines(p.out());
    ASSERT_EQ(lines.size(), 17u) << p.err();
    EXPECT_TRUE(lines[1].rfind("Код: ../../etc  Имя: ../../../tmp/x  Дата ПФО: ", 0) == 0) << lines[1];
    EXPECT_EQ(lines[2], "../../etc");
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitExit());

    // Under the test's folder: the program's own standard output and error, and one record file in the
    // default folder, named by the start time, with its protocol beside it and the sessions table.
    const auto files = filesUnder(top, dir);
    ASSERT_EQ(files.size(), 5u) << [&] {
        std::string s;
        for (const auto &f : files)
            s += f.string() + "\n";
        return s;
    }();
    EXPECT_EQ(files[1], fs::path("a/b/data/zord-oc/records") / files[1].filename());
    EXPECT_TRUE(std::regex_match(files[1].filename().string(), std::regex(R"(oc-\d{8}-\d{6}(-\d+)?\.txt)")))
        << files[1];
    EXPECT_EQ(files[0], fs::path(files[1]).replace_extension(".pdf"));
    EXPECT_EQ(files[2], fs::path("a/b/data/zord-oc/records/sessions.csv"));
    EXPECT_EQ(files[3], fs::path("a/b/stderr.txt"));
    EXPECT_EQ(files[4], fs::path("a/b/stdout.txt"));
    EXPECT_EQ(splitLines(readFile(top / files[1])), lines);
    EXPECT_FALSE(fs::exists("/etc/record.txt"));
}

TEST(HostileInput, CharactersOutsideCp1251BecomeQuestionMarksInTheFileOnly)
{
    REQUIRE_DISPLAY();
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    Program p({ .args = { "--record", record.string(), "--encoding", "cp1251" }, .dir = dir });
    // Cyrillic, an emoji, Hebrew (right to left), a Latin letter with an accent.
    session(p, "105", "Иванов 😀 שלום é");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto out = splitLines(p.out());
    ASSERT_EQ(out.size(), 17u) << p.err();
    const std::string shown = out[1].substr(0, out[1].find("  Дата ПФО: "));
    EXPECT_EQ(shown, "Код: 105  Имя: Иванов 😀 שלום é");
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
