// Lookup curves: a curve sampled once into a float table that the tools read
// per pixel. Unit tables hold 501 entries, entry i the curve at x = i / 500
// (read at x * 500); engine tables hold 65536 entries, entry i 65535 times the
// curve at i / 65535. Both clip at the ends. An empty table means no curve.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "kxengine/LUT.h"

namespace kxengine {

class Curve;

enum class LookupTable {
    Unit,   // 501 entries over 0..1
    Engine, // 65536 entries, engine values in and out
};

// Lowest value a unit table stores; a sampled value below it is raised to it.
enum class LookupFloor {
    None,
    Hundredth, // 0.01
    Fiftieth,  // 0.02
};

// How buildFromControlPoints reports.
enum class LookupBuild {
    None,   // no builder
    Plain,  // no report
    Flag,   // sets a bool argument to true when it built a curve
    Result, // returns whether it built a curve
    // Flag, but a refused list leaves table and flag as they were.
    FlagKeepOnRefusal,
};

namespace lookupcurve {

constexpr int kUnitEntries = 501;
constexpr int kEngineEntries = 65536;
// The flat curves of the builders: not periodic, this many polyline points.
constexpr int kPolylineSize = 500;

constexpr float floorValue(LookupFloor floor)
{
    // -inf never wins the floor test, and a NaN still fails it, so one test
    // serves every class.
    return floor == LookupFloor::Hundredth  ? 0.01f
           : floor == LookupFloor::Fiftieth ? 0.02f
                                            : -std::numeric_limits<float>::infinity();
}

// A list the builders take: non-empty, first element strictly in (0, 2).
bool acceptsList(const std::vector<double>& points);

// Empties table, then fills it with 501 samples of curve, each raised to
// floor; *sum (when given) gets their single-precision sum in index order.
// Leaves table empty and *sum 0 for a pass-through curve, or when sampling
// throws.
void sampleUnit(const Curve& curve, LUTf& table, float floor, float* sum);

// Fills table with 65536 entries of 65535 * curve(i / 65535), unclamped.
// No pass-through test. Leaves table empty when sampling throws.
void sampleEngine(const Curve& curve, LUTf& table);

// Builds the flat curve of an accepted list, with neutral level 0, and
// samples it as sampleUnit does. True when the table ends in use.
bool sampleList(const std::vector<double>& points, LUTf& table, float floor, float* sum);

struct SumHolder {
    float sum = 0.f;
};
struct NoSum {};

} // namespace lookupcurve

// The shared body of the lookup-curve classes; each class of the family
// (lookupcurves.h) is this template with its table, floor, sum and builder.
template <LookupTable Table, LookupFloor Floor, bool KeepsSum, LookupBuild Build>
class LookupCurve : public std::conditional_t<KeepsSum, lookupcurve::SumHolder, lookupcurve::NoSum> {
    static_assert(Table == LookupTable::Unit || (Floor == LookupFloor::None && !KeepsSum && Build == LookupBuild::None),
                  "engine tables have no floor, no sum and no builder");

public:
    static constexpr int kEntries = Table == LookupTable::Unit ? lookupcurve::kUnitEntries
                                                               : lookupcurve::kEngineEntries;
    static constexpr float kFloor = lookupcurve::floorValue(Floor);

    LookupCurve() = default;
    LookupCurve(const LookupCurve&) = default;
    LookupCurve(LookupCurve&&) noexcept = default;
    LookupCurve& operator=(const LookupCurve&) = default;
    LookupCurve& operator=(LookupCurve&&) noexcept = default;
    virtual ~LookupCurve() = default;

    // Frees the table; the object is empty again.
    void clear()
    {
        lutCurve.reset();
        if constexpr (KeepsSum) {
            this->sum = 0.f;
        }
    }

    // Replaces the table by samples of curve (any Curve; one virtual
    // evaluation per entry). A pass-through curve empties a unit table; an
    // engine table is sampled whatever the curve.
    void sampleCurve(const Curve& curve)
    {
        if constexpr (Table == LookupTable::Unit) {
            lookupcurve::sampleUnit(curve, lutCurve, kFloor, sumTarget());
        } else {
            lookupcurve::sampleEngine(curve, lutCurve);
        }
    }

    // Builders: a list is taken when non-empty with its first element
    // strictly between 0 and 2; it becomes a flat curve with neutral level 0,
    // so a list lying at 0 everywhere is no curve. A built curve is reported
    // only when the table ends in use: kinds the flat curve does not draw
    // (0.5 reads as 0) and short lists leave it empty and are not reported.
    // A refused list empties the table.
    template <LookupBuild B = Build, std::enable_if_t<B == LookupBuild::Plain, int> = 0>
    void buildFromControlPoints(const std::vector<double>& points)
    {
        build(points);
    }

    // Returns whether a curve was built.
    template <LookupBuild B = Build, std::enable_if_t<B == LookupBuild::Result, int> = 0>
    bool buildFromControlPoints(const std::vector<double>& points)
    {
        return build(points);
    }

    // Sets built to true when a curve was built; otherwise leaves it as it
    // was. For FlagKeepOnRefusal a refused list changes nothing at all.
    template <LookupBuild B = Build,
              std::enable_if_t<B == LookupBuild::Flag || B == LookupBuild::FlagKeepOnRefusal, int> = 0>
    void buildFromControlPoints(const std::vector<double>& points, bool& built)
    {
        if constexpr (B == LookupBuild::FlagKeepOnRefusal) {
            if (!lookupcurve::acceptsList(points)) {
                return;
            }
        }
        if (build(points)) {
            built = true;
        }
    }

    bool isInUse() const { return lutCurve.getSize() != 0; }
    explicit operator bool() const { return isInUse(); }
    std::uint32_t getSize() const { return lutCurve.getSize(); }

    // Interpolated lookup: x * 500 for a unit table, an engine value for an
    // engine table. Only for a table in use.
    float operator[](float index) const { return lutCurve[index]; }

    LUTf lutCurve;

private:
    float* sumTarget()
    {
        if constexpr (KeepsSum) {
            return &this->sum;
        } else {
            return nullptr;
        }
    }

    bool build(const std::vector<double>& points)
    {
        if (!lookupcurve::acceptsList(points)) {
            clear();
            return false;
        }
        return lookupcurve::sampleList(points, lutCurve, kFloor, sumTarget());
    }
};

} // namespace kxengine
