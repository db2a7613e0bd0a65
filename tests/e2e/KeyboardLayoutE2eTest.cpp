// The keyboard group around registration on real keymaps: the screen says which layout the name is
// typed in, as the group changes under it; on an X server the close gives the desktop back the group
// it had before the program started, and under XWayland the program leaves it alone. Off a Russian
// layout the name box types the Russian layout's letters by key position.

#include "E2eSupport.h"

#include <sstream>

using namespace e2e;

namespace {

// What the layout line right of the name box shows: its colour, and whether it has the second line
// that says the name box types Russian letters itself (or, red, what to type in).
struct LayoutLine
{
    bool green = false, red = false, secondLine = false;
    bool operator==(const LayoutLine &) const = default;
};

LayoutLine layoutLine(const fs::path &shot)
{
    screenshot(shot);
    auto inBand = [&](int y, const char *hex) { return pixelsOfColour(shot, 650, y, 380, 26, hex) > 20; };
    const bool green = inBand(322, "008000"), red = inBand(322, "FF0000");
    return { green, red, inBand(348, green ? "008000" : "FF0000") };
}

const LayoutLine Russian { true, false, false }, RussianByPosition { true, false, true };

// Keys by their XKB names, blank-separated; "+" before a name holds Shift.
::testing::AssertionResult pressKeys(const std::string &names)
{
    std::istringstream in(names);
    for (std::string name; in >> name;) {
        const bool shift = name[0] == '+';
        if (!XTestDriver::instance().pressKey(shift ? name.substr(1) : name, shift))
            return ::testing::AssertionFailure() << "could not press " << name;
    }
    return ::testing::AssertionSuccess();
}

// The program with a record file of its own, brought to the name box with subject 19's code typed.
class AtTheNameBox
{
public:
    explicit AtTheNameBox(std::vector<std::string> options = {}, std::map<std::string, std::string> env = {})
        : m_dir(makeTempDir()),
          m_record(m_dir / "record.txt"),
          m_program(launch(m_dir, std::move(options), env))
    {
    }

    // The window up and the name typed (as given) into the name box.
    ::testing::AssertionResult open(const std::string &name = "")
    {
        if (!hasKeyboard(m_program.waitForWindow()))
            return ::testing::AssertionFailure() << "no window with the keyboard; " << m_program.err();
        return fillRegistration(m_program.pid(), "19", name);
    }

