// The six public medians: one instantiation each of the comparator networks.
#include "kxengine/filters/mediannetworks.h"

namespace kxengine {

namespace {

using mediannet::kMedian13;
using mediannet::kMedian25;
using mediannet::kPrunedMergeExchange;
using mediannet::runNetwork;
using mediannet::shapeOf;

// Compares a network's counts at compile time and also demands that no wire is used twice within a
// layer, so an altered table entry that changes either stops the build.
constexpr bool hasShape(const mediannet::NetworkShape& s, std::size_t both, std::size_t lowerOnly,
                        std::size_t upperOnly, std::size_t layers)
{
    return s.both == both && s.lowerOnly == lowerOnly && s.upperOnly == upperOnly && s.layers == layers &&
           s.layersDisjoint;
}

// The evaluated networks must keep exactly these comparator counts.
static_assert(hasShape(shapeOf(kMedian13), 27, 6, 6, 10));
static_assert(hasShape(shapeOf(kMedian25), 75, 12, 12, 24));
static_assert(hasShape(shapeOf(kPrunedMergeExchange<49>), 265, 24, 24, 21));
// Of the 804 comparators for 81 wires, 581 + 40 + 40 = 661 remain after pruning to the middle
// wire, 40.
static_assert(hasShape(shapeOf(kPrunedMergeExchange<81>), 581, 40, 40, 28));

} // namespace

float median13(std::array<float, 13> values) { return runNetwork<kMedian13>(values); }

float median25(std::array<float, 25> values) { return runNetwork<kMedian25>(values); }

float median49(std::array<float, 49> values) { return runNetwork<kPrunedMergeExchange<49>>(values); }

float median81(std::array<float, 81> values) { return runNetwork<kPrunedMergeExchange<81>>(values); }

// One run serves four windows, since each comparator works lane by lane and never mixes lanes.
vfloat median49Vec(MedianWindow49Vec values) { return runNetwork<kPrunedMergeExchange<49>>(values); }

vfloat median81Vec(MedianWindow81Vec values) { return runNetwork<kPrunedMergeExchange<81>>(values); }

} // namespace kxengine
