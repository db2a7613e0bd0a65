// The About box under a window manager: the whole window, frame and title bar included, stands in the
// middle of the screen at its first showing and at every later one.

#include "E2eSupport.h"

#include <regex>

using namespace e2e;

namespace {

struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;
};

// The window's outer rectangle: its client area from xwininfo widened by the frame the window manager
// announces; empty while the frame is not announced yet.
std::optional<Rect> frameOf(const std::string &win)
{
    const std::string info = run("LC_ALL=C xwininfo -id " + win + " 2>/dev/null");
    const std::string extents = run("LC_ALL=C xprop -id " + win + " _NET_FRAME_EXTENTS 2>/dev/null");
    auto number = [&info](const char *label, int &value) {
        std::smatch m;
        if (!std::regex_search(info, m, std::regex(std::string(label) + ": +(-?\\d+)")))
            return false;
        value = std::stoi(m[1]);
        return true;
    };
    Rect r;
    std::smatch m;
    if (!number("Absolute upper-left X", r.x) || !number("Absolute upper-left Y", r.y)
        || !number("Width", r.w) || !number("Height", r.h)
        || !std::regex_search(extents, m, std::regex("= (\\d+), (\\d+), (\\d+), (\\d+)")))
        return std::nullopt;
    const int left = std::stoi(m[1]), right = std::stoi(m[2]), top = std::stoi(m[3]),
              bottom = std::stoi(m[4]);
    return Rect { r.x - left, r.y - top, r.w + left + right, r.h + top + bottom };
}

// Waits until the box's frame is centred on the screen (to the pixel that an odd size leaves over).
::testing::AssertionResult becomesCentred(const std::string &win)
{
    const auto [sw, sh] = screenSize();
    std::optional<Rect> f;
    for (int waited = 0; waited < 5000; waited += 50) {
        f = frameOf(win);
        if (f && f->h > 225 && std::abs(2 * f->x + f->w - sw) <= 1 && std::abs(2 * f->y + f->h - sh) <= 1)
            return ::testing::AssertionSuccess();
        sleepMs(50);
    }
    if (!f)
        return ::testing::AssertionFailure() << "no frame announced for the About box";
    return ::testing::AssertionFailure()
        << "frame at " << f->x << "," << f->y << " " << f->w << "x" << f->h << " on a " << sw << "x" << sh
        << " screen: centre off by " << (2 * f->x + f->w - sw) / 2.0 << ", " << (2 * f->y + f->h - sh) / 2.0;
}

// Right-click on the main window's free area, "О программе" from the window menu.
std::string openAbout(Program &p)
{
    const auto [sw, sh] = screenSize();
    const std::string windows
        = "xdotool search --onlyvisible --pid " + std::to_string(p.pid()) + " 2>/dev/null | wc -l";
    const int before = std::stoi(run(windows));
    run("xdotool mousemove " + std::to_string(sw / 2) + " " + std::to_string(sh - 40));
    run("xdotool click 3");
    // The menu is a window of its own.
    for (int waited = 0; waited < 3000 && std::stoi(run(windows)) <= before; waited += 50)
        sleepMs(50);
    keys("Up Return");
    return p.waitForWindow("О программе", 5000, true);
}

} // namespace

TEST(AboutBox, UnderAWindowManagerTheWholeWindowIsCentredAtEveryShowing)
{
    REQUIRE_DISPLAY();
    const WindowManager wm;
    if (!wm.running())
        GTEST_SKIP() << "openbox is not installed or did not start";
    {
        Program p;
        ASSERT_FALSE(p.waitForWindow().empty()) << p.err();
        std::string box = openAbout(p);
        ASSERT_FALSE(box.empty()) << "About box not shown";
        EXPECT_TRUE(becomesCentred(box)) << "first showing";
        // OK, and the box again from the registration panel.
        keys("Return");
        for (int waited = 0; waited < 3000 && !p.findWindow("О программе", true).empty(); waited += 50)
            sleepMs(50);
        ASSERT_TRUE(p.findWindow("О программе", true).empty()) << "About box still shown after OK";
        box = openAbout(p);
        ASSERT_FALSE(box.empty()) << "About box not shown again";
        EXPECT_TRUE(becomesCentred(box)) << "second showing";
        p.signal(SIGTERM);
        ASSERT_TRUE(p.waitExit());
    }
}
