// A group that is copied and destroyed with the record but never read and
// never compared, so it has no equality. The record's reset sets the numbers
// and the flag to these values and keeps the text.
//
// Also two one-value records that the record does not hold; nothing in the
// program uses them.
#pragma once

#include <string>

#include "kxengine/params/settingsfields.h"

#define KX_RESERVED_FIELDS(F)                      \
    F(int, Number1, -1, kxparams::Skipped)         \
    F(int, Number2, 0, kxparams::Skipped)          \
    F(bool, Flag, false, kxparams::Skipped)        \
    F(std::string, Text, "", kxparams::Skipped)

#define KX_RESERVED_OPTION_A_FIELDS(F) F(int, Value, 1, kxparams::Compared)
#define KX_RESERVED_OPTION_B_FIELDS(F) F(int, Value, 0, kxparams::Compared)

namespace kxengine {

struct ReservedSettings {
    KX_SETTINGS_FIELDS_ONLY(KX_RESERVED_FIELDS)
};

struct ReservedOptionA {
    KX_SETTINGS_FIELDS(ReservedOptionA, KX_RESERVED_OPTION_A_FIELDS)
};

struct ReservedOptionB {
    KX_SETTINGS_FIELDS(ReservedOptionB, KX_RESERVED_OPTION_B_FIELDS)
};

} // namespace kxengine
