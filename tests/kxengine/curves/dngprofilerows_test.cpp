// A camera profile's second step on small tiles: an unused profile leaves the
// tile alone, the baseline exposure scales it, the tone curve and the look
// table match a plain reference through ProPhoto, negative components are
// raised to 0 first, identity tables of every shape keep colours, and
// nothing the step computes comes out infinite or not a number.
#include "kxengine/curves/dngcameraprofile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kxengine/colour/colortableset.h"
#include "kxengine/core/iccstore.h"
#include "tests/kxengine/curves/dngprofilefiles.h"

using namespace kxengine;
using namespace dngtest;

namespace {

// Shared by the profiles that profileWith builds, so two profiles in these tests differ only in
// the tags a test adds.
const Nine cm{0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};

// Owns one apply state per test: SetUp creates it and TearDown destroys it, so a test may prepare
// it again and again for other profiles and spaces without cleaning up. The colour tables are set
// up once, before the first test.
class DngProfileRows : public testing::Test {
protected:
    static void SetUpTestSuite() { ColorMath::initTables(); }
    void SetUp() override { DngCameraProfile::createApplyState(state); }
    void TearDown() override { DngCameraProfile::destroyApplyState(state); }

    // Writes the matrix and illuminant first, lets `add` append the tags under test, saves the
    // file and loads the profile from what save returns. Validity is only expected, not asserted,
    // so after a failure here the test still runs on with the profile it got.
    std::unique_ptr<DngCameraProfile> profileWith(const std::function<void(DcpBuilder&)>& add, const std::string& name)
    {
        DcpBuilder b;
        b.matrix(ColorMatrix1, cm).shortValue(CalibrationIlluminant1, 21);
        add(b);
        auto profile = std::make_unique<DngCameraProfile>(b.save(name));
        EXPECT_TRUE(profile->isValid());
        return profile;
    }

    DngProfileApplyState state;
};

// Three planes of width × height with a row stride of width + 3; the samples
// beyond the width hold a marker that must survive.
struct Tile {
    // Negative, while the constructor's fill pattern is positive throughout, so an ordinary sample
    // can't be mistaken for padding.
    static constexpr float marker = -12345.f;
    // Fills whole planes with the marker first and then overwrites the first `width` columns of
    // each row. What is left of the marker is exactly the three padding columns at the end of each
    // row.
    Tile(int width, int height) : width(width), height(height), stride(width + 3)
    {
        for (auto* plane : {&r, &g, &b}) {
            plane->assign(static_cast<std::size_t>(stride * height), marker);
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int i = y * stride + x;
                // Different moduli make the channels vary independently of each other. Red stays
                // within 700 to 51700, green within 400 to 56800 and blue within 900 to 32100, so
                // out-of-range input appears only where a test calls set().
                r[i] = 700.f + 5100.f * ((x * 3 + y) % 11);
                g[i] = 400.f + 4700.f * ((x + y * 5) % 13);
                b[i] = 900.f + 3900.f * ((x * y) % 9);
            }
        }
    }
    void set(int x, int y, float rv, float gv, float bv)
    {
        const int i = y * stride + x;
        r[i] = rv, g[i] = gv, b[i] = bv;
    }
    // Works in place on the three planes, so a test that needs the input must copy the tile before
    // this call.
    void apply(const DngCameraProfile& profile, const DngProfileApplyState& state)
    {
        profile.applyToRows(r.data(), g.data(), b.data(), width, height, stride, state);
    }
    // Exact comparison is right here: the marker is stored and read back as the same float, so a
    // difference of any size means the step wrote beyond the row's width. A NaN in the padding
    // also fails, since it compares unequal.
    bool markersKept() const
    {
        for (int y = 0; y < height; ++y) {
            for (int x = width; x < stride; ++x) {
                const int i = y * stride + x;
                if (r[i] != marker || g[i] != marker || b[i] != marker) {
                    return false;
                }
            }
        }
        return true;
    }
    int width, height, stride;
    std::vector<float> r, g, b;
};

// The working space to ProPhoto and back, in double.
struct ProPhotoRoundTrip {
    // Both directions go by way of XYZ. The right-hand matrix acts on the colour first: working
    // space to XYZ and then to ProPhoto for one, ProPhoto to XYZ and then to the working space for
    // the other.
    explicit ProPhotoRoundTrip(const std::string& space)
        : toProPhoto(multiply(xyzToProPhotoMatrix(), dngMatrixFrom(ICCStore::instance()->rgbToXyzMatrix(space)))),
          toWorking(multiply(dngMatrixFrom(ICCStore::instance()->xyzToRgbMatrix(space)), proPhotoToXyzMatrix()))
    {
    }
    DngMatrix toProPhoto, toWorking;
};

