#include "platform/core/XSettings.h"

#include "tests/support/XSettingsBlob.h"

#include <gtest/gtest.h>

using platform::scaleQtMisses;
using platform::xsettingsInteger;

// As GNOME's settings daemon on Xorg at 200 %: strings before and after the integers.
const std::vector<XSetting> GnomeAt200 = {
    { "Net/ThemeName", std::string("Adwaita") },
    { "Gdk/WindowScalingFactor", 2 },
    { "Xft/DPI", 96 * 1024 },
    { "Gtk/FontName", std::string("Cantarell 11") },
};

TEST(XSettings, IntegersAreReadInEitherByteOrderPastOtherSettings)
{
    for (bool msbFirst : { false, true }) {
        SCOPED_TRACE(msbFirst ? "MSB first" : "LSB first");
        const QByteArray blob = xsettingsBlob(GnomeAt200, msbFirst);
        EXPECT_EQ(xsettingsInteger(blob, "Gdk/WindowScalingFactor"), 2);
        EXPECT_EQ(xsettingsInteger(blob, "Xft/DPI"), 96 * 1024);
        EXPECT_EQ(xsettingsInteger(blob, "Gtk/FontName"), std::nullopt) << "a string is no integer";
        EXPECT_EQ(xsettingsInteger(blob, "Gdk/Missing"), std::nullopt);
    }
}

TEST(XSettings, BytesCutShortOrWrongGiveNothing)
{
    const QByteArray blob = xsettingsBlob(GnomeAt200);
    // Every cut before the factor's value is whole leaves it unread, and nothing reads past the end.
    const qsizetype whole = blob.indexOf("Gdk/WindowScalingFactor") + 24 + 4 + 4;
    for (qsizetype n = 0; n < whole; ++n)
        EXPECT_EQ(xsettingsInteger(blob.first(n), "Gdk/WindowScalingFactor"), std::nullopt) << n;
    EXPECT_EQ(xsettingsInteger(blob.first(whole), "Gdk/WindowScalingFactor"), 2);
    QByteArray huge = blob;
    huge[8] = '\xff'; // a count far beyond the bytes
    EXPECT_EQ(xsettingsInteger(huge, "Gtk/Nothing"), std::nullopt);
}

TEST(XSettings, TheResourcesDpiIsReadAsQtReadsIt)
{
    EXPECT_EQ(platform::resourceDpi("*customization:\t-color\nXft.dpi:\t96\nXft.antialias:\t1\n"), 96.0);
    EXPECT_EQ(platform::resourceDpi("Xft.dpi: 192\n"), 192.0);
    EXPECT_EQ(platform::resourceDpi("Xft.dpi:\t120.5"), 120.5);
    EXPECT_EQ(platform::resourceDpi("Xft.antialias:\t1\n"), std::nullopt);
    EXPECT_EQ(platform::resourceDpi("Xft.dpi:\tmany\n"), std::nullopt);
}

TEST(XSettings, TheScaleQtMissesIsTheWindowFactorUnlessTheDpiCarriesIt)
{
    const struct
    {
        std::optional<int> factor;
        std::optional<double> dpi;
        int scale;
    } cases[] = {
        { std::nullopt, std::nullopt, 1 }, // no settings daemon
        { 1, 96, 1 },
        { 2, 96, 2 }, // GNOME on Xorg at 200 %
        { 2, 144, 2 }, // and large text
        { 2, std::nullopt, 2 }, // no Xft.dpi: Qt takes 96
        { 2, 192, 1 }, // a dpi set to scale by itself: Qt follows it already
        { 3, 96, 3 },
        { 0, 96, 1 },
        { 100, 96, 1 }, // nonsense
    };
    for (const auto &c : cases)
        EXPECT_EQ(scaleQtMisses(c.factor, c.dpi), c.scale)
            << (c.factor ? *c.factor : -1) << " " << c.dpi.value_or(-1);
}
