// The registration's history line in a real window: the sessions table already knows the code typed.

#include "E2eSupport.h"

#include "run/SessionRow.h"

using namespace e2e;

namespace {

// The line's place right of the code box, clear of the layout line under it.
int historyPixels(const fs::path &shot, const char *hex)
{
    return pixelsOfColour(shot, 650, 236, 380, 88, hex);
}

// Kept for a look where ZORD_OC_SCREENS names a folder.
void keep(const fs::path &shot, const char *name)
{
    if (const char *d = std::getenv("ZORD_OC_SCREENS"))
        fs::copy_file(shot, fs::path(d) / name, fs::copy_options::overwrite_existing);
}

TEST(HistoryLineE2e, AKnownCodeShowsItsLastSessionAndTheSameVariantTurnsItRed)
{
    REQUIRE_DISPLAY();
    const fs::path dir = makeTempDir();
    const fs::path records = dir / "data/zord-oc/records";
    fs::create_directories(records);
    fs::permissions(dir / "data/zord-oc", fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(records, fs::perms::owner_all, fs::perm_options::replace);
    SessionRow earlier;
    earlier.complete = QStringLiteral("1");
    earlier.code = QStringLiteral("0105");
    earlier.name = QStringLiteral("Тестов Т.Т.");
    earlier.variant = QStringLiteral("Вариант B");
    earlier.registrationTime = QStringLiteral("2004-03-02 09:00:00");
    earlier.endedAt = QStringLiteral("closing");
    ASSERT_TRUE(writeFile(records / "sessions.csv",
                          (sessionTableHeader() + sessionTableLine(earlier)).toStdString()));
    fs::permissions(records / "sessions.csv", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);

    Program p({ .dir = dir });
    ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
    ASSERT_TRUE(fillRegistration(p.pid(), "0105", "Тестов Т.Т."));
    const fs::path shot = dir / "registration.png";
    // Variant A, not given before: the line in black.
    EXPECT_TRUE(waitUntil([&] {
        screenshot(shot);
        return historyPixels(shot, "000000") > 100 && historyPixels(shot, "FF0000") == 0;
    })) << "no black history line beside the code box";
    keep(shot, "history-line.png");
    // Variant B, as before: red.
    ASSERT_TRUE(XTestDriver::instance().keys("Tab Down"));
    EXPECT_TRUE(waitUntil([&] {
        screenshot(shot);
        return historyPixels(shot, "FF0000") > 100 && historyPixels(shot, "000000") == 0;
    })) << "no red history line beside the code box";
    keep(shot, "history-line-red.png");

    // It only informs: the registration completes with the variant chosen.
    ASSERT_TRUE(XTestDriver::instance().keys("Return"));
    const fs::path record = waitForRecord(records, 4);
    ASSERT_FALSE(record.empty()) << p.err();
    EXPECT_EQ(splitLines(readFile(record))[3], "Вариант B");
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitExit());
}

} // namespace
