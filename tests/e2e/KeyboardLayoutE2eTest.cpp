// The keyboard group around registration on a real three-layout keymap: the screen says which layout
// the name is typed in, as the group changes under it; on an X server the close gives the desktop back
// the group it had before the program started, and under XWayland the program leaves it alone.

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
    const struct
    {
        const char *name;
        std::string waylandDisplay; // "": none
        unsigned groupAtTheNameField; // the program's Russian group, or the desktop's own
        unsigned groupAfterTheClose;
    } cases[] = {
        // An X server lets the program lock its group, and gets the one it had back.
        { "X11", "", 2, 0 },
        // Under XWayland the compositor owns the group: the program leaves it to the desktop.
        { "XWayland", "wayland-0", 0, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        XTestDriver::Locks locks = x.locks();
        locks.group = 0;
        x.setLocks(locks);
        const fs::path dir = makeTempDir();
        const fs::path record = dir / "record.txt";
        Program p({ .args = { "--record", record.string() },
                    .dir = dir,
                    .env = { { "WAYLAND_DISPLAY", c.waylandDisplay } } });
        const std::string win = p.waitForWindow();
        ASSERT_TRUE(hasKeyboard(win)) << p.err();
        ASSERT_TRUE(fillRegistration(p.pid(), "19", "Иванов"));
        EXPECT_EQ(x.locks().group, c.groupAtTheNameField);
        // The line right of the name field: green while Russian is on, red while another layout is.
        const fs::path shot = dir / "registration.png";
        auto line = [&](const char *hex) {
            screenshot(shot);
            return pixelsOfColour(shot, 650, 320, 380, 56, hex);
        };
        auto says = [&](bool russian) {
            return waitUntil([&] {
                return line(russian ? "008000" : "FF0000") > 20 && line(russian ? "FF0000" : "008000") == 0;
            });
        };
        EXPECT_TRUE(says(c.groupAtTheNameField == 2)) << shot;
        // The desktop's own switches, either way.
        for (unsigned group : { 1u, 2u }) {
            locks.group = group;
            x.setLocks(locks);
            EXPECT_TRUE(says(group == 2)) << "group " << group << ", " << shot;
        }
        keys("Return");
        ASSERT_TRUE(waitForLines(record, 4)) << p.err();
        EXPECT_NE(readFile(record).find("Имя: Иванов "), std::string::npos) << readFile(record);
        p.signal(SIGTERM);
        EXPECT_TRUE(p.waitExit());
        EXPECT_EQ(x.locks().group, c.groupAfterTheClose);
    }
}
