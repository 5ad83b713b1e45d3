// The processing object's fields, and its two whole-picture measurements
// against plain reference computations.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxengine/core/iccstore.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// Gives every pixel the same triple, so the expected bin or saturation of a whole picture can be
// worked out from one colour.
void fill(Imagefloat& image, float r, float g, float b)
{
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            image.r(y, x) = r;
            image.g(y, x) = g;
            image.b(y, x) = b;
        }
    }
}

// Deterministic samples over −1000 … 70000, outside the nominal range at both ends.
void fillSpread(Imagefloat& image)
{
    // The seed is set anew on each call, so two pictures of the same size receive identical
    // samples and a failure can be repeated.
    unsigned state = 12345;
    auto next = [&state] {
        // Unsigned arithmetic wraps on overflow by definition, so the sequence is the same on
        // every platform with a 32-bit unsigned.
        state = state * 1103515245u + 12345u;
        // The shift drops the low bits, which repeat after short periods in a generator of this
        // kind. The remainder is 0 to 70999, so the samples run from −1000 to 69999.
        return -1000.f + float((state >> 8) % 71000u);
    };
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            image.r(y, x) = next();
            image.g(y, x) = next();
            image.b(y, x) = next();
        }
    }
}

} // namespace

// The object keeps the address of the record instead of a copy, so the record must outlive it. The
// coefficients are zero after construction and are filled in by computeLuminanceHistogram.
TEST(ImageOps, ConstructionFromRecord)
{
    const ProcessingSettings record;
    const ImageOps ops(&record);
    EXPECT_EQ(ops.settings, &record);
    EXPECT_EQ(ops.workingTransform, nullptr);
    EXPECT_EQ(ops.scale, 1.0);
    EXPECT_FALSE(ops.privateAccumulation);
    for (double c : ops.luminanceCoefficients) {
        EXPECT_EQ(c, 0.0);
    }
    ImageOps scaled(&record);
    scaled.setScale(0.25);
    EXPECT_EQ(scaled.scale, 0.25);
}

TEST(ImageOps, LuminanceCoefficientsAreTheWorkingSpaceYRow)
{
    // The profile name and the matrix name are separate fields so that the last row can state the
    // fallback: an unknown working space must use the sRGB matrix.
    struct Case {
        const char* profile;
        const char* matrixOf;
    };
    const Case cases[] = {
        {"sRGB", "sRGB"},         {"Adobe RGB", "Adobe RGB"}, {"ProPhoto", "ProPhoto"},
        {"WideGamut", "WideGamut"}, {"BruceRGB", "BruceRGB"},   {"Beta RGB", "Beta RGB"},
        {"BestRGB", "BestRGB"},   {"Rec2020", "Rec2020"},     {"ACESp0", "ACESp0"},
        {"ACESp1", "ACESp1"},     {"unknown space", "sRGB"},
    };
    // 4 × 3 gives the 12 pixels that the single occupied bin must hold below.
    Imagefloat image(4, 3);
    fill(image, 1000.f, 2000.f, 3000.f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        ProcessingSettings record;
        record.colorManagement.WorkingProfile = c.profile;
        ImageOps ops(&record);
        LUTu histogram(65536, 3);
        ops.computeLuminanceHistogram(&image, record, histogram);
        const Matrix3x3& m = ICCStore::instance()->rgbToXyzMatrix(c.matrixOf);
        for (int i = 0; i < 3; ++i) {
            // Exact equality is intended: the coefficients are row 1 of the matrix, the Y row,
            // taken over without any arithmetic.
            EXPECT_EQ(ops.luminanceCoefficients[i], m[1][i]);
        }
        // One grey-free colour: all pixels in the bin of its luminance.
        const float y = 1000.f * float(m[1][0]) + 2000.f * float(m[1][1]) + 3000.f * float(m[1][2]);
        // The cast truncates, so a luminance of 1999.9 would belong to bin 1999, not 2000.
        EXPECT_EQ(histogram[static_cast<int>(y)], 12u);
    }
}