    ::testing::AssertionResult lineShows(const LayoutLine &wanted)
    {
        const fs::path shot = m_dir / "registration.png";
        LayoutLine seen;
        if (waitUntil([&] { return (seen = layoutLine(shot)) == wanted; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the layout line: green " << seen.green << ", red " << seen.red << ", second line "
            << seen.secondLine << " (" << shot << ")";
    }

    // Enter, and the record's line R2 with this name.
    ::testing::AssertionResult registersAs(const std::string &name)
    {
        keys("Return");
        if (!waitForLines(m_record, 4))
            return ::testing::AssertionFailure() << "no line R2; " << m_program.err();
        const std::string r2 = splitLines(readFile(m_record))[1],
                          wanted = "Код: 19  Имя: " + name + "  Дата ПФО: ";
        if (r2.compare(0, wanted.size(), wanted) != 0)
            return ::testing::AssertionFailure() << "R2 is \"" << r2 << "\"";
        return ::testing::AssertionSuccess();
    }

    // SIGTERM, as at the end of a session.
    ::testing::AssertionResult closes()
    {
        m_program.signal(SIGTERM);
        if (!m_program.waitExit())
            return ::testing::AssertionFailure() << "still running after SIGTERM";
        return ::testing::AssertionSuccess();
    }

private:
    static Launch launch(const fs::path &dir, std::vector<std::string> options,
                         std::map<std::string, std::string> env)
    {
        options.insert(options.begin(), { "--record", (dir / "record.txt").string() });
        return { .args = std::move(options), .dir = dir, .env = std::move(env) };
    }

    fs::path m_dir, m_record;
    Program m_program;
};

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
        AtTheNameBox at({}, { { "WAYLAND_DISPLAY", c.waylandDisplay } });
        ASSERT_TRUE(at.open("Иванов"));
        EXPECT_EQ(x.locks().group, c.groupAtTheNameField);
        // The line right of the name field: green, with a second line where the name box types the
        // Russian letters itself, off Russian.
        EXPECT_TRUE(at.lineShows(c.groupAtTheNameField == 2 ? Russian : RussianByPosition));
        // The desktop's own switches, either way.
        for (unsigned group : { 1u, 2u }) {
            locks.group = group;
            x.setLocks(locks);
            EXPECT_TRUE(at.lineShows(group == 2 ? Russian : RussianByPosition)) << "group " << group;
        }
        EXPECT_TRUE(at.registersAs("Иванов"));
        EXPECT_TRUE(at.closes());
        EXPECT_EQ(x.locks().group, c.groupAfterTheClose);
    }
}

// Debian 12's GNOME on Wayland with its default US layout: no program may switch it, and the keys of
// "Bdfyjd B/B/" give "Иванов И.И.", Caps Lock capitals.
TEST(KeyboardLayout, OnAUsOnlyKeymapTheNameBoxTypesTheRussianLettersOfTheKeys)
{
    REQUIRE_DISPLAY();
    KeyboardLayouts layouts("us");
    ASSERT_TRUE(layouts.active()) << "setxkbmap could not set the layout us";
    XTestDriver &x = XTestDriver::instance();
    AtTheNameBox at;
    ASSERT_TRUE(at.open());
    EXPECT_TRUE(at.lineShows(RussianByPosition));
    // The US layout's own keys: x.type finds them in the keymap.
    ASSERT_TRUE(x.type("Bdfyjd "));
    ASSERT_TRUE(x.pressKey("CAPS"));
    ASSERT_TRUE(x.type("b/b/"));
    ASSERT_TRUE(x.pressKey("CAPS"));
    EXPECT_TRUE(at.registersAs("Иванов И.И."));
    EXPECT_TRUE(at.closes());
}

// With us and ru: every key of the Russian letters, small and with Shift, in the Russian group as the
// keymap types it, then in the US group through the name box's own table: the same letters.
TEST(KeyboardLayout, OnAUsRuKeymapTheRussianGroupTypesAsItComesAndTheUsGroupTheSameLetters)
{
    REQUIRE_DISPLAY();
    KeyboardLayouts layouts("us,ru");
    ASSERT_TRUE(layouts.active()) << "setxkbmap could not set the layouts us,ru";
    XTestDriver &x = XTestDriver::instance();
    AtTheNameBox at;
    ASSERT_TRUE(at.open());
    // The program's own switch to Russian, on an X server.
    ASSERT_EQ(x.locks().group, 1u);
    const std::string letterKeys = "TLDE AD01 AD02 AD03 AD04 AD05 AD06 AD07 AD08 AD09 AD10 AD11 AD12 "
                                   "AC01 AC02 AC03 AC04 AC05 AC06 AC07 AC08 AC09 AC10 AC11 "
                                   "AB01 AB02 AB03 AB04 AB05 AB06 AB07 AB08 AB09 AB10";
    std::string shifted;
    std::istringstream in(letterKeys);
    for (std::string name; in >> name;)
        shifted += " +" + name;
    for (unsigned group : { 1u, 0u }) {
        SCOPED_TRACE("group " + std::to_string(group));
        XTestDriver::Locks locks = x.locks();
        locks.group = group;
        x.setLocks(locks);
        EXPECT_TRUE(at.lineShows(group == 1 ? Russian : RussianByPosition));
        ASSERT_TRUE(pressKeys(letterKeys + shifted));
    }
    const std::string letters = "ёйцукенгшщзхъфывапролджэячсмитьбю.ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,";
    EXPECT_TRUE(at.registersAs(letters + letters));
    EXPECT_TRUE(at.closes());
}

// Started with --latin-name on us and ru: registration leaves the US group on, the keys type as they
// come, and the line turns red on the Russian group.
TEST(KeyboardLayout, ALatinNameIsTypedAsTheLayoutGivesIt)
{
    REQUIRE_DISPLAY();
    KeyboardLayouts layouts("us,ru");
    ASSERT_TRUE(layouts.active()) << "setxkbmap could not set the layouts us,ru";
    XTestDriver &x = XTestDriver::instance();
    AtTheNameBox at({ "--latin-name" });
    ASSERT_TRUE(at.open());
    EXPECT_EQ(x.locks().group, 0u);
    EXPECT_TRUE(at.lineShows({ true, false, false }));
    ASSERT_TRUE(pressKeys("+AC02 AB07 AD08 AD05 AC06 SPCE +AC07 AB09"));
    XTestDriver::Locks locks = x.locks();
    locks.group = 1;
    x.setLocks(locks);
    EXPECT_TRUE(at.lineShows({ false, true, true }));
    EXPECT_TRUE(at.registersAs("Smith J."));
    EXPECT_TRUE(at.closes());
}
