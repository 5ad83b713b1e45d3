// Raw development: the Bayer part, the X-Trans part, then general fields.
// Inert for the standard pictures this program reads: the sources' raw
// operations do nothing. Of the general fields only ExposureFactor is read,
// a linear exposure of the raw data whose base-2 logarithm the
// colour-appearance stage adds to the scene's exposure value.
// The early resize rewrites the demosaic names of a job's copy for the
// smaller picture ("3-pass (best)" to "1-pass (medium)", "pixelshift" and
// "amaze" to "rcd").
#pragma once

#include <string>
#include <vector>

#include "kxengine/params/bayersettings.h"
#include "kxengine/params/settingsfields.h"
#include "kxengine/params/xtranssettings.h"

// FlatFieldBlurType is a name of the flat-field blur list below.
#define KX_RAW_FIELDS(F)                                                   \
    F(BayerSettings, Bayer, BayerSettings(), kxparams::Compared)           \
    F(XTransSettings, XTrans, XTransSettings(), kxparams::Compared)        \
    F(std::string, Text1, "", kxparams::Compared)                          \
    F(bool, Flag1, false, kxparams::Compared)                              \
    F(std::string, Text2, "", kxparams::Compared)                          \
    F(bool, Flag2, false, kxparams::Compared)                              \
    F(int, Option1, 32, kxparams::Compared)                                \
    F(std::string, FlatFieldBlurType, "Area Flatfield", kxparams::Compared) \
    F(bool, Flag3, false, kxparams::Compared)                              \
    F(int, Option2, 0, kxparams::Compared)                                 \
    F(bool, Flag4, false, kxparams::Compared)                              \
    F(bool, Flag5, true, kxparams::Compared)                               \
    F(int, Option3, 2, kxparams::Compared)                                 \
    F(double, Value1, 0.0, kxparams::Compared)                             \
    F(double, Value2, 0.0, kxparams::Compared)                             \
    F(double, ExposureFactor, 1.0, kxparams::Compared)                     \
    F(int, Option4, 1, kxparams::Compared)                                 \
    F(bool, Flag6, false, kxparams::Compared)                              \
    F(bool, Flag7, false, kxparams::Compared)                              \
    F(int, Option5, 100, kxparams::Compared)

namespace kxengine {

struct RawSettings {
    KX_SETTINGS_FIELDS(RawSettings, KX_RAW_FIELDS)
};

// The fixed name lists, built once on first use and kept to the end of the
// program: Bayer demosaic methods (19), secondary Bayer methods (4), X-Trans
// demosaic methods (7) and flat-field blur types (4).
const std::vector<std::string>& bayerDemosaicMethods();
const std::vector<std::string>& secondaryBayerMethods();
const std::vector<std::string>& xtransDemosaicMethods();
const std::vector<std::string>& flatFieldBlurTypes();

// The name at index in its list, as a new text; empty for an index outside
// the list.
std::string bayerDemosaicMethodName(int index);
std::string secondaryBayerMethodName(int index);
std::string xtransDemosaicMethodName(int index);
std::string flatFieldBlurTypeName(int index);

} // namespace kxengine
