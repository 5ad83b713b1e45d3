// Checks shared by the group tests: every field of a group takes part in its
// equality, and defaults are read from a table.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Counts the fields of a group's field list: 0 KX_..._FIELDS(KX_COUNT_FIELD).
#define KX_COUNT_FIELD(type, name, init, policy) +1

namespace kxtest {

template <typename Group>
struct FieldChange {
    const char* field;
    std::function<void(Group&)> change;
};

// Each change of one field from the defaults makes the groups unequal, in
// both directions; a table row per field, so fieldCount catches a field that
// was left out of equality or of the table.
template <typename Group>
void expectEveryFieldCompared(const char* group, int fieldCount, const std::vector<FieldChange<Group>>& changes)
{
    EXPECT_EQ(static_cast<int>(changes.size()), fieldCount) << group << ": one change per field";
    const Group defaults;
    EXPECT_TRUE(defaults == Group()) << group;
    EXPECT_FALSE(defaults != Group()) << group;
    for (const FieldChange<Group>& c : changes) {
        Group changed;
        c.change(changed);
        EXPECT_FALSE(defaults == changed) << group << "." << c.field;
        EXPECT_FALSE(changed == defaults) << group << "." << c.field;
        EXPECT_TRUE(defaults != changed) << group << "." << c.field;
        // A copy equals its source, unless a NaN makes the source unequal
        // even to itself.
        const Group copy = changed;
        EXPECT_EQ(copy == changed, changed == changed) << group << "." << c.field;
    }
}

// One row of a defaults table: the value the group holds, as a double, and
// the value its table gives.
struct NumberDefault {
    template <typename T>
    NumberDefault(const char* f, T a, double e) : field(f), actual(static_cast<double>(a)), expected(e)
    {
    }
    const char* field;
    double actual;
    double expected;
};

struct TextDefault {
    const char* field;
    std::string actual;
    const char* expected;
};

inline void expectDefaults(const std::vector<NumberDefault>& numbers, const std::vector<TextDefault>& texts)
{
    for (const NumberDefault& d : numbers) {
        EXPECT_EQ(d.actual, d.expected) << d.field;
    }
    for (const TextDefault& d : texts) {
        EXPECT_EQ(d.actual, d.expected) << d.field;
    }
}

} // namespace kxtest
