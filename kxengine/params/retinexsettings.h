// Retinex options, handed with the group to the image source's three retinex
// operations when Enabled is set; both image-source classes of this program
// do nothing there, so no other field changes a picture. TransmissionCurve
// and GainCurve are flat-spline point lists (kind, then x, y, left and right
// tangent per point). Set only by the record constructor: the record's reset
// leaves the group as it is.
#pragma once

#include <string>
#include <vector>

#include "kxengine/params/settingsfields.h"

#define KX_RETINEX_FIELDS(F)                                                                              \
    F(bool, Enabled, false, kxparams::Compared)                                                           \
    F(std::vector<double>, Curve1, (std::vector<double>{0.0}), kxparams::Compared)                        \
    F(std::vector<double>, Curve2, (std::vector<double>{0.0}), kxparams::Compared)                        \
    F(std::vector<double>, Curve3, (std::vector<double>{0.0}), kxparams::Compared)                        \
    F(std::vector<double>, TransmissionCurve,                                                             \
      (std::vector<double>{1.0, 0.0, 0.5, 0.35, 0.35, 0.6, 0.75, 0.35, 0.35, 1.0, 0.5, 0.35, 0.35}),      \
      kxparams::Compared)                                                                                 \
    F(std::vector<double>, GainCurve,                                                                     \
      (std::vector<double>{1.0, 0.0, 0.1, 0.35, 0.0, 0.25, 0.25, 0.35, 0.35, 0.7, 0.25, 0.35, 0.35, 1.0,  \
                           0.1, 0.0, 0.0}),                                                               \
      kxparams::Compared)                                                                                 \
    F(std::vector<double>, Curve4, (std::vector<double>{0.0}), kxparams::Compared)                        \
    F(int, Option1, 20, kxparams::Compared)                                                               \
    F(int, Option2, 3, kxparams::Compared)                                                                \
    F(int, Option3, 1, kxparams::Compared)                                                                \
    F(int, Option4, 1, kxparams::Compared)                                                                \
    F(int, Option5, 1, kxparams::Compared)                                                                \
    F(double, Value1, 1.3, kxparams::Compared)                                                            \
    F(double, Value2, 3.0, kxparams::Compared)                                                            \
    F(int, Option6, 80, kxparams::Compared)                                                               \
    F(int, Option7, 0, kxparams::Compared)                                                                \
    F(int, Option8, 0, kxparams::Compared)                                                                \
    F(int, Option9, 80, kxparams::Compared)                                                               \
    F(int, Option10, 0, kxparams::Compared)                                                               \
    F(int, Option11, 80, kxparams::Compared)                                                              \
    F(int, Option12, 40, kxparams::Compared)                                                              \
    F(std::string, Text1, "normal", kxparams::Compared)                                                   \
    F(std::string, Text2, "high", kxparams::Compared)                                                     \
    F(std::string, Text3, "Lab", kxparams::Compared)                                                      \
    F(std::string, Text4, "none", kxparams::Compared)                                                     \
    F(std::string, Text5, "none", kxparams::Compared)                                                     \
    F(std::string, Text6, "none", kxparams::Compared)                                                     \
    F(int, Option13, 200, kxparams::Compared)                                                             \
    F(int, Option14, 8, kxparams::Compared)                                                               \
    F(int, Option15, 4, kxparams::Compared)                                                               \
    F(int, Option16, 3, kxparams::Compared)                                                               \
    F(bool, Flag1, false, kxparams::Compared)

namespace kxengine {

class RetinextransmissionCurve;
class RetinexgaintransmissionCurve;

struct RetinexSettings {
    KX_SETTINGS_FIELDS(RetinexSettings, KX_RETINEX_FIELDS)

    // Fills transmission from TransmissionCurve and gain from GainCurve. A
    // list that is empty or whose kind is not strictly between 0 and 2 leaves
    // its curve empty. Nothing in the pipeline calls it: the image sources'
    // retinex operations are empty.
    void buildCurves(RetinextransmissionCurve& transmission, RetinexgaintransmissionCurve& gain) const;
};

} // namespace kxengine