// The step by its description: scale, to ProPhoto, negatives to 0, then
// whatever `middle` does, back to the working space.
std::array<double, 3> reference(const ProPhotoRoundTrip& trip, float scale, float r, float g, float b,
                                const std::function<void(float&, float&, float&)>& middle)
{
    // Scaling comes before the matrix and the clamp; the tone curve is not linear, so scaling
    // after `middle` would give another result.
    DngVector p = multiply(trip.toProPhoto, DngVector{r * scale, g * scale, b * scale});
    // Narrowed to float because `middle` takes floats, as the profile's own curve does. The clamp
    // has to precede `middle`, which is then handed no negative component.
    float R = std::max(static_cast<float>(p[0]), 0.f);
    float G = std::max(static_cast<float>(p[1]), 0.f);
    float B = std::max(static_cast<float>(p[2]), 0.f);
    middle(R, G, B);
    // There is no clamp after this matrix: a colour outside the working space comes back with
    // negative components, and the expected value keeps them.
    const DngVector w = multiply(trip.toWorking, DngVector{R, G, B});
    return {w[0], w[1], w[2]};
}

// Each row either has nothing to apply or switches off the one thing its profile holds. The
// comparison is exact because a round trip through the ProPhoto matrices would already disturb low
// bits, so equality shows that the samples were not converted at all.
TEST_F(DngProfileRows, UnusedProfileLeavesTheTileAlone)
{
    const auto plain = profileWith([](DcpBuilder&) {}, "rows-plain");
    const auto offset = profileWith([](DcpBuilder& b) { b.signedRational(BaselineExposureOffset, 1, 1); },
                                    "rows-offset-off");
    const auto curve = profileWith([](DcpBuilder& b) { b.floats(ProfileToneCurve, {0, 0, 0.25f, 0.4f, 1, 1}); },
                                   "rows-curve-off");
    const struct {
        const char* name;
        const DngCameraProfile* profile;
        bool useToneCurve, applyLookTable, applyExposure;
    } rows[] = {{"nothing in the profile", plain.get(), true, true, true},
                {"baseline exposure not asked for", offset.get(), true, true, false},
                {"tone curve not asked for", curve.get(), false, true, true}};
    for (const auto& row : rows) {
        for (const char* space : {"sRGB", "ProPhoto"}) {
            // The same state is prepared anew for each row and space, so a setting left over from
            // the row before would show up as a changed tile.
            row.profile->prepareApplyState(space, row.useToneCurve, row.applyLookTable, row.applyExposure, state);
            Tile tile(9, 5);
            const Tile before = tile;
            tile.apply(*row.profile, state);
            // Compares whole planes, so the padding columns are covered too and markersKept isn't
            // needed.
            EXPECT_EQ(tile.r, before.r) << row.name;
            EXPECT_EQ(tile.g, before.g) << row.name;
            EXPECT_EQ(tile.b, before.b) << row.name;
        }
    }
    // A state that never was prepared changes nothing either.
    DngProfileApplyState fresh;
    // The profile applied below does hold a tone curve, so only the lack of a prepare call can
    // keep the tile unchanged. This state is not the fixture's, hence the destroy call at the end.
    DngCameraProfile::createApplyState(fresh);
    Tile tile(9, 5);
    const Tile before = tile;
    tile.apply(*curve, fresh);
    EXPECT_EQ(tile.r, before.r);
    DngCameraProfile::destroyApplyState(fresh);
}

// The offset counts in stops, so the factor is 2 to its power: 1 gives 2, -1 gives 0.5 and 3 gives
// 8. Powers of two change only a float's exponent, which is why the products can be compared
// exactly. With factor 8 a green of 56800 becomes 454400, so the test also fails if the step clips
// at 65535.
TEST_F(DngProfileRows, BaselineExposureScalesEverySample)
{
    for (const auto& [numerator, factor] : {std::pair<int, float>{1, 2.f}, {-1, 0.5f}, {3, 8.f}}) {
        const auto profile = profileWith(
            [n = numerator](DcpBuilder& b) { b.signedRational(BaselineExposureOffset, n, 1); }, "rows-offset");
        profile->prepareApplyState("sRGB", false, false, true, state);
        EXPECT_EQ(state.record->exposureScale, factor);
        Tile tile(7, 4);
        const Tile before = tile;
        tile.apply(*profile, state);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 7; ++x) {
                const int i = y * tile.stride + x;
                ASSERT_EQ(tile.r[i], before.r[i] * factor);
                ASSERT_EQ(tile.g[i], before.g[i] * factor);
                ASSERT_EQ(tile.b[i], before.b[i] * factor);
            }
        }
        EXPECT_TRUE(tile.markersKept());
    }
}

