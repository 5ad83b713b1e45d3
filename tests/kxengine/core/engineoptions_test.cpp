/*
 * Pins the default values of the options record and the difference between its two ways of
 * creation. A record built directly carries the numbers, switches and five output profile names;
 * one from createEngineOptions has the same verbose and denoiseGammaChoice values, but empty
 * names. Changing a default checked here needs the matching expectation changed too.
 */
#include "kxengine/core/engineoptions.h"

#include <gtest/gtest.h>

using namespace kxengine;

TEST(EngineOptions, DefaultRecordHoldsTheEngineDefaults)
{
    const EngineOptions o;
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.denoiseGammaChoice, 2);
    EXPECT_EQ(o.noiseTileSizeChoice, 0);
    EXPECT_EQ(o.noiseEstimateArea, 2);
    EXPECT_EQ(o.meanLuminanceFromImage, 1);
    EXPECT_TRUE(o.toolsInAppearanceSpace);
    EXPECT_FALSE(o.gamutClipInLch);
    EXPECT_TRUE(o.labGamutClipInLch);
    EXPECT_FALSE(o.outputFromWorkingProfile);
    EXPECT_EQ(o.lcCurveChromaScale, 40);
    EXPECT_EQ(o.skinChromaTransition, 60);
    // This comparison tolerates 4 units in the last place, which suits values like 0.3 that have
    // no exact binary form.
    EXPECT_DOUBLE_EQ(o.skinHueMargin, 0.3);
    EXPECT_DOUBLE_EQ(o.noiseEstimateScaleA, 10.0);
    EXPECT_DOUBLE_EQ(o.noiseEstimateScaleB, 40.0);
    EXPECT_DOUBLE_EQ(o.shalbiChromaFactor, 0.45);
    EXPECT_EQ(o.noiseExtraLevels, 1);
    EXPECT_EQ(o.colourRenderingSample, 0);
    EXPECT_DOUBLE_EQ(o.pyramidDampingFine, 0.0);
    EXPECT_DOUBLE_EQ(o.pyramidDampingCoarse, 30.0);
    EXPECT_TRUE(o.blurRadiusSquared);
    EXPECT_EQ(o.spotReferenceLightness, 5);
    EXPECT_TRUE(o.observer10Degree);
    EXPECT_EQ(o.rawGridStep, 5);
    EXPECT_DOUBLE_EQ(o.edghi, 3.0);
    EXPECT_DOUBLE_EQ(o.edglo, 0.5);
    EXPECT_DOUBLE_EQ(o.limrad, 20.0);
}

TEST(EngineOptions, DefaultRecordNamesTheFiveBuiltInOutputProfiles)
{
    const EngineOptions o;
    EXPECT_EQ(o.outputProfileMedium, "KXv2_Medium");
    EXPECT_EQ(o.outputProfileLarge, "KXv2_Large");
    EXPECT_EQ(o.outputProfileWide, "KXv2_Wide");
    EXPECT_EQ(o.outputProfileSrgbV4, "KXv4_sRGB");
    EXPECT_EQ(o.outputProfileRec2020, "KXv2_Rec2020");
}

TEST(EngineOptions, CreatedRecordHasEmptyNamesAndDestroyAcceptsNull)
{
    EngineOptions* o = createEngineOptions();
    ASSERT_NE(o, nullptr);
    // Code that reads the names has to expect empty strings in a record made this way.
    EXPECT_TRUE(o->outputProfileMedium.empty());
    EXPECT_TRUE(o->outputProfileLarge.empty());
    EXPECT_TRUE(o->outputProfileWide.empty());
    EXPECT_TRUE(o->outputProfileSrgbV4.empty());
    EXPECT_TRUE(o->outputProfileRec2020.empty());
    EXPECT_TRUE(o->verbose);
    EXPECT_EQ(o->denoiseGammaChoice, 2);
    // The caller owns the record until it is passed to destroyEngineOptions.
    destroyEngineOptions(o);
    destroyEngineOptions(nullptr);
}
