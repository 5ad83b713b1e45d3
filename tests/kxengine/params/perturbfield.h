// Changes any group field by the smallest step its equality must notice, so
// a field list can be turned into one "change this field" row per field:
//   { KX_..._FIELDS(KX_PERTURB_ROW) }
// Doubles move by one unit in the last place (exact comparison), lists grow
// by one element, maps gain an entry, thresholds move a compared point by 1.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kxengine/params/fourpointthreshold.h"
#include "tests/kxengine/params/groupchecks.h"

namespace kxtest {

inline void perturb(bool& v) { v = !v; }
inline void perturb(int& v) { v += 1; }
inline void perturb(double& v) { v = std::nextafter(v, std::numeric_limits<double>::infinity()); }
inline void perturb(std::string& v) { v += "x"; }
inline void perturb(std::vector<double>& v) { v.push_back(v.empty() ? 0.0 : v.back()); }

template <typename T, std::size_t N>
void perturb(std::array<T, N>& a)
{
    perturb(a[N - 1]);
}

template <typename T>
void perturb(kxengine::FourPointThreshold<T>& t)
{
    // TopLeft is compared whatever FourPoints says.
    t.TopLeft = t.TopLeft + T(1);
}

template <typename V>
void perturb(std::map<std::string, V>& m)
{
    m.emplace("perturbed", V());
}

} // namespace kxtest

#define KX_PERTURB_ROW(type, name, init, policy) {#name, [](auto& g) { kxtest::perturb(g.name); }},
