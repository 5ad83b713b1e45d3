// The frames of a lens profile that fit one shot: the focal-length bracket,
// its refinement by aperture, focus distance or calibration error, and the
// blend of the two frames found; the rejection of frames whose calibration
// error is far above the average.
#include <cmath>
#include <cstdio>

#include "kxengine/core/engineoptions.h"
#include "kxengine/geometry/lensprofile.h"

namespace kxengine {

namespace {

// The single-precision e of the logarithmic focus distances.
constexpr float e = 2.7182817f;

// Without an options object the messages stay off.
bool verbose() { return engineOptions && engineOptions->verbose; }

const char* modeName(int mode)
{
    return mode == 0 ? "vignette" : (mode == 1 ? "distortion" : "CA");
}

// The logarithm is taken in double and rounded once to float. An argument of 0 gives −∞, which the
// distance comparisons and weights below have to cope with.
float logOf(float v) { return static_cast<float>(std::log(static_cast<double>(v))); }

// ln(distance) + e: −∞ for a frame without a focus distance.
float logDistance(float distance) { return logOf(distance) + e; }

// One of the three-way tests of the refinement for the low (towardsLow) or
// high frame: f's value v against the shot's target and the current
// candidate's value c; closer says whether f is closer than the candidate.
bool replaces(bool towardsLow, float v, float target, float c, bool sameAndBetter, bool closer)
{
    // A frame exactly on the target with a smaller error wins at once. With an equal or larger
    // error it must pass the tests below, where it cannot displace a candidate that is also on the
    // target, so the earlier frame stays.
    if (v == target && sameAndBetter) {
        return true;
    }
    // The low candidate first descends to the target, then stays at or below it. For a shot at f/4
    // and a candidate at f/8, f/5.6 replaces it, and f/2.8 replaces that; after this f/3.5 wins as
    // closer, while another f/5.6 is turned down.
    if (towardsLow) {
        return (v >= target && v < c && c > target) || (v <= target && (c > target || closer));
    }
    // The mirror image for the high frame: a candidate below the target climbs until it reaches or
    // passes it, and from then on only a closer frame at or above the target replaces it.
    return (v <= target && v > c && c < target) || (v >= target && (c < target || closer));
}

} // namespace

// Works in three steps: bracket the focal length, refine both ends among frames of the same focal
// lengths, then blend the two with the weight of the low one. The outputs are written without a
// null test: out1 in modes 0 and 1, all three in mode 2.
void LensProfile::interpolateFrames(int mode, float focalLength, float focusDistance, float aperture,
                                    LensProfileModel* out1, LensProfileModel* out2, LensProfileModel* out3) const
{
    const float logFocal = logOf(focalLength);
    // The 0 for an unknown distance is only a filler; both places that read it first require
    // focusDistance > 0.
    const float logShotDistance = focusDistance > 0.f ? logDistance(focusDistance) : 0.f;

    // The focal-length bracket: the nearest frames at or below and at or
    // above the shot.
    const LensProfileFrame* low = nullptr;
    const LensProfileFrame* high = nullptr;
    for (const LensProfileFrame& f : frames) {
        if (!f.hasUsableModel(mode)) {
            continue;
        }
        // With frames at 24, 35 and 50 mm, a shot at 40 mm gets 35 and 50, and a shot at 35 mm
        // gets 35 for both ends. Among equal focal lengths the first frame stays, unless the shot
        // has no distance: then low takes the nearest distance and high the farthest.
        if (f.focalLength <= focalLength &&
            (!low || f.focalLength > low->focalLength ||
             (focusDistance == 0.f && f.focalLength == low->focalLength && f.focusDistance < low->focusDistance))) {
            low = &f;
        }
        if (f.focalLength >= focalLength &&
            (!high || f.focalLength < high->focalLength ||
             (f.focalLength == high->focalLength && focusDistance == 0.f &&
              f.focusDistance > high->focusDistance))) {
            high = &f;
        }
    }
    if (!low && !high) {
        if (verbose()) {
            std::printf("Error: LCP file contained no %s parameters\n", modeName(mode));
        }
        return;
    }

    // A shot outside the profile's focal range uses the single end found for both sides. Blending
    // a frame with itself returns its values whatever the weight, so no refinement is needed.
    if (!low) {
        low = high;
    } else if (!high) {
        high = low;
    } else {
        // Refinement among the frames at the two focal lengths, by one rule
        // for the whole walk.
        const float lowFocal = low->focalLength;
        const float highFocal = high->focalLength;
        // Aperture comes first, except for chromatic aberration, which ignores it. Distance serves
        // chromatic aberration, and distortion when the aperture is unknown. In the remaining
        // cases, such as vignetting without an aperture, the smallest calibration error decides.
        const bool byAperture = aperture > 0.f && mode != 2;
        const bool byDistance = !byAperture && focusDistance > 0.f && mode != 0;
        for (const LensProfileFrame& f : frames) {
            if (!f.hasUsableModel(mode)) {
                continue;
            }
            const double ef = f.referenceError(mode);
            const double eLow = low->referenceError(mode);
            const double eHigh = high->referenceError(mode);
            const LensProfileFrame* newLow = low;
            const LensProfileFrame* newHigh = high;
            if (byAperture) {
                const auto closer = [&](const LensProfileFrame* c) {
                    return std::fabs(static_cast<double>(aperture) - f.aperture) <
                           std::fabs(static_cast<double>(aperture) - c->aperture);
                };
                if (f.focalLength == lowFocal &&
                    replaces(true, f.aperture, aperture, low->aperture, eLow > ef, closer(low))) {
                    newLow = &f;
                }
                if (f.focalLength == highFocal &&
                    replaces(false, f.aperture, aperture, high->aperture, eHigh > ef, closer(high))) {
                    newHigh = &f;
                }
            } else if (byDistance) {
                // Closeness is measured on logarithms, so 1 m and 4 m are equally far from a shot
                // at 2 m. A frame with distance 0 is infinitely far away and never counts as
                // closer.
                const auto closer = [&](const LensProfileFrame* c) {
                    return std::fabs(static_cast<double>(logShotDistance) - logDistance(f.focusDistance)) <
                           std::fabs(static_cast<double>(logShotDistance) - logDistance(c->focusDistance));
                };
                if (f.focalLength == lowFocal &&
                    replaces(true, f.focusDistance, focusDistance, low->focusDistance, eLow > ef, closer(low))) {
                    newLow = &f;
                }
                if (f.focalLength == highFocal && replaces(false, f.focusDistance, focusDistance,
                                                           high->focusDistance, eHigh > ef, closer(high))) {
                    newHigh = &f;
                }
            } else {
                // The strict comparison keeps the earlier of two frames with equal errors.
                if (f.focalLength == lowFocal && ef < eLow) {
                    newLow = &f;
                }
                if (f.focalLength == highFocal && ef < eHigh) {
                    newHigh = &f;
                }
            }
            low = newLow;
            high = newHigh;
        }
    }

    // The weight of the low frame: by focal length, then by aperture
    // (vignetting) or focus distance (the other modes) when the shot lies
    // between the two frames.
    float weight;
    bool focalOnSpot = false;
    if (low->focalLength < high->focalLength) {
        const float logHigh = logOf(high->focalLength);
        // Linear in the logarithm: for frames at 24 and 96 mm, a shot at 48 mm gives ln 2 / ln 4 =
        // 0.5. The branch condition keeps the divisor from being 0.
        weight = (logHigh - logFocal) / (logHigh - logOf(low->focalLength));
    } else {
        // Equal focal lengths say nothing about the share, so it starts even. If low and high are
        // different frames here, both match the shot's focal length, and focalOnSpot lets the
        // second weight replace this one entirely.
        weight = 0.5f;
        focalOnSpot = low->focalLength == focalLength && low->focalLength == high->focalLength;
    }
    // The second weight depends on the mode, not on the rule used for refinement: distortion
    // frames picked by aperture are still weighted by distance.
    if (mode == 0) {
        if (low->aperture < aperture && aperture < high->aperture) {
            // Linear in the f-number: between f/2.8 and f/5.6, a shot at f/4 gives 1.6 / 2.8 ≈
            // 0.57 for the low frame.
            const float byAperture = (high->aperture - aperture) / (high->aperture - low->aperture);
            weight = focalOnSpot ? byAperture : (weight + byAperture) * 0.5f;
        }
    } else if (focusDistance > 0.f && low->focusDistance < focusDistance && focusDistance < high->focusDistance) {
        const float logHigh = logOf(high->focusDistance);
        // Adding e cancels the offset inside logShotDistance. A low frame with distance 0 makes
        // the divisor infinite and its weight 0, leaving the high frame to decide.
        const float byDistance = (logHigh + e - logShotDistance) / (logHigh - logOf(low->focusDistance));
        weight = focalOnSpot ? byDistance : 0.8f * weight + 0.2f * byDistance;
    }

    switch (mode) {
    case 0:
        out1->blend(low->vignette, high->vignette, weight);
        break;
    case 1:
        out1->blend(low->distortion, high->distortion, weight);
        break;
    default:
        out1->blend(low->chromaticRedGreen, high->chromaticRedGreen, weight);
        out2->blend(low->chromaticGreen, high->chromaticGreen, weight);
        out3->blend(low->chromaticBlueGreen, high->chromaticBlueGreen, weight);
        break;
    }
    if (verbose()) {
        std::printf("LCP mode=%i, dist: %g found frames: Fno %g-%g; FocLen %g-%g; Dist %g-%g with weight %g\n",
                    mode, focusDistance, low->aperture, high->aperture, low->focalLength, high->focalLength,
                    low->focusDistance, high->focusDistance, weight);
    }
}

// Frames rejected earlier are neither counted nor averaged, so a repeated call works with a new
// mean. Errors 1, 1, 1 and 5 with factor 2 give a threshold of 4 and reject the last; the next
// mean is 1.
int LensProfile::filterBadFrames(int mode, double maxAvgDevFac, int minFramesLeft)
{
    const auto errorOf = [mode](const LensProfileFrame& f) {
        if (mode == 1) {
            return f.distortion.meanError;
        }
        if (mode == 2) {
            return std::fmax(f.chromaticRedGreen.meanError,
                             std::fmax(f.chromaticGreen.meanError, f.chromaticBlueGreen.meanError));
        }
        return f.vignette.meanError;
    };
    int count = 0;
    double sum = 0.0;
    for (const LensProfileFrame& f : frames) {
        if (f.hasUsableModel(mode)) {
            ++count;
            sum += errorOf(f);
        }
    }
    if (count < minFramesLeft) {
        return 0;
    }
    // With minFramesLeft at 0, a profile without usable frames gets this far, hence the guarded
    // division.
    const double threshold = (count > 0 ? sum / count : sum) * maxAvgDevFac;

    int rejected = 0;
    for (LensProfileFrame& f : frames) {
        if (!f.hasUsableModel(mode)) {
            continue;
        }
        if (mode == 1) {
            if (f.distortion.meanError > threshold) {
                f.distortion.rejected = true;
                ++rejected;
            }
        } else if (mode == 2) {
            if (f.chromaticRedGreen.meanError > threshold || f.chromaticGreen.meanError > threshold ||
                f.chromaticBlueGreen.meanError > threshold) {
                // The three models stand or fall together, as hasUsableModel accepts mode 2 only
                // with all of them.
                f.chromaticRedGreen.rejected = f.chromaticGreen.rejected = f.chromaticBlueGreen.rejected = true;
                ++rejected;
            }
        } else if (f.vignette.meanError > threshold) {
            f.vignette.rejected = true;
            ++rejected;
        }
    }
    if (verbose() && count != 0) {
        std::printf("Filtered %.1f%% frames for maxAvgDevFac %g leaving %i\n", rejected * 100.0 / count,
                    maxAvgDevFac, count - rejected);
    }
    return rejected;
}

} // namespace kxengine
