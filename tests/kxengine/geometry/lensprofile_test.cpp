// Lens-profile models and frames: blending, preparation for an image, which
// models a frame offers, the choice and blend of the frames for one shot,
// and the rejection of frames far above the average error.

#include <string>

#include <gtest/gtest.h>

#include "geometrytestsupport.h"
#include "kxengine/geometry/lensprofile.h"

using namespace kxengine;

namespace {

LensProfileModel model(float p0, double error = 1.0)
{
    LensProfileModel m;
    m.params[0] = p0;
    m.params[1] = p0 / 10.f;
    m.focalLengthX = m.focalLengthY = 0.8f;
    m.meanError = error;
    return m;
}

// A frame offering every mode, its models marked by p0 = marker.
LensProfileFrame frame(float focal, float distance, float aperture, float marker, double error = 1.0)
{
    LensProfileFrame f;
    f.focalLength = focal;
    f.focusDistance = distance;
    f.aperture = aperture;
    f.distortion = f.vignette = f.chromaticRedGreen = f.chromaticGreen = f.chromaticBlueGreen = model(marker, error);
    return f;
}

LensProfile profileOf(std::initializer_list<LensProfileFrame> frames)
{
    LensProfile profile;
    profile.frames.assign(frames);
    return profile;
}

// The blended p0 of a mode (the frames' markers mixed by the weight).
float blendedMarker(const LensProfile& profile, int mode, float focal, float distance, float aperture)
{
    LensProfileModel out1;
    LensProfileModel out2;
    LensProfileModel out3;
    profile.interpolateFrames(mode, focal, distance, aperture, &out1, &out2, &out3);
    return out1.params[0];
}

} // namespace

TEST(LensProfileModel, BlendWeightsAndTheInverseVignettingSeries)
{
    LensProfileModel a = model(0.4f, 2.0);
    a.centerX = 0.3f;
    LensProfileModel b = model(0.2f, 4.0);
    LensProfileModel target;
    target.rejected = true;
    target.blend(a, b, 1.f);
    EXPECT_EQ(target.params[0], 0.4f);
    EXPECT_EQ(target.centerX, 0.3f);
    EXPECT_EQ(target.meanError, 2.0);
    EXPECT_TRUE(target.rejected);
    target.blend(a, b, 0.f);
    EXPECT_EQ(target.params[0], 0.2f);
    EXPECT_EQ(target.centerX, 0.5f);
    target.blend(a, b, 0.25f);
    EXPECT_FLOAT_EQ(target.params[0], 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(target.meanError), 3.5f);

    LensProfileModel v;
    v.params[0] = 0.1f;
    LensProfileModel inverse;
    inverse.blend(v, v, 0.5f);
    EXPECT_FLOAT_EQ(inverse.vignetteInverse[0], -0.1f);
    EXPECT_FLOAT_EQ(inverse.vignetteInverse[1], 0.01f);
    EXPECT_FLOAT_EQ(inverse.vignetteInverse[2], 0.001f);
    EXPECT_FLOAT_EQ(inverse.vignetteInverse[3], 0.0001f);
}

TEST(LensProfileModel, PreparationForAnImage)
{
    LensProfileModel m;
    m.focalLengthX = m.focalLengthY = 0.8f;
    LensProfileModel prepared = m;
    prepared.prepareForImage(6000, 4000, 24.f, 36.f, 1.5f, false, false, false);
    EXPECT_FLOAT_EQ(prepared.focalX, 4800.f);
    EXPECT_FLOAT_EQ(prepared.focalY, 4800.f);
    EXPECT_FLOAT_EQ(prepared.originX, 3000.f);
    EXPECT_FLOAT_EQ(prepared.originY, 2000.f);
    EXPECT_FLOAT_EQ(prepared.invFocalX, 1.f / 4800.f);

    m.centerX = 0.4f;
    prepared = m;
    prepared.prepareForImage(6000, 4000, 24.f, 36.f, 1.5f, false, false, false);
    EXPECT_FLOAT_EQ(prepared.originX, 2400.f);
    prepared = m;
    prepared.prepareForImage(6000, 4000, 24.f, 36.f, 1.5f, false, true, false);
    EXPECT_FLOAT_EQ(prepared.originX, 3600.f);
    // Exchanged axes: the model's centre y runs along the picture's x.
    m.centerY = 0.25f;
    prepared = m;
    prepared.prepareForImage(4000, 6000, 24.f, 36.f, 1.5f, true, false, true);
    EXPECT_FLOAT_EQ(prepared.originX, 4000.f * 0.25f);
    EXPECT_FLOAT_EQ(prepared.originY, 6000.f * 0.6f);

    // Focal lengths missing from the profile come from the shot: 24 mm on a
    // 1.5 crop is 36 mm equivalent, 24 / (35 · 24 / 36).
    LensProfileModel missing;
    missing.prepareForImage(6000, 4000, 24.f, 0.f, 1.5f, false, false, false);
    EXPECT_FLOAT_EQ(missing.focalLengthX, 36.f / 35.f);
    EXPECT_FLOAT_EQ(missing.focalX, 6000.f * 36.f / 35.f);
}

