// The stage dispatchers: the size rule (wider and higher than 7 pixels), the
// impulse threshold as the tool receives it (also at a render scale), and
// the plane lookup with the table's clip rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

class StageDispatchers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialiseEngine(); }
};

// A flat appearance picture with one outlier of lightness at (3, 3).
void withOutlier(AppearancePlanes& planes)
{
    for (int y = 0; y < planes.height; ++y) {
        for (int x = 0; x < planes.width; ++x) {
            planes.J[y][x] = 40.f;
            planes.Q[y][x] = 60.f;
            planes.M[y][x] = 10.f;
            planes.C[y][x] = 8.f;
            planes.sh[y][x] = 3276.8f * std::sqrt(40.f);
            planes.h[y][x] = 120.f;
        }
    }
    planes.sh[3][3] = 30000.f;
    planes.C[3][3] = 60.f;
}

// Three work planes of a picture's size for the impulse noise reduction.
struct WorkPlanes {
    std::vector<float> samples;
    std::vector<float*> rows;
    WorkPlanes(int width, int height)
        : samples(3 * static_cast<std::size_t>(width) * height), rows(3 * static_cast<std::size_t>(height))
    {
        for (int i = 0; i < 3 * height; ++i) {
            rows[i] = samples.data() + static_cast<std::size_t>(i) * width;
        }
    }
    float** plane(int k) { return rows.data() + k * rows.size() / 3; }
};

} // namespace

TEST_F(StageDispatchers, AppearanceImpulseNoiseNeedsEightPixelsEachWay)
{
    ProcessingSettings record;
    record.impulseDenoise.Enabled = true;
    record.impulseDenoise.Threshold = 50;
    ImageOps ops(&record);
    struct Case {
        int width;
        int height;
        bool runs;
    };
    for (const Case c : {Case{7, 12, false}, Case{12, 7, false}, Case{8, 8, true}, Case{12, 12, true}}) {
        AppearancePlanes planes(c.width, c.height);
        withOutlier(planes);
        WorkPlanes work(c.width, c.height);
        ops.impulseDenoiseAppearanceStage(&planes, work.plane(0), work.plane(1), work.plane(2));
        EXPECT_EQ(planes.sh[3][3] != 30000.f, c.runs) << c.width << " x " << c.height;
    }
    // Off, nothing happens at any size.
    record.impulseDenoise.Enabled = false;
    AppearancePlanes planes(12, 12);
    withOutlier(planes);
    WorkPlanes work(12, 12);
    ops.impulseDenoiseAppearanceStage(&planes, work.plane(0), work.plane(1), work.plane(2));
    EXPECT_EQ(planes.sh[3][3], 30000.f);
}

TEST_F(StageDispatchers, TheAppearanceStageGetsTheThresholdOverTwenty)
{
    // Threshold 50 reaches the tool as 2.5: the same as calling it directly.
    ProcessingSettings record;
    record.impulseDenoise.Enabled = true;
    record.impulseDenoise.Threshold = 50;
    ImageOps ops(&record);
    AppearancePlanes viaStage(12, 12), direct(12, 12);
    withOutlier(viaStage);
    withOutlier(direct);
    WorkPlanes work(12, 12);
    ops.impulseDenoiseAppearanceStage(&viaStage, work.plane(0), work.plane(1), work.plane(2));
    ops.reduceImpulseNoiseAppearance(&direct, 2.5, work.plane(0), work.plane(1), work.plane(2));
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            ASSERT_EQ(viaStage.sh[y][x], direct.sh[y][x]);
            ASSERT_EQ(viaStage.C[y][x], direct.C[y][x]);
        }
    }
}

// A textured Lab picture: how many pixels count as specks depends on the
// strength.
void texturedLab(LabPlanes& lab)
{
    for (int y = 0; y < lab.height; ++y) {
        for (int x = 0; x < lab.width; ++x) {
            lab.L[y][x] = 10000.f + 40.f * static_cast<float>(((x * 37) ^ (y * 91)) & 255);
            lab.a[y][x] = static_cast<float>((x * 7) % 13) * 100.f;
            lab.b[y][x] = -500.f;
        }
    }
}

bool sameLab(const LabPlanes& p, const LabPlanes& q)
{
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.L[y][x] != q.L[y][x] || p.a[y][x] != q.a[y][x] || p.b[y][x] != q.b[y][x]) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(StageDispatchers, TheLabImpulseThresholdShrinksWithTheRenderScaleAndStopsBelowHalfSize)
{
    // Threshold 50: at scale s the tool gets int(50 / s) / 20, and nothing
    // once the picture is less than half the full size.
    struct Case {
        double scale;
        double strength;  // 0: the stage leaves the picture alone
    };
    const Case cases[] = {{1.0, 2.5}, {1.5, 33 / 20.0}, {2.0, 25 / 20.0}, {2.5, 0.0}, {6.0, 0.0}};
    ProcessingSettings record;
    record.impulseDenoise.Enabled = true;
    record.impulseDenoise.Threshold = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ImageOps ops(&record);
        ops.setScale(c.scale);
        LabPlanes viaStage(24, 24), direct(24, 24), untouched(24, 24);
        for (LabPlanes* lab : {&viaStage, &direct, &untouched}) {
            texturedLab(*lab);
        }
        ops.impulseDenoiseLabStage(&viaStage);
        if (c.strength > 0.0) {
            ops.reduceImpulseNoiseLab(&direct, c.strength);
            EXPECT_TRUE(sameLab(viaStage, direct));
        }
        EXPECT_EQ(sameLab(viaStage, untouched), c.strength == 0.0);
    }
    // The strengths differ in what they flag on this picture.
    ImageOps ops(&record);
    LabPlanes full(24, 24), smaller(24, 24);
    texturedLab(full);
    texturedLab(smaller);
    ops.reduceImpulseNoiseLab(&full, 2.5);
    ops.reduceImpulseNoiseLab(&smaller, 25 / 20.0);
    EXPECT_FALSE(sameLab(full, smaller));
}

TEST_F(StageDispatchers, PlaneLookupFollowsTheTable)
{
    LUTf clipped(5, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    LUTf open(5, 0);
    for (int i = 0; i < 5; ++i) {
        clipped[i] = open[i] = 10.f * i * i;
    }
    const float values[] = {-1.f, 0.f, 1.5f, 3.25f, 4.f, 6.f};
    array2D<float> source(6, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 6; ++x) {
            source[y][x] = values[x];
        }
    }
    for (const LUTf* table : {&clipped, &open}) {
        array2D<float> destination(6, 2);
        ImageOps::applyLutToPlane(source, destination, *table);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(destination[y][x], (*table)[values[x]]) << x;
            }
        }
    }
    // The clip rules: the end entries, or the end segments continued.
    array2D<float> destination(6, 2);
    ImageOps::applyLutToPlane(source, destination, clipped);
    EXPECT_EQ(destination[0][0], 0.f);
    EXPECT_EQ(destination[0][2], 25.f);
    EXPECT_EQ(destination[0][5], 160.f);
    ImageOps::applyLutToPlane(source, destination, open);
    EXPECT_EQ(destination[0][0], -10.f);
    EXPECT_EQ(destination[0][5], 300.f);
    // A smaller destination is filled as far as it goes.
    array2D<float> small(3, 1);
    ImageOps::applyLutToPlane(source, small, open);
    EXPECT_EQ(small[0][2], 25.f);
}
