// Answers typed with the Russian group active, as registration leaves it, under a real us+ru keymap:
// the "." and "," keys and the keypad's separator, pressed by their key codes as the keyboard sends
// them, give the decimal separator although the group makes the first two type "ю" and "б".

#include "E2eSupport.h"

using namespace e2e;

TEST(SeparatorKeys, GiveTheDecimalSeparatorWithTheRussianGroupActive)
{
    REQUIRE_DISPLAY();
    KeyboardLayouts layouts("us,ru");
    ASSERT_TRUE(layouts.active()) << "setxkbmap could not set the layouts us,ru";
    XTestDriver &x = XTestDriver::instance();
    const fs::path dir = makeTempDir();
    const fs::path record = dir / "record.txt";
    Program p({ .args = { "--record", record.string() }, .dir = dir });
    const std::string win = p.waitForWindow();
    ASSERT_TRUE(hasKeyboard(win)) << p.err();
    ASSERT_TRUE(registerSubject(p.pid(), "19", "Иванов И.И."));
    ASSERT_TRUE(waitForLines(record, 4)) << p.err();
    // The driver typed the name's points through keys of their own, not the "." key that types "ю".
    EXPECT_NE(p.out().find("Иванов И.И."), std::string::npos) << p.out();
    keys("F1 F1 F1");
    ASSERT_TRUE(waitForLines(record, 5)) << p.err();
    // The subject-data step switched to the Russian group, and nothing switched back.
    ASSERT_EQ(x.locks().group, 1u);
    // The keypad's separator types with Num Lock on.
    ASSERT_TRUE(x.pressKey("NMLK"));
    ASSERT_TRUE(x.locked("Num_Lock"));
    // "8", the separator key, "5" into tasks 1 to 3, each left by Right.
    for (const char *separator : { "AB09", "AB08", "KPDL" }) {
        EXPECT_TRUE(x.pressKey("AE08")) << separator;
        EXPECT_TRUE(x.pressKey(separator)) << separator;
        EXPECT_TRUE(x.pressKey("AE05")) << separator;
        keys("Right");
    }
    keys("F1");
    ASSERT_TRUE(waitForLines(record, 17)) << readFile(record);
    const auto lines = splitLines(readFile(record));
    for (int task = 1; task <= 3; ++task)
        EXPECT_EQ(lines[11 + task].substr(0, 6), "   8.5") << "task " << task << ": " << lines[11 + task];
    p.signal(SIGTERM);
    EXPECT_TRUE(p.waitExit());
}