TEST_F(DngProfileRows, ToneCurveMatchesTheReferenceInEveryWorkingSpace)
{
    const auto profile = profileWith(
        [](DcpBuilder& b) {
            // An offset of 1/2 stop makes the scale the square root of 2, the factor the expected
            // values use below.
            b.floats(ProfileToneCurve, {0, 0, 0.25f, 0.4f, 1, 1}).signedRational(BaselineExposureOffset, 1, 2);
        },
        "rows-curve");
    // Uses the profile's own curve, so this test checks the scale, the clamp, the matrices and
    // their order around the curve, not the curve's values.
    auto curve = [&profile](float& r, float& g, float& b) { profile->toneCurve.applyKeepingHue(r, g, b); };
    for (const char* space : {"sRGB", "Rec2020", "ProPhoto"}) {
        profile->prepareApplyState(space, true, false, true, state);
        EXPECT_EQ(state.record->isProPhoto, std::string(space) == "ProPhoto");
        Tile tile(11, 3);
        // Two samples outside the usual range. In ProPhoto the red of -3000 has to become 0 before
        // the curve; the other sample is scaled to about 98995, 113137 and 127279, well past
        // 65535.
        tile.set(2, 1, -3000.f, 20000.f, 50000.f);
        tile.set(3, 1, 70000.f, 80000.f, 90000.f);
        const Tile before = tile;
        tile.apply(*profile, state);
        const ProPhotoRoundTrip trip(space);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 11; ++x) {
                const int i = y * tile.stride + x;
                std::array<double, 3> expected;
                if (state.record->isProPhoto) {
                    // Written back directly, without a matrix.
                    float R = std::max(before.r[i] * std::sqrt(2.f), 0.f);
                    float G = std::max(before.g[i] * std::sqrt(2.f), 0.f);
                    float B = std::max(before.b[i] * std::sqrt(2.f), 0.f);
                    curve(R, G, B);
                    expected = {R, G, B};
                } else {
                    expected = reference(trip, std::sqrt(2.f), before.r[i], before.g[i], before.b[i], curve);
                }
                // The relative part grows with the sum of the channels because the matrix mixes
                // them, so rounding in a large channel reaches a small one. A sum of 100000 allows
                // 2.02.
                const double tolerance = 0.02 + 2e-5 * std::fabs(expected[0] + expected[1] + expected[2]);
                EXPECT_NEAR(tile.r[i], expected[0], tolerance) << space << " at " << x << ", " << y;
                EXPECT_NEAR(tile.g[i], expected[1], tolerance) << space << " at " << x << ", " << y;
                EXPECT_NEAR(tile.b[i], expected[2], tolerance) << space << " at " << x << ", " << y;
            }
        }
        EXPECT_TRUE(tile.markersKept());
    }
}

TEST_F(DngProfileRows, LookTableTurnsRedToGreenInProPhoto)
{
    std::vector<float> turn;
    // Twelve entries for 6 hues × 2 saturations × 1 value, each a hue shift of 120 degrees with
    // saturation and value factors of 1. Pure red at hue 0 therefore lands on hue 120, pure green,
    // with its 60000 kept.
    for (int i = 0; i < 12; ++i) {
        turn.insert(turn.end(), {120.f, 1.f, 1.f});
    }
    const auto profile = profileWith(
        [&turn](DcpBuilder& b) { b.table(LookTableDims, LookTableData, 6, 2, 1, turn); }, "rows-turn");
    profile->prepareApplyState("ProPhoto", false, true, true, state);
    Tile tile(1, 1);
    tile.set(0, 0, 60000.f, 0.f, 0.f);
    tile.apply(*profile, state);
    EXPECT_NEAR(tile.r[0], 0.f, 0.01f);
    EXPECT_NEAR(tile.g[0], 60000.f, 0.01f);
    EXPECT_NEAR(tile.b[0], 0.f, 0.01f);
}

