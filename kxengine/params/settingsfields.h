// One description per parameter group drives its fields, their defaults and
// its equality, so the three can never drift apart. A group lists its fields
// once as an X-macro:
//
//   #define KX_EXPOSURE_FIELDS(F) (continued with backslashes, one F per line)
//       F(bool, Auto, false, kxparams::Compared)
//       F(double, Clip, 0.02, kxparams::Compared)
//       F(std::vector<double>, Curve, (std::vector<double>{0.0}), kxparams::Compared)
//       F(int, Reserved, 0, kxparams::Skipped)
//
//   struct ExposureSettings {
//       KX_SETTINGS_FIELDS(ExposureSettings, KX_EXPOSURE_FIELDS)
//   };
//
// Defaults with commas go in parentheses; types with commas need an alias.
// Copy and assignment are the compiler's member-wise ones: every field is a
// value type (std::string, std::vector, std::map, std::array), so copies are
// deep and share nothing. Equality compares in field order and stops at the
// first difference; nothing depends on memory layout.
#pragma once

#include <cmath>
#include <type_traits>

namespace kxengine {
namespace kxparams {

// The field takes part in equality: values compared exactly, so a NaN is
// never equal, not even to itself; texts and lists element by element.
struct ComparedPolicy {
    template <typename T>
    bool operator()(const T& a, const T& b) const
    {
        return a == b;
    }
};

// The field takes no part in equality.
struct SkippedPolicy {
    template <typename T>
    bool operator()(const T&, const T&) const
    {
        return true;
    }
};

// Numbers within a tolerance count as equal (|a - b| <= tolerance).
struct Tolerance {
    double tolerance;
    template <typename T>
    bool operator()(const T& a, const T& b) const
    {
        static_assert(std::is_arithmetic_v<T>, "a tolerance compares numbers");
        return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= tolerance;
    }
};

inline constexpr ComparedPolicy Compared{};
inline constexpr SkippedPolicy Skipped{};

} // namespace kxparams
} // namespace kxengine

#define KX_DECLARE_SETTINGS_FIELD(type, name, init, policy) type name = init;
#define KX_COMPARE_SETTINGS_FIELD(type, name, init, policy) &&(policy)(name, other.name)

// Declares the fields with their defaults, and == / != over them.
// A group whose equality needs more than per-field policies declares
// its own operator== instead and uses KX_SETTINGS_FIELDS_ONLY.
#define KX_SETTINGS_FIELDS_ONLY(FIELDS) FIELDS(KX_DECLARE_SETTINGS_FIELD)
#define KX_SETTINGS_FIELDS_EQUAL(Group, FIELDS) (true FIELDS(KX_COMPARE_SETTINGS_FIELD))
#define KX_SETTINGS_FIELDS(Group, FIELDS)                                            \
    FIELDS(KX_DECLARE_SETTINGS_FIELD)                                                \
    bool operator==(const Group& other) const { return true FIELDS(KX_COMPARE_SETTINGS_FIELD); } \
    bool operator!=(const Group& other) const { return !(*this == other); }
