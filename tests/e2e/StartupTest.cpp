// The program starts full screen on its blank panel, opens its window menu, and ends cleanly.

#include "E2eSupport.h"

using namespace e2e;

// The geometry is compared with the screen size as the KEY=value text that xdotool prints, so on a
// 1920 by 1080 screen it must contain WIDTH=1920 and HEIGHT=1080.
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
    // One colour across the whole screen, once painted: nothing but the blank panel shows.
    const fs::path shot = p.dir() / "blank.png";
    // Declared outside the lambda so that the last count outlives the wait: if the screen never
    // settles on one colour, the check below fails and shows how many there were.
    std::string colours;
    waitUntil([&] {
        screenshot(shot);
        return (colours = run("convert '" + shot.string() + "' -format %k info:")) == "1";
    });
    EXPECT_EQ(colours, "1");
    // Left to its default action, SIGTERM would kill the process, so status 0 needs the program to
    // catch it and end by itself.
    p.signal(SIGTERM);
    const auto exit = p.waitExit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->status, 0);
}

// Up in a freshly opened menu wraps round to the last entry, so one Up stands on About and a
// second on Close above it. Each half starts its own program, as the first leaves the About box
// open.
TEST(Startup, WindowMenuEndsWithAboutAndItsCloseEndsTheProgram)
{
    REQUIRE_DISPLAY();
    {
        Program p;
        // Synthetic keys go to whichever window has the focus, so the keyboard must be there
        // before any are sent.
        ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
        EXPECT_TRUE(openAboutBox(p.pid()));
    }
    {
        Program p;
        ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
        ASSERT_TRUE(openWindowMenu(p.pid()));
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
        ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
        keys("Escape");
        const auto exit = p.waitExit();
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->status, 0);
    }
    {
        Program p;
        ASSERT_FALSE(p.waitForWindow().empty()) << p.err();
        // A signal goes to the process, not to the focused window, so a shown window is enough
        // here.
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
    // Started before the program, so that it manages the window from its first appearance, and it
    // outlives the program's block.
    const WindowManager wm;
    if (!wm.running())
        GTEST_SKIP() << "openbox is not installed or did not start";
    {
        Program p;
        const std::string win = p.waitForWindow();
        ASSERT_FALSE(win.empty()) << p.err();
        const auto [sw, sh] = screenSize();
        std::string state, geom;
        // The window manager applies the state and the size in its own time, so both are polled
        // together; the last values read go into the failure message.
        EXPECT_TRUE(waitUntil([&] {
            state = run("xprop -id " + win + " _NET_WM_STATE");
            geom = run("xdotool getwindowgeometry --shell " + win);
            return state.find("_NET_WM_STATE_FULLSCREEN") != std::string::npos
                && geom.find("WIDTH=" + std::to_string(sw)) != std::string::npos
                && geom.find("HEIGHT=" + std::to_string(sh)) != std::string::npos;
        })) << state
            << "\n"
            << geom;
        ASSERT_TRUE(hasKeyboard(win));
        XTestDriver &x = XTestDriver::instance();
        // A click lands on the window under the pointer, so the pointer moves first.
        x.moveTo(sw / 2, sh / 2);
        x.click(3);
        // Returns only after the program has answered a ping, by which time its menu has asked for
        // the keyboard; keys sent earlier could miss the menu.
        ASSERT_TRUE(x.waitForPopup(p.pid())) << "no menu on the right-click";
        keys("Up Return");
        EXPECT_FALSE(p.waitForWindow("О программе", 3000, true).empty());
        // The About box is still open here, so the program must end cleanly with it showing.
        p.signal(SIGTERM);
        const auto exit = p.waitExit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->status, 0);
    }
}
