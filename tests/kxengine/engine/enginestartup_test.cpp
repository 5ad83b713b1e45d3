/*
 * Checks engine start-up and shutdown through the globals they set: the options record, the sRGB
 * decode table and the linear tone curve. Those globals outlive a single test, so each test starts
 * the engine itself and may find it already running.
 */
#include "kxengine/engine/enginestartup.h"

#include <gtest/gtest.h>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/engineoptions.h"

namespace {

TEST(EngineStartup, BuildsOptionsAndFillsTables)
{
    ASSERT_EQ(kxengine::initialiseEngine(), 0);
    // Fatal on null, because the next lines dereference the record.
    ASSERT_NE(kxengine::engineOptions, nullptr);
    EXPECT_TRUE(kxengine::engineOptions->verbose);
    EXPECT_EQ(kxengine::engineOptions->denoiseGammaChoice, 2);
    EXPECT_EQ(kxengine::ColorMath::srgbDecodeTable.getSize(), 65536u);
    EXPECT_NE(kxengine::ColorMath::linearToneCurve, nullptr);
    // Decode of full scale is full scale.
    EXPECT_NEAR(kxengine::ColorMath::srgbDecodeTable[65535], 65535.f, 0.5f);
}

TEST(EngineStartup, SecondStartKeepsTheOptionsRecordAndShutdownFreesTheCurve)
{
    ASSERT_EQ(kxengine::initialiseEngine(), 0);
    const kxengine::EngineOptions* first = kxengine::engineOptions;
    ASSERT_EQ(kxengine::initialiseEngine(), 0);
    EXPECT_EQ(kxengine::engineOptions, first);
    kxengine::shutdownEngine();
    EXPECT_EQ(kxengine::ColorMath::linearToneCurve, nullptr);
    // Safe to run twice; start-up afterwards works again.
    kxengine::shutdownEngine();
    // A start after shutdown has to build the curve again, since shutdown left the pointer null.
    ASSERT_EQ(kxengine::initialiseEngine(), 0);
    EXPECT_NE(kxengine::ColorMath::linearToneCurve, nullptr);
}

TEST(EngineStartup, SecondStartDoesNotRebuildTheTablesWorkersRead)
{
    using kxengine::ColorMath::srgbDecodeTable;
    ASSERT_EQ(kxengine::initialiseEngine(), 0);
    // A mark no fill would write: a rebuild (which reallocates under the
    // readers) would wipe it.
    const float kept = srgbDecodeTable.data[1];
    srgbDecodeTable.data[1] = -1.f;
    const cmsToneCurve* curve = kxengine::ColorMath::linearToneCurve;
    ASSERT_EQ(kxengine::initialiseEngine(), 0);
    EXPECT_EQ(srgbDecodeTable.data[1], -1.f);
    EXPECT_EQ(kxengine::ColorMath::linearToneCurve, curve);
    // Put the real sample back: the table is global, and later tests in this process would read
    // the mark.
    srgbDecodeTable.data[1] = kept;
}

} // namespace
