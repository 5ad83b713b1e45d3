// Sharpening in a spot: its radius gate, full size only, a plain copy when
// the amount does nothing, changes inside the spot alone.
#include <string>

#include "spottoolfixture.h"

using namespace spottest;

namespace {

class SpotSharpening : public SpotToolTest {
protected:
    SpotSharpening() { spot().SharpenEnabled = true; }
};

} // namespace

TEST_F(SpotSharpening, RadiusGateAt042)
{
    const LabPlanes before = texturedPicture();
    struct Case {
        double radius;
        bool sharpens;
    };
    for (const Case c : {Case{0.42, false}, Case{0.3, false}, Case{0.43, true}, Case{1.2, true}}) {
        spot().SharpenRadius = c.radius;
        LabPlanes picture(before);
        run(picture);
        const ZoneChanges z = changesByZone(before, picture, left(500), top(500), right(500), bottom(500));
        EXPECT_EQ(z.inside > 0, c.sharpens) << c.radius;
        EXPECT_EQ(z.outside, 0) << c.radius;
    }
}

TEST_F(SpotSharpening, OnlyAtFullSize)
{
    spot().SharpenRadius = 1.0;
    const LabPlanes before = texturedPicture();
    LabPlanes picture(before);
    run(picture, 2);
    EXPECT_EQ(changesByZone(before, picture, 0, 0, W, H).inside, 0);
}

TEST_F(SpotSharpening, NoAmountMergesAPlainCopy)
{
    // The deconvolution writes nothing with amount 0: the merge still reads
    // the source, so nothing changes (and nothing undefined is read).
    spot().SharpenRadius = 1.0;
    spot().SharpenAmount = 0;
    const LabPlanes before = texturedPicture();
    LabPlanes picture(before);
    run(picture);
    EXPECT_EQ(changesByZone(before, picture, 0, 0, W, H).inside, 0);
}

TEST_F(SpotSharpening, TooSmallSpotPrintsAndLeavesOnlySharpeningOut)
{
    // 160 x 120: extents 200 / 2000 give int(16 + 16) + 3 = 35 columns.
    spot().Extents = {200, 200, 400, 400};
    spot().SharpenRadius = 1.0;
    const LabPlanes before = texturedPicture();
    LabPlanes picture(before);
    testing::internal::CaptureStdout();
    run(picture);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("too small KX-spot - minimum size 39 * 39\n"),
              std::string::npos);
    // (The driver's test shows the spot's later steps still run.)
    EXPECT_EQ(changesByZone(before, picture, 0, 0, W, H).inside, 0);
}
