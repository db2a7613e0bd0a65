#include "desktop/Desktop.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(KeyboardLayout, RealCallIsHarmlessWithoutX11)
{
    X11Desktop desktop;
    desktop.lockKeyboardLayout("00000419");
    // No display: no group locked, none claimed.
    EXPECT_TRUE(desktop.activeKeyboardLayout().isEmpty());
}
