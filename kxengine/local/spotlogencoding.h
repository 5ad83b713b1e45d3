// Log encoding of a spot: working-space RGB mapped onto a logarithmic scale
// that spans blackEv .. whiteEv around a source grey, optionally bent so the
// source grey lands on the target grey, and, with a detail weight, computed
// on a smoothed luminance so that local detail stays. RGB 0 .. 65535 in and
// out; greys in percent; exposures in EV relative to the source grey.
// AutoLog estimates a spot's black and white exposures (and its grey) from
// the whole picture.
#pragma once

#include <vector>

namespace kxengine {

class ImageOps;
class ImageSource;
class Imagefloat;
struct SpotWorkingParameters;

// The curve of one encoding.
struct LogEncodingCurve {
    float grey = 0.1f;      // source grey, 0 .. 1
    float black = -5.f;     // EV that maps to 0
    float range = 15.f;     // whiteEv - blackEv
    float logOfBase = 0.6931472f;
    float linearBase = 0.f; // above 0: the bend that puts the grey on the target

    // x of 0 .. 1, or of 0 .. 65535 when scaled.
    float encode(float x, bool scaled) const;
};

// The settings give a curve: a finite base above 0 other than 1, a white
// above the black, a source grey above 0. The tool is skipped otherwise.
bool logEncodingSettingsUsable(const SpotWorkingParameters& lp);

// Only for usable settings.
LogEncodingCurve logEncodingCurve(const SpotWorkingParameters& lp);

// rgb in place (working space, 0 .. 65535). The area's size only enters the
// radius of the detail path's guided filter. false, with rgb unchanged, for
// settings that are not usable.
bool logEncodeSpot(const ImageOps& ops, Imagefloat& rgb, const SpotWorkingParameters& lp, int areaWidth,
                   int areaHeight);

// Writes blackEv[spotIndex] and whiteEv[spotIndex], and sourceGrey[spotIndex]
// when autoGrey[spotIndex] is set, from the picture of source rendered at
// scale over the fractions xStart .. xEnd, yStart .. yEnd. Nothing is written
// when the sampled area has no range (its maximum does not exceed its
// minimum), for a spot index outside any of the four lists, without a source,
// and the exposures not for a grey that is not above 0.
void autoLog(const ImageOps& ops, int spotIndex, ImageSource* source, std::vector<float>& sourceGrey,
             std::vector<float>& blackEv, std::vector<float>& whiteEv, const std::vector<bool>& autoGrey,
             int fullWidth, int fullHeight, float xStart, float xEnd, float yStart, float yEnd, int scale);

} // namespace kxengine
