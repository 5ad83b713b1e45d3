// The record text the render benchmark reads: what it writes reads back to
// the same record, a partial text changes only its fields, and a bad line
// leaves the record as it was.
#include "kxengine/params/recordtext.h"

#include <string>

#include <gtest/gtest.h>

using namespace kxengine;

namespace {

TEST(RecordText, RoundTripsTheFieldsItWrites)
{
    ProcessingSettings record;
    record.resize.enabled = true;
    record.resize.Scale = 0.123456789012345;
    record.resize.Method = "Nearest";
    record.sharpening.Enabled = true;
    record.sharpening.Radius = 1.0 / 3.0;
    record.noiseReduction.LumaCurve = {1.0, 0.1, -0.25, 0.35, 0.35};
    record.detailLevels.Multipliers = {1.5, 1.25, 1.0, 0.75, 0.5, 0.25};
    record.channelMixer.Red = {800, 100, 100};
    record.exposure.ToneCurvePoints1.clear();
    record.colorManagement.WorkingProfile = "ProPhoto";
    record.localContrast.Radius = -12;
    // Groups at both ends of the record's group list.
    record.exposure.Contrast = 17;
    record.retinex.Enabled = true;
    record.filmSimulation.Strength = 42;
    record.metadata.Mode = 2;

    ProcessingSettings back;
    std::string error;
    ASSERT_TRUE(recordtext::readRecordText(recordtext::recordText(record), back, &error)) << error;
    EXPECT_TRUE(back == record);
}

TEST(RecordText, PartialTextsAndErrors)
{
    ProcessingSettings back;
    ASSERT_TRUE(recordtext::readRecordText("# only one field\n\nvignetting.Amount=-20\r\n", back));
    ProcessingSettings expected;
    expected.vignetting.Amount = -20;
    EXPECT_TRUE(back == expected);

    std::string error;
    EXPECT_FALSE(recordtext::readRecordText("vignetting.Amont=3\n", back, &error));
    EXPECT_NE(error.find("unknown"), std::string::npos);
    EXPECT_FALSE(recordtext::readRecordText("vignetting.Amount=three\n", back, &error));
    EXPECT_FALSE(recordtext::readRecordText("resize.enabled=yes\n", back, &error));
    EXPECT_FALSE(recordtext::readRecordText("detailLevels.Multipliers=1,2\n", back, &error));
    // A failed read leaves the record as it was.
    EXPECT_TRUE(back == expected);
}

} // namespace
