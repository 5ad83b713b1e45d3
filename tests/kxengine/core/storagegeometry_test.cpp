// Quarter turns, half turns and mirrors of every pixel storage, checked
// against hand-made expectations, a slow reference and their identities.
#include "storagetestimages.h"

#include <gtest/gtest.h>

using namespace kxengine;
using storagetest::Access;
using storagetest::BlockLimit;
using storagetest::Picture;
using storagetest::load;
using storagetest::patternPicture;
using storagetest::store;

namespace {

// Slow reference: clockwise turn by the definition, new (y, x) = old (H − 1 − x, y).
Picture turnedClockwise(const Picture& p)
{
    // Width and height trade places, so the loops below run over the new shape and look up the old
    // one.
    Picture out(p.height, p.width, p.channels);
    for (int c = 0; c < p.channels; ++c)
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                out.at(c, y, x) = p.at(c, p.height - 1 - x, y);
    return out;
}

Picture mirrored(const Picture& p)
{
    // The copy only provides the size; samples are read from p, so none is overwritten before it
    // is used.
    Picture out = p;
    for (int c = 0; c < p.channels; ++c)
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                out.at(c, y, x) = p.at(c, y, p.width - 1 - x);
    return out;
}

Picture flipped(const Picture& p)
{
    Picture out = p;
    for (int c = 0; c < p.channels; ++c)
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                out.at(c, y, x) = p.at(c, p.height - 1 - y, x);
    return out;
}

// Rows of one channel given as text-like lists.
Picture fromRows(const std::vector<std::vector<double>>& rows, int channels)
{
    // The first row sets the width, so there must be at least one row and all rows must be equally
    // long.
    Picture p(int(rows[0].size()), int(rows.size()), channels);
    // Each channel is shifted by 20: a 1 becomes 1, 21, 41 and so on. The lists used here stay at
    // 12 or below, so no two channels share a value and mixed-up planes are noticed.
    for (int c = 0; c < channels; ++c)
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.at(c, y, x) = rows[y][x] + 20 * c;
    return p;
}

} // namespace

template <typename S>
class StorageGeometryTest : public ::testing::Test {
protected:
    // Taken from the storage type, so one test body builds pictures with the right number of
    // channels. The tests reach it through this-> because the base class depends on the template
    // parameter.
    static constexpr int channels = Access<S>::channels;
};

using StorageTypes = ::testing::Types<PlanarRGBData<float>, PlanarRGBData<unsigned short>,
                                      ChunkyRGBData<unsigned char>, PlanarWhateverData<float>>;
TYPED_TEST_SUITE(StorageGeometryTest, StorageTypes);

TYPED_TEST(StorageGeometryTest, QuarterTurnOfThreeByTwo)
{
    // a b c / d e f
    const Picture source = fromRows({{1, 2, 3}, {4, 5, 6}}, this->channels);
    TypeParam s;
    store(s, source);
    s.rotate(90);
    ASSERT_EQ(s.width, 2);
    ASSERT_EQ(s.height, 3);
    // The new top row is the old left column read upwards.
    EXPECT_EQ(load(s), fromRows({{4, 1}, {5, 2}, {6, 3}}, this->channels));

    // Counter-clockwise the new top row is the old right column read downwards: 3, 6.
    TypeParam t;
    store(t, source);
    t.rotate(270);
    EXPECT_EQ(load(t), fromRows({{3, 6}, {2, 5}, {1, 4}}, this->channels));
}

// With three rows, the outer two trade places but the middle one has no partner and must be
// reversed within itself: 5 6 7 8 becomes 8 7 6 5.
TYPED_TEST(StorageGeometryTest, HalfTurnOfOddHeightReversesMiddleRow)
{
    TypeParam s;
    store(s, fromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, this->channels));
    s.rotate(180);
    EXPECT_EQ(load(s), fromRows({{12, 11, 10, 9}, {8, 7, 6, 5}, {4, 3, 2, 1}}, this->channels));
}

TYPED_TEST(StorageGeometryTest, QuarterTurnMatchesReferenceAcrossTiles)
{
    // Larger than one tile in both directions, with ragged edges.
    const Picture source = patternPicture(131, 67, this->channels);
    TypeParam s;
    store(s, source);
    s.rotate(90);
    // Every sample is compared with the slow definition, so an error at a tile border or in the
    // partial tiles at the edges shows up.
    EXPECT_EQ(load(s), turnedClockwise(source));
}

