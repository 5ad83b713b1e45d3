// Lookup curves: sampling, floors, sums, the three builder reports and the
// empty state, for every class of the family.
#include "kxengine/curves/lookupcurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "kxengine/curves/flatcurve.h"
#include "tests/kxengine/curves/curvetesting.h"

using namespace kxengine;

namespace {

// NaN compares unequal to itself, so results holding it are tested with std::isnan and not with
// EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A curve given by a function, so expected tables come from the function and
// not from another curve implementation.
class FunctionCurve : public Curve {
public:
    // passThrough is given apart from the function, because no check of the function itself takes
    // place here: a test that passes x -> x without true gets a curve that claims to change
    // values.
    explicit FunctionCurve(std::function<double(double)> f, bool passThrough = false)
        : function(std::move(f)), passThrough(passThrough)
    {
    }
    double valueAt(double x) const override { return function(x); }
    void valuesAt(const std::vector<double>& xs, std::vector<double>& ys) const override
    {
        // Sizing the output here lets the caller hand in a vector of any length. Both evaluation
        // calls go through the same function, so a sampler gets equal values whichever of them it
        // uses.
        ys.resize(xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            ys[i] = function(xs[i]);
        }
    }
    bool isPassThrough() const override { return passThrough; }

private:
    std::function<double(double)> function;
    bool passThrough;
};

// How a builder tells its outcome. Plain returns nothing and the table's state is read instead,
// Flag raises a bool passed by the caller, Result returns a bool. FlagKeepOnRefusal is called like
// Flag, but a refused list leaves the previous table standing.
enum class Report { Plain, Flag, Result, FlagKeepOnRefusal };

// One class of the family with what its table row promises.
template <class C, int FloorHundredths, bool Summed, Report R>
struct Row {
    using Curve = C;
    static constexpr bool summed = Summed;
    static constexpr Report report = R;
    // The floor travels as an integer because float template arguments are not allowed before
    // C++20. 0 means no floor, 1 gives 0.01 and any other number gives 0.02, so a class with a
    // further floor needs a new branch here as well as a new row.
    static float floor() { return FloorHundredths == 0 ? -std::numeric_limits<float>::infinity() : FloorHundredths == 1 ? 0.01f : 0.02f; }
    static bool floored() { return FloorHundredths != 0; }
};

using UnitRows = ::testing::Types<
    Row<LocLHCurve, 2, true, Report::Result>, Row<LocHHCurve, 2, true, Report::Result>,
    Row<LocCHCurve, 2, true, Report::Result>, Row<LocHHmaskCurve, 2, true, Report::Result>,
    Row<LocCCmaskCurve, 2, true, Report::Result>, Row<LocLLmaskCurve, 2, true, Report::Result>,
    Row<LocwavCurve, 2, true, Report::Result>, Row<LocretitransCurve, 2, true, Report::Plain>,
    Row<LocretigainCurve, 2, true, Report::Plain>, Row<LocretigainCurverab, 2, true, Report::Plain>,
    Row<LocHHmaskblCurve, 2, true, Report::Flag>, Row<LocLLmaskblCurve, 2, true, Report::Flag>,
    Row<LocCCmaskblCurve, 2, true, Report::Flag>, Row<LocHHmasktmCurve, 2, true, Report::Flag>,
    Row<LocLLmasktmCurve, 2, true, Report::Flag>, Row<LocCCmasktmCurve, 2, true, Report::Flag>,
    Row<LocHHmaskretiCurve, 2, true, Report::Flag>, Row<LocLLmaskretiCurve, 2, true, Report::Flag>,
    Row<LocCCmaskretiCurve, 2, true, Report::Flag>, Row<LocHHmaskcbCurve, 2, true, Report::Flag>,
    Row<LocLLmaskcbCurve, 2, true, Report::Flag>, Row<LocCCmaskcbCurve, 2, true, Report::Flag>,
    Row<LocHHmaskSHCurve, 2, true, Report::Flag>, Row<LocLLmaskSHCurve, 2, true, Report::Flag>,
    Row<LocCCmaskSHCurve, 2, true, Report::Flag>, Row<LocHHmaskexpCurve, 2, true, Report::Flag>,
    Row<LocLLmaskexpCurve, 2, true, Report::Flag>, Row<LocCCmaskexpCurve, 2, true, Report::Flag>,
    Row<WavCurve, 2, true, Report::Plain>, Row<NoiseCurve, 1, true, Report::Plain>,
    Row<Wavblcurve, 0, false, Report::Plain>, Row<WavOpacityCurveRG, 0, false, Report::Plain>,
    Row<WavOpacityCurveSH, 0, false, Report::Plain>, Row<WavOpacityCurveBY, 0, false, Report::Plain>,
    Row<WavOpacityCurveW, 0, false, Report::Plain>, Row<WavOpacityCurveWL, 0, false, Report::Plain>,
    Row<RetinextransmissionCurve, 0, false, Report::Plain>,
    Row<RetinexgaintransmissionCurve, 0, false, Report::Plain>, Row<OpacityCurve, 0, false, Report::FlagKeepOnRefusal>>;

template <class R>
float sumOf(const typename R::Curve& curve)
{
    // The test must be if constexpr: in the branch not taken, curve.sum is never instantiated, so
    // a class without that member still compiles. The 0 returned for such classes lets the shared
    // checks compare sums without a case of their own.
    if constexpr (R::summed) {
        return curve.sum;
    } else {
        return 0.f;
    }
}

// Runs the class's builder; returns what it reported (for the plain builder,
// which reports nothing, whether the table is in use). flag is the flag
// argument of the flag builders, in and out.
template <class R>
bool build(typename R::Curve& curve, const std::vector<double>& points, bool& flag)
{
    // The builders differ in signature and return type, so the choice is made at compile time and
    // just the matching call has to compile. The Result and Plain branches leave flag as it came
    // in.
    if constexpr (R::report == Report::Result) {
        return curve.buildFromControlPoints(points);
    } else if constexpr (R::report == Report::Plain) {
        curve.buildFromControlPoints(points);
        return curve.isInUse();
    } else {
        curve.buildFromControlPoints(points, flag);
        return flag;
    }
}

template <class R>
void expectEmpty(const typename R::Curve& curve)
{
    EXPECT_FALSE(curve.isInUse());
    EXPECT_EQ(curve.lutCurve.getSize(), 0u);
    EXPECT_EQ(curve.lutCurve.data, nullptr);
    // Sampling sets both clip flags and, in the summed classes, a sum. Checking them next to size
    // and pointer catches a reset that frees the table but leaves old state behind.
    EXPECT_EQ(curve.lutCurve.getClip(), 0u);
    EXPECT_EQ(sumOf<R>(curve), 0.f);
}

// Below 0 after x = 0.3, 0 on [0.5, 1]: meets the floors on both kinds of
// stretch.
double dipping(double x)
{
    // On the 501-entry grid, entry 140 (x = 0.28) is 0.02, entry 200 (x = 0.4) is -0.1, and entry
    // 250 jumps back up to 0. A floor of 0.02 therefore takes over just after entry 140 and holds
    // to the end.
    return x < 0.5 ? 0.3 - x : 0.0;
}

// Four flat-curve points (x, y, left and right tangent).
const std::vector<double> kFlatPoints = {1, 0, 0.2, 0.35, 0.35, 0.4, 0.9, 0.35, 0.35, 0.7, 0.01, 0.35, 0.35, 1, 0.3, 0.35, 0.35};

template <class R>
class UnitLookupCurveTest : public ::testing::Test {};
// Instantiates each TYPED_TEST of this suite once per row, with TypeParam being the Row and
// TypeParam::Curve the class under test. A new class of the family is covered by adding its row to
// UnitRows.
TYPED_TEST_SUITE(UnitLookupCurveTest, UnitRows);

TYPED_TEST(UnitLookupCurveTest, StartsEmpty)
{
    const typename TypeParam::Curve curve;
    expectEmpty<TypeParam>(curve);
}

TYPED_TEST(UnitLookupCurveTest, SamplesAtFiveHundredthsWithFloorAndSum)
{
    typename TypeParam::Curve curve;
    curve.sampleCurve(FunctionCurve(dipping));

    ASSERT_EQ(curve.lutCurve.getSize(), 501u);
    EXPECT_TRUE(curve.isInUse());
    EXPECT_EQ(curve.lutCurve.getClip(), LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    // Added in index order in single precision.
    float expectedSum = 0.f;
    for (int i = 0; i <= 500; ++i) {
        // The comparison below is exact, so the order of steps matters: evaluate in double at i /
        // 500.0, narrow to float, then apply the floor in float.
        const float raw = static_cast<float>(dipping(i / 500.0));
        const float expected = TypeParam::floored() ? std::max(raw, TypeParam::floor()) : raw;
        ASSERT_EQ(curve.lutCurve.data[i], expected) << "entry " << i;
        expectedSum += expected;
    }
    if (TypeParam::floored()) {
        // 0 on [0.5, 1]: entries 250 .. 500 hold the floor.
        for (int i = 250; i <= 500; ++i) {
            ASSERT_EQ(curve.lutCurve.data[i], TypeParam::floor()) << "entry " << i;
        }
    } else {
        // Entry 200 is x = 0.4, where the function gives -0.1: without a floor, negative values
        // must reach the table.
        EXPECT_LT(curve.lutCurve.data[200], 0.f);
    }
    if (TypeParam::summed) {
        EXPECT_EQ(sumOf<TypeParam>(curve), expectedSum);
    }

    // Readers index with x * 500; the clip flags hold the ends.
    EXPECT_FLOAT_EQ(curve[50.5f], 0.5f * (curve.lutCurve.data[50] + curve.lutCurve.data[51]));
    // Indices outside 0 .. 500 read the nearest end entry and are not extrapolated.
    EXPECT_EQ(curve[-7.f], curve.lutCurve.data[0]);
    EXPECT_EQ(curve[900.f], curve.lutCurve.data[500]);
}

TYPED_TEST(UnitLookupCurveTest, NotANumberIsStoredUnchanged)
{
    typename TypeParam::Curve curve;
    // The exact comparison with 0.2 works because 100 / 500.0 rounds to the same double as the
    // literal. A sampler that built x by adding up steps of 0.002 could miss it. Entry 99 then
    // shows that the neighbour is untouched.
    curve.sampleCurve(FunctionCurve([](double x) { return x == 0.2 ? kNaN : 0.5; }));
    ASSERT_TRUE(curve.isInUse());
    EXPECT_TRUE(std::isnan(curve.lutCurve.data[100]));
    EXPECT_EQ(curve.lutCurve.data[99], 0.5f);
}

TYPED_TEST(UnitLookupCurveTest, PassThroughCurveEmptiesTheTable)
{
    typename TypeParam::Curve curve;
    // The table is filled first, so that the pass-through call has something to empty; on a fresh
    // object the final check would hold even if the call did nothing.
    curve.sampleCurve(FunctionCurve(dipping));
    ASSERT_TRUE(curve.isInUse());
    curve.sampleCurve(FunctionCurve([](double x) { return x; }, true));
    expectEmpty<TypeParam>(curve);
}

TYPED_TEST(UnitLookupCurveTest, ResamplingReplacesTableAndSum)
{
    typename TypeParam::Curve curve;
    curve.sampleCurve(FunctionCurve(dipping));
    // 0.25 lies above both floors and is exact in binary, so one expected value fits all rows. The
    // sum is 501 * 0.25 = 125.25; anything left over from the first sampling would shift it.
    curve.sampleCurve(FunctionCurve([](double) { return 0.25; }));
    ASSERT_EQ(curve.lutCurve.getSize(), 501u);
    for (int i = 0; i <= 500; ++i) {
        ASSERT_EQ(curve.lutCurve.data[i], 0.25f);
    }
    if (TypeParam::summed) {
        EXPECT_FLOAT_EQ(sumOf<TypeParam>(curve), 501 * 0.25f);
    }
}

TYPED_TEST(UnitLookupCurveTest, ClearEmpties)
{
    typename TypeParam::Curve curve;
    curve.sampleCurve(FunctionCurve(dipping));
    curve.clear();
    expectEmpty<TypeParam>(curve);
    // Clearing an object that is already empty must be harmless.
    curve.clear();
    expectEmpty<TypeParam>(curve);
}

TYPED_TEST(UnitLookupCurveTest, AssignmentCopiesIntoOwnStorage)
{
    typename TypeParam::Curve source;
    source.sampleCurve(FunctionCurve(dipping));
    // The entries are saved before the assignment because source is cleared further down, after
    // which its data pointer is null and could not be compared against.
    const std::vector<float> sourceEntries(source.lutCurve.data, source.lutCurve.data + 501);
    typename TypeParam::Curve target;
    // The target holds a different table beforehand, so the assignment has to replace existing
    // storage and sum and not merely fill an empty object.
    target.sampleCurve(FunctionCurve([](double) { return 0.9; }));
    target = source;

    ASSERT_EQ(target.lutCurve.getSize(), 501u);
    EXPECT_NE(target.lutCurve.data, source.lutCurve.data);
    EXPECT_EQ(target.lutCurve.getClip(), source.lutCurve.getClip());
    EXPECT_EQ(sumOf<TypeParam>(target), sumOf<TypeParam>(source));
    source.clear();
    for (int i = 0; i <= 500; ++i) {
        ASSERT_EQ(target.lutCurve.data[i], sourceEntries[i]);
    }
}

TYPED_TEST(UnitLookupCurveTest, FailedSamplingLeavesItEmpty)
{
    typename TypeParam::Curve curve;
    curve.sampleCurve(FunctionCurve(dipping));
    // Sampling in ascending order succeeds up to entry 250 (x = 0.5) and throws at entry 251.
    // Neither the part already computed nor the earlier table may survive, and the exception must
    // reach the caller.
    const FunctionCurve throwing([](double x) -> double {
        if (x > 0.5) {
            throw std::runtime_error("evaluation failed");
        }
        return 0.5;
    });
    EXPECT_THROW(curve.sampleCurve(throwing), std::runtime_error);
    expectEmpty<TypeParam>(curve);
}

// Builder outcomes. Each case runs on an object that already holds a curve,
// with the flag starting false and then true.
enum class Outcome {
    Built,      // table in use, reported
    Refused,    // list refused: table emptied (OpacityCurve: kept), not reported
    NotDrawn,   // list taken but no curve: table emptied, not reported
};

// points[0] is the curve kind and the rest are control points in groups of four, as in
// kFlatPoints.
struct BuildCase {
    const char* name;
    std::vector<double> points;
    Outcome outcome;
};

std::vector<double> withKind(double kind)
{
    std::vector<double> points = kFlatPoints;
    points[0] = kind;
    return points;
}

const std::vector<BuildCase>& buildCases()
{
    // Refusal looks at the kind as given, drawing at its whole part: 0.5 is taken but draws as 0,
    // while 1.5 draws as 1. Level 0 everywhere counts as no curve because the neutral level is 0,
    // and so one half everywhere does count as one.
    static const std::vector<BuildCase> cases = {
        {"kind one", kFlatPoints, Outcome::Built},
        {"kind one and a half", withKind(1.5), Outcome::Built},
        {"level one half everywhere", {1, 0, 0.5, 0.35, 0.35, 1, 0.5, 0.35, 0.35}, Outcome::Built},
        {"empty list", {}, Outcome::Refused},
        {"kind zero", withKind(0), Outcome::Refused},
        {"kind two", withKind(2), Outcome::Refused},
        {"negative kind", withKind(-1), Outcome::Refused},
        {"kind not a number", withKind(kNaN), Outcome::Refused},
        {"kind one half reads as zero", withKind(0.5), Outcome::NotDrawn},
        {"fewer than five values", {1, 0, 0.3, 0.35}, Outcome::NotDrawn},
        {"level zero everywhere", {1, 0, 0, 0.35, 0.35, 0.5, 0, 0.35, 0.35, 1, 0, 0.35, 0.35}, Outcome::NotDrawn},
    };
    return cases;
}

TYPED_TEST(UnitLookupCurveTest, BuilderReportsOnlyCurvesItBuilt)
{
    using R = TypeParam;
    FlatCurve reference(kFlatPoints, false, 500);
    reference.setNeutralLevel(0.0);
    // Holds the table each object starts with, for the class that must keep it when a list is
    // refused.
    typename R::Curve expectedPrevious;
    expectedPrevious.sampleCurve(reference);

    for (const BuildCase& c : buildCases()) {
        for (const bool flagBefore : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (flagBefore ? ", flag set before" : ", flag clear before"));
            typename R::Curve curve;
            curve.sampleCurve(reference);
            bool flag = flagBefore;
            bool reported = false;
            curvetesting::printedBy([&] { reported = build<R>(curve, c.points, flag); });

            const bool built = c.outcome == Outcome::Built;
            if (R::report == Report::Result || R::report == Report::Plain) {
                EXPECT_EQ(reported, built);
            } else {
                // The flag is raised on success and never lowered: a true flag stays true even
                // when the list is refused, so a caller can pass one flag through several
                // builders.
                EXPECT_EQ(flag, flagBefore || built);
            }
            if (built) {
                EXPECT_TRUE(curve.isInUse());
            } else if (c.outcome == Outcome::Refused && R::report == Report::FlagKeepOnRefusal) {
                // A refused list is the one outcome where the previous entries must still be
                // there, value for value. A list that is taken but draws nothing empties this
                // class too.
                ASSERT_EQ(curve.lutCurve.getSize(), 501u);
                for (int i = 0; i <= 500; ++i) {
                    ASSERT_EQ(curve.lutCurve.data[i], expectedPrevious.lutCurve.data[i]);
                }
            } else {
                expectEmpty<R>(curve);
            }
        }
    }
}

TYPED_TEST(UnitLookupCurveTest, BuiltTableIsTheFlatCurveWithNeutralZero)
{
    using R = TypeParam;
    FlatCurve reference(kFlatPoints, false, 500);
    reference.setNeutralLevel(0.0);

    // Both kinds are compared with the same kind-one reference, so 1.5 has to give the very table
    // that 1 gives.
    for (const double kind : {1.0, 1.5}) {
        typename R::Curve curve;
        bool flag = false;
        build<R>(curve, withKind(kind), flag);
        ASSERT_EQ(curve.lutCurve.getSize(), 501u);
        // This sum runs in double while the class adds in single precision, hence the tolerance in
        // the check below.
        double expectedSum = 0.0;
        for (int i = 0; i <= 500; ++i) {
            const float raw = static_cast<float>(reference.valueAt(i / 500.0));
            const float expected = R::floored() ? std::max(raw, R::floor()) : raw;
            ASSERT_EQ(curve.lutCurve.data[i], expected) << "kind " << kind << ", entry " << i;
            expectedSum += expected;
        }
        if (R::summed) {
            EXPECT_NEAR(sumOf<R>(curve), expectedSum, 1e-3);
        }
    }
}

TEST(ColorAppearanceTest, MapsEngineValuesUnclamped)
{
    ColorAppearance curve;
    EXPECT_FALSE(curve.isInUse());
    // On the engine scale this line runs from -0.1 * 65535 = -6553.5 at entry 0 to 1.1 * 65535 =
    // 72088.5 at entry 65535, so a clamp at either end would show.
    auto overshooting = [](double x) { return 1.2 * x - 0.1; };
    curve.sampleCurve(FunctionCurve(overshooting));

    ASSERT_EQ(curve.lutCurve.getSize(), 65536u);
    EXPECT_EQ(curve.lutCurve.getClip(), LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(curve.lutCurve.data[i], static_cast<float>(overshooting(i / 65535.0) * 65535.0)) << i;
    }
    EXPECT_LT(curve.lutCurve.data[0], 0.f);
    EXPECT_GT(curve.lutCurve.data[65535], 65535.f);

    // The stage applies it over engine values, continued with slope 1.
    float v = 70000.f;
    // 70000 lies 4465 above the last index, so the result is the last entry plus 4465: 72088.5 +
    // 4465 = 76553.5. A plain lookup would stop at 72088.5.
    curve.lutCurve.applyExtended(v);
    EXPECT_FLOAT_EQ(v, curve.lutCurve.data[65535] + (70000.f - 65535.f));

    curve.clear();
    EXPECT_FALSE(curve.isInUse());
    EXPECT_EQ(curve.lutCurve.data, nullptr);
}

TEST(ColorAppearanceTest, SamplesEvenAPassThroughCurve)
{
    // Its caller skips pass-through curves; the class itself does not test.
    ColorAppearance curve;
    // In the classes above, the same curve leaves the table empty; here it must give a full table
    // whose entries equal their index.
    curve.sampleCurve(FunctionCurve([](double x) { return x; }, true));
    ASSERT_EQ(curve.lutCurve.getSize(), 65536u);
    EXPECT_FLOAT_EQ(curve[1234.f], 1234.f);
}

} // namespace
