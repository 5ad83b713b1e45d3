/*
 * Checks how the coarse transform settings pack a rotation and two flips into one integer mask. A
 * table of settings and expected masks drives the main test, which fills a fresh object per row;
 * the other tests cover the defaults and equality. Rotation takes the low two bits, the vertical
 * flip adds 4 and the horizontal flip adds 8.
 */
#include <gtest/gtest.h>

#include "kxengine/params/coarsetransformsettings.h"

using namespace kxengine;

namespace {

struct MaskCase {
    const char* name;
    int rotate;
    bool hflip;
    bool vflip;
    int mask;
};

// With 270 degrees and both flips the mask is 3 + 4 + 8 = 15. Angles other than 90, 180 and 270
// add nothing, and -90 is not wrapped to 270.
const MaskCase maskCases[] = {
    {"defaults", 0, false, false, 0},
    {"quarter turn", 90, false, false, 1},
    {"half turn", 180, false, false, 2},
    {"three quarters", 270, false, false, 3},
    {"negative quarter is none", -90, false, false, 0},
    {"full turn is none", 360, false, false, 0},
    {"odd angle is none", 45, false, false, 0},
    {"horizontal flip", 0, true, false, 8},
    {"vertical flip", 0, false, true, 4},
    {"both flips with a turn", 270, true, true, 15},
    {"vertical flip with half turn", 180, false, true, 6},
};

} // namespace

TEST(CoarseTransformSettings, DefaultsGiveMaskZero)
{
    CoarseTransformSettings settings;
    EXPECT_EQ(settings.Rotate, 0);
    EXPECT_FALSE(settings.HorizontalFlip);
    EXPECT_FALSE(settings.VerticalFlip);
    EXPECT_EQ(settings.transformMask(), 0);
}

TEST(CoarseTransformSettings, MaskTable)
{
    for (const MaskCase& c : maskCases) {
        CoarseTransformSettings settings;
        settings.Rotate = c.rotate;
        settings.HorizontalFlip = c.hflip;
        settings.VerticalFlip = c.vflip;
        EXPECT_EQ(settings.transformMask(), c.mask) << c.name;
        EXPECT_EQ(settings.transformMask() & TRANSFORM_ROTATION, c.mask & 3) << c.name;
    }
}

TEST(CoarseTransformSettings, EqualityComparesEveryField)
{
    CoarseTransformSettings a;
    CoarseTransformSettings b;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.Rotate = 90;
    EXPECT_TRUE(a != b);
    // Going back to a leaves one field different at a time.
    b = a;
    b.HorizontalFlip = true;
    EXPECT_FALSE(a == b);
    b = a;
    b.VerticalFlip = true;
    EXPECT_FALSE(a == b);
}
