// Lens ids to lens names. One id may stand for several lenses; the picture's
// focal length and maximum aperture, or the lens's own focal and aperture
// ranges, choose among them.
#pragma once

#include <map>
#include <string>

#include "metadata/interpreter.h"

namespace kxexif {

class IntLensInterpreter : public Interpreter {
public:
    IntLensInterpreter() = default;
    // Names of one id keep the order they are given in.
    explicit IntLensInterpreter(std::multimap<int, std::string> lenses) : lenses(std::move(lenses)) {}

    // No name for the id: the id as decimal text. One name: that name.
    // Several: with lensInfo (shortest and longest focal length in mm, the
    // maximum apertures at both ends) the first name whose ranges equal it,
    // else a fallback "Unknown" + the ranges; then, by focalLength (0: not
    // given) and maxAperture (≤ 0.1: not given), the names whose ranges hold
    // the picture's values joined by "\n or ", or the nearest, or the fallback.
    virtual std::string matchLensName(int lensId, double focalLength, double maxAperture,
                                      const double* lensInfo) const;

protected:
    std::multimap<int, std::string> lenses;
};

} // namespace kxexif