TEST(LensProfileFrame, UsableModelsByMode)
{
    LensProfileFrame f = frame(24, 0, 4, 0.1f);
    EXPECT_TRUE(f.hasUsableModel(0));
    EXPECT_TRUE(f.hasUsableModel(1));
    EXPECT_TRUE(f.hasUsableModel(2));
    f.chromaticGreen.rejected = true;
    EXPECT_FALSE(f.hasUsableModel(2));
    f.vignette = LensProfileModel();
    EXPECT_FALSE(f.hasUsableModel(0));
    EXPECT_TRUE(f.hasUsableModel(1));
}

TEST(FrameInterpolation, NoFrameForTheModeLeavesTheOutputsAndSaysSo)
{
    LensProfileFrame f = frame(24, 0, 4, 0.1f);
    f.vignette = LensProfileModel();
    const LensProfile profile = profileOf({f});
    geometrytest::VerboseOutput verbose;
    LensProfileModel out;
    out.params[0] = 7.f;
    profile.interpolateFrames(0, 24.f, 0.f, 4.f, &out, nullptr, nullptr);
    EXPECT_EQ(out.params[0], 7.f);
    EXPECT_EQ(verbose.text(), "Error: LCP file contained no vignette parameters\n");
}

TEST(FrameInterpolation, FocalBracketAndItsWeight)
{
    const LensProfile profile = profileOf({frame(18, 0, 4, 0.1f), frame(35, 0, 4, 0.3f), frame(55, 0, 4, 0.7f)});
    // Between 18 and 35 mm: the weight of the lower frame by logarithms.
    const float w = (std::log(35.f) - std::log(24.f)) / (std::log(35.f) - std::log(18.f));
    EXPECT_NEAR(blendedMarker(profile, 1, 24.f, 0.f, 0.f), (0.1f - 0.3f) * w + 0.3f, 1e-6);
    // Below every frame: the nearest frame above serves as both.
    EXPECT_FLOAT_EQ(blendedMarker(profile, 1, 10.f, 0.f, 0.f), 0.1f);
    // Above every frame: the nearest below.
    EXPECT_FLOAT_EQ(blendedMarker(profile, 1, 200.f, 0.f, 0.f), 0.7f);
    // On a frame's focal length: that frame.
    EXPECT_FLOAT_EQ(blendedMarker(profile, 1, 35.f, 0.f, 0.f), 0.3f);
}

TEST(FrameInterpolation, ApertureBracketOnTheSpotUsesItsWeightAlone)
{
    const LensProfile profile =
        profileOf({frame(35, 0, 2.8f, 0.2f), frame(35, 0, 8.f, 0.8f), frame(35, 0, 5.6f, 0.5f, 9.0)});
    // f/4 lies between 2.8 and 5.6: low is 2.8, high 5.6.
    const float wa = (5.6f - 4.f) / (5.6f - 2.8f);
    EXPECT_NEAR(blendedMarker(profile, 0, 35.f, 0.f, 4.f), (0.2f - 0.5f) * wa + 0.5f, 1e-6);
    // The same frame at the shot's aperture wins.
    EXPECT_FLOAT_EQ(blendedMarker(profile, 0, 35.f, 0.f, 8.f), 0.8f);
}