TEST_F(DngProfileRows, IdentityLookTablesKeepColoursAndRaiseNegatives)
{
    // Covers one value division against several, each with and without the encoding tag, since the
    // lookup may take another path for each.
    const struct {
        const char* name;
        int hue, sat, val;
        bool encoded;
    } shapes[] = {{"2.5-D", 6, 3, 1, false},
                  {"2.5-D encoded", 6, 3, 1, true},
                  {"3-D", 4, 3, 5, false},
                  {"3-D encoded", 4, 3, 5, true}};
    for (const auto& shape : shapes) {
        // The table needs one entry per grid point: 6 × 3 × 1 is 18 and 4 × 3 × 5 is 60.
        const int count = shape.hue * shape.sat * shape.val;
        const auto profile = profileWith(
            [&](DcpBuilder& b) {
                b.table(LookTableDims, LookTableData, shape.hue, shape.sat, shape.val, identityEntries(count));
                if (shape.encoded) {
                    b.longs(LookTableEncoding, {1});
                }
            },
            "rows-identity");
        profile->prepareApplyState("sRGB", false, true, false, state);
        Tile tile(8, 3);
        tile.set(1, 1, -20000.f, 1000.f, 1000.f);
        const Tile before = tile;
        tile.apply(*profile, state);
        const ProPhotoRoundTrip trip("sRGB");
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int i = y * tile.stride + x;
                // In-gamut colours come back; the negative red leaves ProPhoto
                // with a negative component, which is raised to 0.
                const std::array<double, 3> expected =
                    reference(trip, 1.f, before.r[i], before.g[i], before.b[i], [](float&, float&, float&) {});
                EXPECT_NEAR(tile.r[i], expected[0], 1.0) << shape.name << " at " << x << ", " << y;
                EXPECT_NEAR(tile.g[i], expected[1], 1.0) << shape.name << " at " << x << ", " << y;
                EXPECT_NEAR(tile.b[i], expected[2], 1.0) << shape.name << " at " << x << ", " << y;
                // Compares with the input itself, so an error shared by the step and the reference
                // matrices can't hide. The negative sample is left out because the clamp changes
                // it.
                if (!(x == 1 && y == 1)) {
                    EXPECT_NEAR(tile.r[i], before.r[i], 1.0) << shape.name;
                }
            }
        }
        // Makes sure the clamp really acted: without it the identity table would hand the sample
        // back almost unchanged.
        EXPECT_GT(std::fabs(tile.r[1 * tile.stride + 1] - before.r[1 * tile.stride + 1]), 100.f) << shape.name;
    }
}

TEST_F(DngProfileRows, NothingComesOutInfiniteOrNotANumber)
{
    const auto huge = profileWith(
        [](DcpBuilder& b) {
            // Two to the power 200 is about 1.6e60 while a float ends near 3.4e38, so using this
            // scale directly would overflow.
            b.signedRational(BaselineExposureOffset, 200, 1)
                .floats(ProfileToneCurve, {0, 0, 0.25f, 0.4f, 1, 1})
                .table(LookTableDims, LookTableData, 6, 2, 1, identityEntries(12));
        },
        "rows-huge");
    // The first pass asks for the exposure alone, the second adds the tone curve and the look
    // table.
    for (bool full : {false, true}) {
        for (const char* space : {"sRGB", "ProPhoto"}) {
            huge->prepareApplyState(space, full, full, true, state);
            Tile tile(6, 2);
            tile.set(0, 0, NAN, 100.f, 100.f);
            // Infinities of opposite sign in one sample turn into NaN as soon as a matrix row adds
            // them; the 3e38 sample below is finite on input but overflows under nearly any
            // scaling up.
            tile.set(1, 0, INFINITY, -INFINITY, 0.f);
            tile.set(2, 1, 3e38f, 3e38f, -3e38f);
            tile.apply(*huge, state);
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 6; ++x) {
                    const int i = y * tile.stride + x;
                    EXPECT_TRUE(std::isfinite(tile.r[i]) && std::isfinite(tile.g[i]) && std::isfinite(tile.b[i]))
                        << space << (full ? " full" : " scale only") << " at " << x << ", " << y;
                }
            }
            EXPECT_TRUE(tile.markersKept());
        }
    }
    // Not-a-number samples in an ordinary profile stay out too.
    const auto curve = profileWith([](DcpBuilder& b) { b.floats(ProfileToneCurve, {0, 0, 0.25f, 0.4f, 1, 1}); },
                                   "rows-nan");
    curve->prepareApplyState("sRGB", true, false, true, state);
    Tile tile(3, 1);
    tile.set(1, 0, NAN, NAN, NAN);
    tile.apply(*curve, state);
    // Requires exactly 0, not merely a finite value, for a sample whose three components are all
    // NaN.
    EXPECT_EQ(tile.r[1], 0.f);
    EXPECT_EQ(tile.g[1], 0.f);
    EXPECT_EQ(tile.b[1], 0.f);
}

} // namespace