TYPED_TEST(StorageGeometryTest, TurnIdentities)
{
    const Picture source = patternPicture(97, 70, this->channels);
    // The turns run first, in order, then the mirrors. This lets the case of two quarter turns
    // undo them with both mirrors and expect the source again.
    struct Case {
        const char* name;
        std::vector<int> turns;
        bool hflip, vflip;
        Picture expected;
    };
    // Going round in a circle would also pass if each turn did nothing, so 270 and 180 degrees are
    // also compared with pictures built by the reference functions.
    const std::vector<Case> cases = {
        {"four quarter turns", {90, 90, 90, 90}, false, false, source},
        {"quarter and back", {90, 270}, false, false, source},
        {"two half turns", {180, 180}, false, false, source},
        {"two quarters are a half", {90, 90}, true, true, source},
        {"four counter-clockwise turns", {270, 270, 270, 270}, false, false, source},
        {"270 is three quarters", {270}, false, false,
         turnedClockwise(turnedClockwise(turnedClockwise(source)))},
        {"half turn is both mirrors", {180}, false, false, mirrored(flipped(source))},
    };
    for (const Case& c : cases) {
        TypeParam s;
        store(s, source);
        for (int t : c.turns) {
            s.rotate(t);
        }
        if (c.hflip) {
            s.hflip();
        }
        if (c.vflip) {
            s.vflip();
        }
        EXPECT_EQ(load(s), c.expected) << c.name;
    }
}

TYPED_TEST(StorageGeometryTest, MirrorsMatchReferenceAndUndoThemselves)
{
    // Covers a single column, a single row, an even width and an odd one, where the middle column
    // must stay in place.
    for (const auto& size : std::vector<std::pair<int, int>>{{1, 5}, {5, 1}, {6, 4}, {7, 3}}) {
        const Picture source = patternPicture(size.first, size.second, this->channels);
        TypeParam s;
        store(s, source);
        s.hflip();
        EXPECT_EQ(load(s), mirrored(source)) << size.first << "x" << size.second;
        // The second mirror starts from the result of the first and must restore the source before
        // the vertical flip is tried.
        s.hflip();
        EXPECT_EQ(load(s), source);
        s.vflip();
        EXPECT_EQ(load(s), flipped(source)) << size.first << "x" << size.second;
        s.vflip();
        EXPECT_EQ(load(s), source);
    }
}

TYPED_TEST(StorageGeometryTest, OtherAnglesChangeNothing)
{
    const Picture source = patternPicture(5, 3, this->channels);
    // Angles are not reduced to a full circle: 450 is not taken as 90, nor -90 as 270. This
    // differs from rotateRgb8, where 45 gives a half turn.
    for (int degrees : {0, 45, -90, 360, 450}) {
        TypeParam s;
        store(s, source);
        s.rotate(degrees);
        EXPECT_EQ(load(s), source) << degrees;
    }
}

// The size of -1 must be recognised as empty by every operation, with no samples touched and no
// change of size.
TYPED_TEST(StorageGeometryTest, EmptyStorageStaysEmpty)
{
    TypeParam s;
    s.rotate(90);
    s.rotate(180);
    s.hflip();
    s.vflip();
    EXPECT_EQ(s.width, -1);
    EXPECT_EQ(s.height, -1);
}

TYPED_TEST(StorageGeometryTest, FailedQuarterTurnKeepsThePicture)
{
    TypeParam s;
    const auto picture = patternPicture(40, 30, this->channels);
    store(s, picture);
    {
        // Far less than a 30x40 copy of the picture needs, so the quarter turn cannot get its
        // memory. Unlike a failed allocate, which empties the storage, it must leave the picture
        // alone.
        BlockLimit limit(64);
        s.rotate(180);  // in place: needs no memory
        EXPECT_EQ(s.width, 40);
        s.rotate(90);
    }
    // The turn could not happen; the half-turned picture is still there, intact.
    EXPECT_EQ(s.width, 40);
    EXPECT_EQ(s.height, 30);
    // A second half turn undoes the one made under the limit, so the result can be compared with
    // the original picture.
    s.rotate(180);
    EXPECT_EQ(load(s), picture);
}