// Uses a default record but takes its reference weights from the sRGB matrix, so a new default
// working space would make this test fail.
TEST(ImageOps, LuminanceHistogramMatchesReferenceCounting)
{
    const ProcessingSettings record;
    Imagefloat image(37, 23);
    fillSpread(image);
    // One NaN channel makes the whole weighted sum NaN. Such a pixel must still be counted, in bin
    // 0.
    image.r(0, 0) = NAN;
    const Matrix3x3& m = ICCStore::instance()->rgbToXyzMatrix("sRGB");
    // The short table checks that the clamp follows the table's size: with 1000 bins, a luminance
    // of 30000 is counted in bin 999.
    for (int size : {65536, 1000}) {
        SCOPED_TRACE(size);
        std::vector<unsigned> expected(size, 0);
        for (int y = 0; y < image.getHeight(); ++y) {
            for (int x = 0; x < image.getWidth(); ++x) {
                // The weights are narrowed to float before the products. Summing in double could
                // put a value close to a whole number into the neighbouring bin.
                const float v = image.r(y, x) * float(m[1][0]) + image.g(y, x) * float(m[1][1])
                    + image.b(y, x) * float(m[1][2]);
                // NaN is sorted out before the cast because converting it to an integer is
                // undefined. The clamp then works on the integer, so negative sums end in bin 0.
                long long bin = std::isnan(v) ? 0 : static_cast<long long>(v);
                bin = std::min<long long>(std::max<long long>(bin, 0), size - 1);
                ++expected[bin];
            }
        }
        // Both ways of accumulating must give identical counts, whichever one the flag selects.
        for (bool privateTable : {false, true}) {
            SCOPED_TRACE(privateTable ? "private table" : "direct");
            ImageOps ops(&record);
            ops.privateAccumulation = privateTable;
            LUTu histogram(size, 3);
            histogram[5] = 999;  // stale counts of an earlier use are cleared
            ops.computeLuminanceHistogram(&image, record, histogram);
            for (int i = 0; i < size; ++i) {
                ASSERT_EQ(histogram[i], expected[i]) << "bin " << i;
            }
        }
    }
    // Out-of-range pictures land in the end bins.
    ImageOps ops(&record);
    LUTu histogram(65536, 3);
    // This also overwrites the NaN pixel, so all 37 × 23 = 851 pixels have a negative luminance.
    fill(image, -50.f, -50.f, -50.f);
    ops.computeLuminanceHistogram(&image, record, histogram);
    EXPECT_EQ(histogram[0], 37u * 23u);
    fill(image, 90000.f, 90000.f, 90000.f);
    // The same table is used again, so the 851 counts in bin 0 from the previous call must not
    // carry over.
    ops.computeLuminanceHistogram(&image, record, histogram);
    EXPECT_EQ(histogram[65535], 37u * 23u);
}

// With a table of size 0 there is nothing to count and the table stays empty, yet the coefficients
// are still set for later users.
TEST(ImageOps, EmptyHistogramStillSetsCoefficients)
{
    ProcessingSettings record;
    record.colorManagement.WorkingProfile = "Rec2020";
    ImageOps ops(&record);
    Imagefloat image(2, 2);
    fill(image, 1.f, 1.f, 1.f);
    LUTu empty;
    ops.computeLuminanceHistogram(&image, record, empty);
    EXPECT_EQ(empty.getSize(), 0u);
    EXPECT_EQ(ops.luminanceCoefficients[1], ICCStore::instance()->rgbToXyzMatrix("Rec2020")[1][1]);
}

TEST(ImageOps, SaturationStatistics)
{
    struct Case {
        const char* name;
        float r, g, b;
        float mean;
    };
    // Saturation is (max − min) / max after clamping. Half saturated gives (40000 − 20000) / 40000
    // = 0.5; in the last row 90000 becomes 65535 and −10 becomes 0, which gives 1. Black counts as
    // 0.
    const Case flat[] = {
        {"black", 0.f, 0.f, 0.f, 0.f},
        {"grey", 30000.f, 30000.f, 30000.f, 0.f},
        {"full red", 65535.f, 0.f, 0.f, 1.f},
        {"half saturated", 40000.f, 20000.f, 30000.f, 0.5f},
        {"clamped at both ends", 90000.f, -10.f, 65535.f, 1.f},
    };
    const ProcessingSettings record;
    const ImageOps ops(&record);
    for (const Case& c : flat) {
        SCOPED_TRACE(c.name);
        Imagefloat image(5, 4);
        fill(image, c.r, c.g, c.b);
        // Starting at −1, a value no saturation can take, exposes a call that leaves its outputs
        // unwritten.
        float mean = -1.f, deviation = -1.f;
        ops.computeSaturationStatistics(&image, mean, deviation);
        EXPECT_FLOAT_EQ(mean, c.mean);
        EXPECT_NEAR(deviation, 0.f, 1e-3f);
    }

    Imagefloat image(31, 17);
    fillSpread(image);
    double sum = 0.0, squares = 0.0;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            // The clamp comes before the maximum and minimum are taken, since a negative minimum
            // would push the saturation above 1.
            auto c = [](float v) { return std::min(std::max(v, 0.f), 65535.f); };
            const float r = c(image.r(y, x)), g = c(image.g(y, x)), b = c(image.b(y, x));
            const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
            // Without the test for zero, a pixel whose channels all clamp to 0 would give 0 / 0
            // and turn both sums into NaN.
            const double s = mx == 0.f ? 0.0 : (mx - mn) / mx;
            sum += s;
            squares += s * s;
        }
    }
    const double n = 31.0 * 17.0;
    float mean = 0.f, deviation = 0.f;
    ops.computeSaturationStatistics(&image, mean, deviation);
    EXPECT_NEAR(mean, sum / n, 1e-6);
    // This is the deviation of the whole population, divided by n and not by n − 1.
    EXPECT_NEAR(deviation, std::sqrt(squares / n - (sum / n) * (sum / n)), 1e-5);
    // Makes sure the picture really varies, so that the comparison above is not one of two
    // near-zero values.
    EXPECT_GT(deviation, 0.05f);
}
