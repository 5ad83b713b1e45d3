// Resize of the output picture by nearest neighbour, or Lanczos for every
// other method text.

#include <gtest/gtest.h>

#include "kxengine/core/imagefloat.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// Holds the resize to exact source samples for the method text "Nearest" and to the Lanczos
// resampler's result for other texts. Each test puts the method in a settings record, builds an
// ImageOps on it, and compares the output with the source or with a direct Lanczos call. Red is
// filled with 100 * y + x, which differs at every pixel while the width is at most 100, so a wrong
// row or column shows up.
void fillIndexed(Imagefloat& image)
{
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            image.r(y, x) = static_cast<float>(100 * y + x);
            image.g(y, x) = static_cast<float>(-(100 * y + x));
            image.b(y, x) = static_cast<float>(x * y);
        }
    }
}

} // namespace

TEST(NearestResize, HalfTakesEverySecondSampleFromZero)
{
    ProcessingSettings record;
    record.resize.Method = "Nearest";
    const ImageOps ops(&record);
    Imagefloat source(10, 8);
    fillIndexed(source);
    Imagefloat out(5, 4);
    ops.resizeImage(&source, &out, 0.5f);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The index is scaled with no half-pixel shift: out.r(3, 4) must equal source.r(6, 8),
            // which is 608.
            EXPECT_EQ(out.r(y, x), source.r(2 * y, 2 * x));
            EXPECT_EQ(out.g(y, x), source.g(2 * y, 2 * x));
            EXPECT_EQ(out.b(y, x), source.b(2 * y, 2 * x));
        }
    }
}

TEST(NearestResize, TripleRepeatsEverySampleAndClampsAtTheBorder)
{
    ProcessingSettings record;
    record.resize.Method = "Nearest";
    const ImageOps ops(&record);
    Imagefloat source(4, 3);
    fillIndexed(source);
    // Two columns and rows more than 3 x the source: they repeat the last one.
    Imagefloat out(14, 11);
    ops.resizeImage(&source, &out, 3.f);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 14; ++x) {
            // Columns 12 and 13 divide to 4, past the last source column 3, and rows 9 and 10
            // divide to 3, past row 2, so both indices are clamped.
            EXPECT_EQ(out.r(y, x), source.r(std::min(y / 3, 2), std::min(x / 3, 3))) << x << ", " << y;
        }
    }
}

TEST(NearestResize, OtherMethodsResampleWithLanczos)
{
    Imagefloat source(20, 16);
    fillIndexed(source);
    // The method text is matched with its case, so "nearest" also goes to Lanczos.
    for (const char* method : {"Lanczos", "", "nearest"}) {
        ProcessingSettings record;
        record.resize.Method = method;
        const ImageOps ops(&record);
        Imagefloat viaResize(7, 6);
        Imagefloat direct(7, 6);
        ops.resizeImage(&source, &viaResize, 0.35f);
        ops.lanczosResample(&source, &direct, 0.35f);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 7; ++x) {
                EXPECT_EQ(viaResize.r(y, x), direct.r(y, x)) << method;
                EXPECT_EQ(viaResize.b(y, x), direct.b(y, x)) << method;
            }
        }
    }
}
