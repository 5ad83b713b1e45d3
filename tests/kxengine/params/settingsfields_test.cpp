/*
 * Expands a small sample field list through KX_SETTINGS_FIELDS and tests the struct that comes
 * out: its defaults, both equality operators and its copies. The third argument of each row gives
 * the default and the fourth decides how equality treats the field. The tests therefore change one
 * field at a time and compare against an untouched struct.
 */
#include "kxengine/params/settingsfields.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The list default needs its parentheses: the preprocessor does not group by braces, so the commas
// inside would split it into extra arguments for F.
#define SAMPLE_FIELDS(F)                                                         \
    F(bool, Enabled, false, kxengine::kxparams::Compared)                        \
    F(double, Amount, 0.5, kxengine::kxparams::Compared)                         \
    F(double, Near, 1.0, (kxengine::kxparams::Tolerance{0.01}))                  \
    F(int, Ignored, 7, kxengine::kxparams::Skipped)                              \
    F(std::string, Method, "usm", kxengine::kxparams::Compared)                  \
    F(std::vector<double>, Curve, (std::vector<double>{1.0, 0.0, 1.0}), kxengine::kxparams::Compared)

struct SampleSettings {
    KX_SETTINGS_FIELDS(SampleSettings, SAMPLE_FIELDS)
};

TEST(SettingsFields, DefaultsComeFromTheDescription)
{
    const SampleSettings s;
    EXPECT_FALSE(s.Enabled);
    EXPECT_EQ(s.Amount, 0.5);
    EXPECT_EQ(s.Ignored, 7);
    EXPECT_EQ(s.Method, "usm");
    EXPECT_EQ(s.Curve, (std::vector<double>{1.0, 0.0, 1.0}));
}

TEST(SettingsFields, EqualityFollowsEachFieldsPolicy)
{
    struct Case {
        const char* name;
        void (*change)(SampleSettings&);
        bool equal;
    };
    // Near starts at 1.0 with a tolerance of 0.01, so 1.005 (off by 0.005) stays equal and 1.02
    // (off by 0.02) does not.
    const Case cases[] = {
        {"unchanged", [](SampleSettings&) {}, true},
        {"flag", [](SampleSettings& s) { s.Enabled = true; }, false},
        {"double exactly", [](SampleSettings& s) { s.Amount = 0.5000001; }, false},
        {"NaN is never equal", [](SampleSettings& s) { s.Amount = std::nan(""); }, false},
        {"within tolerance", [](SampleSettings& s) { s.Near = 1.005; }, true},
        {"beyond tolerance", [](SampleSettings& s) { s.Near = 1.02; }, false},
        {"skipped field", [](SampleSettings& s) { s.Ignored = -3; }, true},
        {"text", [](SampleSettings& s) { s.Method = "rld"; }, false},
        {"list length", [](SampleSettings& s) { s.Curve.push_back(0.5); }, false},
        {"list element", [](SampleSettings& s) { s.Curve[1] = 0.25; }, false},
    };
    for (const Case& c : cases) {
        // Both structs start from the defaults, so the single change is the only possible cause of
        // a difference.
        SampleSettings a;
        SampleSettings b;
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.name;
        EXPECT_EQ(a != b, !c.equal) << c.name;
    }
}

TEST(SettingsFields, CopiesAreDeep)
{
    SampleSettings a;
    SampleSettings b = a;
    b.Curve[0] = 4.0;
    b.Method += "x";
    EXPECT_EQ(a.Curve[0], 1.0);
    EXPECT_EQ(a.Method, "usm");
}

} // namespace
