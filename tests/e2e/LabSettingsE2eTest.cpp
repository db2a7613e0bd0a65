// The lab's settings through the real program: a bad settings file or a share that is not the lab
// group's stops the start as a record that cannot be kept does, and the lab's table takes the row.

#include "E2eSupport.h"

#include "run/SessionRow.h"

#include <grp.h>

using namespace e2e;

namespace {

std::string myGroup()
{
    const group *gr = ::getgrgid(::getegid());
    return gr ? gr->gr_name : "";
}

// `dir`'s folder `name` with `mode`, made for the test.
fs::path folder(const fs::path &dir, const char *name, mode_t mode)
{
    const fs::path path = dir / name;
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
    return path;
}

TEST(LabSettingsE2e, ABadFileOrAShareOfNoGroupStopsTheStartAndMakesNothing)
{
    const struct
    {
        const char *name;
        std::string settings;
        mode_t shareMode;
        std::string message; // after "zord-oc: ", %F standing for the settings file, %S for the share
    } cases[] = {
        { "an unknown key", "station = pc-1\nstatoin = pc-2\n", 02770,
          "%F: line 2: unknown key \"statoin\" (the keys are shared_records, shared_sessions, station and "
          "lab_group)" },
        { "a share anyone can write in",
          "lab_group = " + myGroup() + "\n# the lab's table\nshared_sessions = %S/sessions.csv\n", 02777,
          "the folder of the shared sessions table %S/sessions.csv (%F line 3): anyone can write in it (mode "
          "2777), and a lab's share must be its group's alone (chmod 2770 %S)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = makeTempDir();
        const fs::path share = folder(dir, "share", c.shareMode);
        const fs::path settings = dir / "config/zord-oc/zord-oc.conf";
        auto filled = [&](std::string text) {
            for (const auto &[mark, value] :
                 { std::pair { "%F", settings.string() }, { "%S", share.string() } })
                for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
                    text.replace(at, 2, value);
            return text;
        };
        fs::create_directories(settings.parent_path());
        ASSERT_TRUE(writeFile(settings, filled(c.settings)));
        // Offscreen: no screen for the box, so stderr alone tells it.
        Program p({ .dir = dir, .env = { { "QT_QPA_PLATFORM", "offscreen" } } });
        const auto e = p.waitExit(20000);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->exited);
        EXPECT_EQ(e->status, 2);
        EXPECT_EQ(p.err(), "zord-oc: " + filled(c.message) + "\n");
        EXPECT_EQ(p.out(), "");
        EXPECT_FALSE(present(dir / "data"));
        EXPECT_TRUE(fs::is_empty(share));
    }
}

TEST(LabSettingsE2e, WithADisplayTheBadFileIsAlsoShownInAMessageBox)
{
    REQUIRE_DISPLAY();
    const fs::path dir = makeTempDir();
    const fs::path settings = dir / "config/zord-oc/zord-oc.conf";
    fs::create_directories(settings.parent_path());
    ASSERT_TRUE(writeFile(settings, "station = \"pc 3\"\n"));
    Program p({ .dir = dir, .env = { { "QT_QPA_PLATFORM", "" } } });
    const std::string box = p.waitForWindow("ZORD.OC", 20000, true);
    ASSERT_FALSE(box.empty()) << "no message box appeared: " << p.err();
    EXPECT_FALSE(p.waitExit(300)) << "the box did not wait for the psychologist";
    if (const char *shots = std::getenv("ZORD_OC_SCREENSHOTS"))
        screenshotWhenPainted(fs::path(shots) / "settings-error-box.png");
    ASSERT_TRUE(focus(box));
    keys("Return");
    const auto e = p.waitExit();
    ASSERT_TRUE(e) << "the message box did not close on Enter";
    EXPECT_TRUE(e->exited);
    EXPECT_EQ(e->status, 2);
    EXPECT_EQ(
        p.err().rfind("zord-oc: " + settings.string()
                          + ": line 1: station: a station's name is 1 to 64 letters, digits, \"-\", \"_\" "
                            "and \".\", beginning with a letter or digit, not \"pc 3\"\n",
                      0),
        0u)
        << p.err();
    EXPECT_FALSE(present(dir / "data"));
}

} // namespace
