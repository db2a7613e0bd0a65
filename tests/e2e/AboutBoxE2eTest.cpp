// The About box under a window manager: the whole window, frame and title bar included, stands in the
// middle of the screen at its first showing and at every later one.

#include "E2eSupport.h"

#include <cmath>
#include <regex>

using namespace e2e;

namespace {

// The window's outer rectangle: its client area widened by the frame the window manager announces;
// empty while the frame is not announced yet.
std::optional<Geometry> frameOf(const std::string &win)
{
    const std::optional<Geometry> client = geometryOf(win);
    const std::string extents = run("LC_ALL=C xprop -id " + win + " _NET_FRAME_EXTENTS 2>/dev/null");
    std::smatch m;
    if (!client || !std::regex_search(extents, m, std::regex("= (\\d+), (\\d+), (\\d+), (\\d+)")))
        return std::nullopt;
    const int left = std::stoi(m[1]), right = std::stoi(m[2]), top = std::stoi(m[3]),
              bottom = std::stoi(m[4]);
    return Geometry { client->x - left, client->y - top, client->width + left + right,
                      client->height + top + bottom };
}

// Waits until the box's frame is centred on the screen (to the pixel that an odd size leaves over).
::testing::AssertionResult becomesCentred(const std::string &win)
{
    const auto [sw, sh] = screenSize();
    std::optional<Geometry> f;
    if (waitUntil([&] {
            f = frameOf(win);
            return f && f->height > 225 && std::abs(2 * f->x + f->width - sw) <= 1
                && std::abs(2 * f->y + f->height - sh) <= 1;
        }))
        return ::testing::AssertionSuccess();
    if (!f)
        return ::testing::AssertionFailure() << "no frame announced for the About box";
    return ::testing::AssertionFailure()
        << "frame at " << f->x << "," << f->y << " " << f->width << "x" << f->height << " on a " << sw << "x"
        << sh << " screen: centre off by " << (2 * f->x + f->width - sw) / 2.0 << ", "
        << (2 * f->y + f->height - sh) / 2.0;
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
        // Alt+Space belongs to the window manager here.
        std::string box;
        ASSERT_TRUE(openAboutBox(p.pid(), &box, MenuBy::RightClick));
        EXPECT_TRUE(becomesCentred(box)) << "first showing";
        // OK, and the box again from the registration panel.
        ASSERT_TRUE(pressAboutOk(p.pid()));
        ASSERT_TRUE(openAboutBox(p.pid(), &box, MenuBy::RightClick)) << "again";
        EXPECT_TRUE(becomesCentred(box)) << "second showing";
        p.signal(SIGTERM);
        ASSERT_TRUE(p.waitExit());
    }
}
