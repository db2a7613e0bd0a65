// The program starts full screen on its blank panel, opens its window menu, and ends cleanly.

#include "E2eSupport.h"

using namespace e2e;

TEST(Startup, FullScreenWithCaptionAndOnlyTheBlankPanel)
{
    REQUIRE_DISPLAY();
    Program p;
    const std::string win = p.waitForWindow();
    ASSERT_FALSE(win.empty()) << p.err();
    EXPECT_EQ(run("xdotool getwindowname " + win), "ЗОРД - Тест Devazezavez irar");
    const auto [sw, sh] = screenSize();
    const std::string geom = run("xdotool getwindowgeometry --shell " + win);
    EXPECT_NE(geom.find("WIDTH=" + std::to_string(sw)), std::string::npos) << geom;
    EXPECT_NE(geom.find("HEIGHT=" + std::to_string(sh)), std::string::npos) << geom;
    sleepMs(300);
    const fs::path shot = p.dir() / "blank.png";
    screenshot(shot);
    // One colour across the whole screen: nothing but the blank panel shows.
    EXPECT_EQ(run("convert '" + shot.string() + "' -format %k info:"), "1");
    p.signal(SIGTERM);
    const auto exit = p.waitExit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->status, 0);
}

TEST(Startup, WindowMenuEndsWithAboutAndItsCloseEndsTheProgram)
{
    REQUIRE_DISPLAY();
    {
        Program p;
        ASSERT_FALSE(p.waitForWindow().empty()) << p.err();
        sleepMs(300);
        // Up from the top of the menu selects its last item.
        keys("alt+space");
        keys("Up Return");
        sleepMs(300);
        EXPECT_FALSE(p.waitForWindow("О программе", 3000, true).empty());
    }
    {
        Program p;
        ASSERT_FALSE(p.waitForWindow().empty()) << p.err();
        sleepMs(300);
        keys("alt+space");
        keys("Up Up Return");
        const auto exit = p.waitExit();
        ASSERT_TRUE(exit) << "Close in the window menu did not end the program";
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->status, 0);
    }
}

TEST(Startup, EscAndSigintEndTheProgramWithStatusZero)
{
    REQUIRE_DISPLAY();
    {
        Program p;
        ASSERT_FALSE(p.waitForWindow().empty()) << p.err();
        sleepMs(300);
        keys("Escape");
        const auto exit = p.waitExit();
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->status, 0);
    }
    {
        Program p;
        ASSERT_FALSE(p.waitForWindow().empty()) << p.err();
        p.signal(SIGINT);
        const auto exit = p.waitExit();
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->status, 0);
    }
}

// A desktop's window manager: the window still covers the whole screen, and a right-click reaches the
// program's own window menu (Alt+Space usually belongs to the window manager there).
TEST(Startup, UnderAWindowManagerFullScreenAndTheRightClickMenu)
{
    REQUIRE_DISPLAY();
    const WindowManager wm;
    if (!wm.running())
        GTEST_SKIP() << "openbox is not installed or did not start";
    {
        Program p;
        const std::string win = p.waitForWindow();
        ASSERT_FALSE(win.empty()) << p.err();
        sleepMs(500);
        EXPECT_NE(run("xprop -id " + win + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
        const auto [sw, sh] = screenSize();
        const std::string geom = run("xdotool getwindowgeometry --shell " + win);
        EXPECT_NE(geom.find("WIDTH=" + std::to_string(sw)), std::string::npos) << geom;
        EXPECT_NE(geom.find("HEIGHT=" + std::to_string(sh)), std::string::npos) << geom;
        run("xdotool mousemove " + std::to_string(sw / 2) + " " + std::to_string(sh / 2));
        sleepMs(200);
        run("xdotool click 3");
        sleepMs(400);
        keys("Up Return");
        EXPECT_FALSE(p.waitForWindow("О программе", 3000, true).empty());
        p.signal(SIGTERM);
        const auto exit = p.waitExit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->status, 0);
    }
}
