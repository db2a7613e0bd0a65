// GNOME on Xorg at 200 %: its settings daemon publishes a window scale of 2 and keeps the dpi at 96,
// which Qt alone would take for a scale of 1 (the program in a quarter of the screen).

#include "E2eSupport.h"

using namespace e2e;

TEST(DesktopScale, TheProgramFollowsTheWindowScaleTheDesktopPublishes)
{
    REQUIRE_DISPLAY();
    const struct
    {
        const char *name;
        const char *factor; // nullptr: no settings daemon
        std::map<std::string, std::string> env;
        int scale;
    } cases[] = {
        { "no settings daemon", nullptr, {}, 1 },
        { "GNOME on Xorg at 200 %", "2", {}, 2 },
        { "a scale the user gave", "2", { { "QT_SCALE_FACTOR", "1" } }, 1 },
        { "a Wayland session, where the compositor scales", "2", { { "WAYLAND_DISPLAY", "wayland-0" } }, 1 },
    };
    std::optional<int> unscaledWidth;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Program> daemon;
        if (c.factor) {
            daemon = std::make_unique<Program>(
                Launch { .binary = XSETTINGS_OWNER_BINARY, .args = { c.factor, "96" } });
            ASSERT_TRUE(waitUntil([&] { return daemon->out() == "ready\n"; })) << daemon->err();
        }
        std::map<std::string, std::string> env = c.env;
        env.emplace("WAYLAND_DISPLAY", "");
        env.emplace("QT_SCALE_FACTOR", "");
        Program p({ .env = env });
        ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
        std::string box;
        ASSERT_TRUE(openAboutBox(p.pid(), &box));
        const std::optional<Geometry> g = settledGeometry(box);
        ASSERT_TRUE(g) << box;
        if (!unscaledWidth)
            unscaledWidth = g->width;
        EXPECT_NEAR(g->width, *unscaledWidth * c.scale, c.scale) << "the About box " << g->width << " wide";
        p.signal(SIGTERM);
        EXPECT_TRUE(p.waitExit());
    }
}
