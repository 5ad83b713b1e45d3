// Raw development of a Bayer sensor: part of the raw group. The pipeline reads
// only Method, Border, FrameIndex, ReconstructFlag and ReconstructThreshold,
// and only an image source reporting a Bayer layout acts on them (none of
// this program's sources does). The other fields are kept and compared.
#pragma once

#include <string>

#include "kxengine/params/settingsfields.h"

// Method is a name of the Bayer demosaic list, SecondaryMethod one of the
// secondary list (rawsettings.h). Border is at least 2 with "pixelshift".
#define KX_BAYER_FIELDS(F)                                          \
    F(std::string, Method, "amaze", kxparams::Compared)             \
    F(int, Border, 4, kxparams::Compared)                           \
    F(int, FrameIndex, 0, kxparams::Compared)                       \
    F(int, Option1, 0, kxparams::Compared)                          \
    F(double, Value1, 0.0, kxparams::Compared)                      \
    F(double, Value2, 0.0, kxparams::Compared)                      \
    F(double, Value3, 0.0, kxparams::Compared)                      \
    F(double, Value4, 0.0, kxparams::Compared)                      \
    F(bool, Flag1, true, kxparams::Compared)                        \
    F(int, Option2, 0, kxparams::Compared)                          \
    F(int, Option3, 3, kxparams::Compared)                          \
    F(int, Option4, 0, kxparams::Compared)                          \
    F(int, Option5, 2, kxparams::Compared)                          \
    F(int, Option6, 2, kxparams::Compared)                          \
    F(bool, ReconstructFlag, true, kxparams::Compared)              \
    F(double, ReconstructThreshold, 20.0, kxparams::Compared)       \
    F(int, SecondaryOption1, 1, kxparams::Compared)                 \
    F(double, SecondaryValue1, 0.0, kxparams::Compared)             \
    F(double, SecondaryValue2, 1.0, kxparams::Compared)             \
    F(bool, Flag2, false, kxparams::Compared)                       \
    F(bool, Flag3, false, kxparams::Compared)                       \
    F(bool, SecondaryFlag1, true, kxparams::Compared)               \
    F(bool, SecondaryFlag2, false, kxparams::Compared)              \
    F(bool, SecondaryFlag3, true, kxparams::Compared)               \
    F(bool, SecondaryFlag4, true, kxparams::Compared)               \
    F(double, SecondaryValue3, 0.7, kxparams::Compared)             \
    F(bool, SecondaryFlag5, false, kxparams::Compared)              \
    F(bool, SecondaryFlag6, false, kxparams::Compared)              \
    F(bool, SecondaryFlag7, true, kxparams::Compared)               \
    F(std::string, SecondaryMethod, "amaze", kxparams::Compared)    \
    F(bool, Flag4, true, kxparams::Compared)                        \
    F(bool, Flag5, false, kxparams::Compared)

namespace kxengine {

struct BayerSettings {
    KX_SETTINGS_FIELDS(BayerSettings, KX_BAYER_FIELDS)

    // SecondaryOption1 .. SecondaryMethod back to their defaults, except
    // Flag2 and Flag3, which lie among them but belong to the first method.
    void resetSecondaryOptions();
};

} // namespace kxengine
