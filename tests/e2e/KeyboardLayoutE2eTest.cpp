// The keyboard group around registration on a real three-layout keymap: the screen says which layout
// the name is typed in, as the group changes under it, and the close gives the desktop back the group
// it had before the program started.

#include "E2eSupport.h"

#include <regex>

using namespace e2e;

namespace {

// Pixels of exactly `hex` ("008000") in the screen's rectangle at x, y of w x h.
int pixelsOfColour(const fs::path &png, int x, int y, int w, int h, const std::string &hex)
{
    const std::string histogram
        = run("convert '" + png.string() + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+"
              + std::to_string(x) + "+" + std::to_string(y) + " +repage -format %c histogram:info:-");
    const std::regex line("^\\s*(\\d+):.*#" + hex + "\\b", std::regex::icase | std::regex::multiline);
    std::smatch m;
    return std::regex_search(histogram, m, line) ? std::stoi(m[1]) : 0;
}

} // namespace

TEST(KeyboardLayout, TheRegistrationShowsTheActiveLayoutAndTheCloseGivesBackTheGroupFound)
{
    REQUIRE_DISPLAY();
    KeyboardLayouts layouts("de,us,ru");
    ASSERT_TRUE(layouts.active()) << "setxkbmap could not set the layouts de,us,ru";
    XTestDriver &x = XTestDriver::instance();
    XTestDriver::Locks locks = x.locks();
    locks.group = 0;
    x.setLocks(locks);
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    Program p({ .args = { "--record", record.string() }, .dir = dir });
    const std::string win = p.waitForWindow();
    ASSERT_TRUE(hasKeyboard(win)) << p.err();
    ASSERT_TRUE(fillRegistration(p.pid(), "19", "Иванов"));
    EXPECT_EQ(x.locks().group, 2u) << "the program's switch to its Russian group";
    // The line right of the name field: green while Russian is on, red once the desktop moves away.
    const fs::path shot = dir / "registration.png";
    auto line = [&](const char *hex) {
        screenshot(shot);
        return pixelsOfColour(shot, 650, 320, 380, 56, hex);
    };
    EXPECT_TRUE(waitUntil([&] { return line("008000") > 20 && line("FF0000") == 0; })) << shot;
    locks.group = 1;
    x.setLocks(locks);
    EXPECT_TRUE(waitUntil([&] { return line("FF0000") > 20 && line("008000") == 0; })) << shot;
    locks.group = 2;
    x.setLocks(locks);
    EXPECT_TRUE(waitUntil([&] { return line("008000") > 20; })) << shot;
    keys("Return");
    ASSERT_TRUE(waitForLines(record, 4)) << p.err();
    EXPECT_NE(readFile(record).find("Имя: Иванов "), std::string::npos) << readFile(record);
    p.signal(SIGTERM);
    EXPECT_TRUE(p.waitExit());
    EXPECT_EQ(x.locks().group, 0u) << "the group the desktop had before the program started";
}