TEST(FrameInterpolation, FocusDistanceBracketForDistortion)
{
    const float e = 2.7182817f;
    const LensProfile profile = profileOf({frame(50, 1.f, 0, 0.1f), frame(50, 10.f, 0, 0.9f)});
    const float ld = std::log(3.f) + e;
    const float wd = (std::log(10.f) + e - ld) / (std::log(10.f) - std::log(1.f));
    EXPECT_NEAR(blendedMarker(profile, 1, 50.f, 3.f, 0.f), (0.1f - 0.9f) * wd + 0.9f, 1e-6);
    // Off the spot in focal length the distance weighs a fifth.
    const LensProfile spread = profileOf({frame(40, 1.f, 0, 0.1f), frame(60, 10.f, 0, 0.9f)});
    const float wf = (std::log(60.f) - std::log(50.f)) / (std::log(60.f) - std::log(40.f));
    EXPECT_NEAR(blendedMarker(spread, 1, 50.f, 3.f, 0.f), (0.1f - 0.9f) * (0.8f * wf + 0.2f * wd) + 0.9f, 1e-6);
}

TEST(FrameInterpolation, ModeRulesAndTheLowestError)
{
    // Mode 2 never uses the aperture: with no focus distance the frame of
    // lowest error at the focal length wins.
    const LensProfile profile =
        profileOf({frame(35, 0, 2.8f, 0.2f, 3.0), frame(35, 0, 4.f, 0.4f, 1.0), frame(35, 0, 8.f, 0.8f, 2.0)});
    EXPECT_FLOAT_EQ(blendedMarker(profile, 2, 35.f, 0.f, 2.8f), 0.4f);
    // Mode 1 with an aperture uses it.
    EXPECT_FLOAT_EQ(blendedMarker(profile, 1, 35.f, 0.f, 2.8f), 0.2f);
    // Mode 0 never uses the focus distance.
    EXPECT_FLOAT_EQ(blendedMarker(profile, 0, 35.f, 5.f, 0.f), 0.4f);
}

TEST(FrameInterpolation, SameFocalLengthWithoutADistanceInTheShot)
{
    // Low keeps the smaller focus distance, high the larger: the two mix.
    const LensProfile profile = profileOf({frame(35, 3.f, 0, 0.3f), frame(35, 1.f, 0, 0.1f), frame(35, 9.f, 0, 0.9f)});
    LensProfileModel out;
    profile.interpolateFrames(1, 35.f, 0.f, 0.f, &out, nullptr, nullptr);
    EXPECT_FLOAT_EQ(out.params[0], (0.1f + 0.9f) * 0.5f);
}

TEST(FrameFilter, RejectsFramesFarAboveTheAverage)
{
    LensProfile profile;
    for (int i = 0; i < 10; ++i) {
        profile.frames.push_back(frame(24.f + i, 0, 4, 0.1f, i == 6 ? 10.0 : 1.0));
    }
    geometrytest::VerboseOutput verbose;
    EXPECT_EQ(profile.filterBadFrames(1, 2.0, 0), 1);
    EXPECT_EQ(verbose.text(), "Filtered 10.0% frames for maxAvgDevFac 2 leaving 9\n");
    EXPECT_TRUE(profile.frames[6].distortion.rejected);
    EXPECT_FALSE(profile.frames[6].vignette.rejected);
    EXPECT_FALSE(profile.frames[5].distortion.rejected);
    // Fewer frames than the minimum: nothing changes.
    EXPECT_EQ(profile.filterBadFrames(0, 1.01, 11), 0);
    EXPECT_FALSE(profile.frames[6].vignette.rejected);
}

TEST(FrameFilter, ChromaticModelsGoTogetherByTheirLargestError)
{
    LensProfile profile;
    for (int i = 0; i < 4; ++i) {
        profile.frames.push_back(frame(24.f + i, 0, 4, 0.1f, 1.0));
    }
    profile.frames[2].chromaticBlueGreen.meanError = 20.0;
    EXPECT_EQ(profile.filterBadFrames(2, 1.5, 0), 1);
    EXPECT_TRUE(profile.frames[2].chromaticRedGreen.rejected);
    EXPECT_TRUE(profile.frames[2].chromaticGreen.rejected);
    EXPECT_FALSE(profile.frames[2].distortion.rejected);
    // A rejected frame no longer takes part in the interpolation.
    EXPECT_FALSE(profile.frames[2].hasUsableModel(2));
}
