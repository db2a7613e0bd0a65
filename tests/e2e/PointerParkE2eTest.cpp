// Where the program parks the pointer: on an X server it moves it (registration's end, the test start);
// under XWayland, where the compositor lets no program move it, it hides it until the subject moves it.

#include "E2eSupport.h"
#include "XTestDriver.h"

using namespace e2e;

TEST(PointerPark, MovesThePointerOrHidesItWhereItCannotBeMoved)
{
    REQUIRE_DISPLAY();
    XTestDriver &x = XTestDriver::instance();
    // Each way of closing, with the pointer still where the park left it (hidden, under XWayland) or
    // moved by the subject; every one ends the program with status 0.
    const struct
    {
        const char *name;
        std::string waylandDisplay; // "": none
        bool moveBeforeClose;
        int signal; // 0: the window menu's Close
    } cases[] = {
        { "X11, SIGTERM", "", false, SIGTERM },
        { "XWayland, moved, SIGTERM", "wayland-0", true, SIGTERM },
        { "XWayland, hidden, SIGTERM", "wayland-0", false, SIGTERM },
        { "XWayland, hidden, SIGHUP", "wayland-0", false, SIGHUP },
        { "XWayland, hidden, the window menu's Close", "wayland-0", false, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool xwayland = !c.waylandDisplay.empty();
        const fs::path dir = makeTempDir();
        const fs::path record = dir / "record.txt";
        Program p({ .args = { "--record", record.string() },
                    .dir = dir,
                    .env = { { "WAYLAND_DISPLAY", c.waylandDisplay } } });
        const std::string win = p.waitForWindow();
        ASSERT_TRUE(hasKeyboard(win)) << p.err();
        ASSERT_TRUE(fillRegistration(p.pid(), "19", "Иванов"));
        const XTestDriver::Point before { 600, 500 };
        x.moveTo(before.x, before.y);
        ASSERT_TRUE(waitUntil([&] { return !x.cursorBlank(); })) << "the program's cursor before the park";
        keys("Return");
        ASSERT_TRUE(waitForLines(record, 4)) << p.err();
        // MovePointerTo(1000, 120) on 1280 x 1024 goes through (51199, 7680) of 65536.
        const XTestDriver::Point parked = xwayland ? before : XTestDriver::Point { 999, 120 };
        EXPECT_TRUE(waitUntil([&] { return x.pointer() == parked; }))
            << "pointer at " << x.pointer().x << "," << x.pointer().y;
        EXPECT_EQ(waitUntil([&] { return x.cursorBlank(); }, 1000), xwayland);
        keys("F1 F1 F1");
        ASSERT_TRUE(waitForLines(record, 5)) << p.err();
        const XTestDriver::Point atTheTest = xwayland ? before : XTestDriver::Point { 0, 0 };
        EXPECT_TRUE(waitUntil([&] { return x.pointer() == atTheTest; }))
            << "pointer at " << x.pointer().x << "," << x.pointer().y;
        if (xwayland) {
            EXPECT_TRUE(x.cursorBlank());
        }
        if (xwayland && c.moveBeforeClose) {
            // The subject's first move shows it again.
            x.moveTo(before.x + 15, before.y);
            EXPECT_TRUE(waitUntil([&] { return !x.cursorBlank(); }));
        }
        if (c.signal) {
            p.signal(c.signal);
        } else {
            ASSERT_TRUE(openWindowMenu(p.pid()));
            keys("Up Up Return");
        }
        const auto exit = p.waitExit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->status, 0) << p.err();
    }
}
