#include "desktop/Desktop.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(KeyboardLayout, RealCallIsHarmlessWithoutX11)
{
    X11Desktop desktop;
    EXPECT_EQ(desktop.LoadKeyboardLayoutA("00000419", KLF_ACTIVATE), 0u);
}
