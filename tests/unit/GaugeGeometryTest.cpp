/*
 * Fixes the pixel positions on the gauge's dial, where an angle in degrees and a radius are turned
 * into a point. Tick angles and label places both go through scalePoint, so an error there shows
 * in both tests.
 */
#include "drawing/core/GaugeGeometry.h"

#include <gtest/gtest.h>

#include <utility>

using drawing::scalePoint;
using drawing::tickAngle;

TEST(GaugeGeometry, ScalePointsRoundToTheNearestPixel)
{
    struct Case
    {
        int phi, radius;
        QPoint expected;
    };
    // The points fit a centre of (84, 130) with angles growing clockwise from the left. For 88
    // degrees and radius 130, x is 84 - 4.54 = 79.46, so 79, and y is 130 - 129.92, so 0.
    const Case cases[] = {
        { tickAngle(1), 100, { 20, 53 } },
        { tickAngle(1), 110, { 13, 46 } }, // tick 1
        { tickAngle(5), 100, { 84, 30 } },
        { tickAngle(5), 110, { 84, 20 } }, // tick 5
        { tickAngle(9), 100, { 148, 53 } },
        { tickAngle(9), 110, { 155, 46 } }, // tick 9
        { tickAngle(3), 100, { 50, 36 } }, // needle at tick 3
        { 88, 130, { 79, 0 } }, // "0"
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalePoint(c.phi, c.radius), c.expected) << c.phi << " degrees, radius " << c.radius;
}

TEST(GaugeGeometry, LabelsStandBesideTheirTicks)
{
    // Ticks 4, 5 and 6 share one place at the top, the same point as the "0" above.
    const std::pair<int, QPoint> places[] = {
        { 1, { 6, 26 } },   { 2, { 21, 16 } }, { 3, { 37, 8 } }, { 7, { 119, 8 } }, { 8, { 137, 16 } },
        { 9, { 155, 28 } }, { 4, { 79, 0 } },  { 5, { 79, 0 } }, { 6, { 79, 0 } },
    };
    for (const auto &[tick, point] : places) {
        const drawing::LabelPlace place = drawing::labelPlace(tick);
        EXPECT_EQ(scalePoint(place.angle, place.radius), point) << "tick " << tick;
        if (tick <= 3) {
            EXPECT_LT(point.x(), drawing::ScaleCentre.x());
        }
        if (tick >= 7) {
            EXPECT_GT(point.x(), drawing::ScaleCentre.x());
        }
    }
}
