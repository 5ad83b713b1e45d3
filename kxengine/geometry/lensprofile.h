// A lens profile: one lens on one camera as a list of calibration frames,
// each measured at one focal length (mm), focus distance (m) and aperture
// (f-number) and carrying up to five correction models. Profiles are read
// from lens-profile files (lensprofilereader.cpp) and only read afterwards,
// so one profile may be shared by several users.
//
// Modes are numbered throughout: 0 vignetting, 1 distortion, 2 chromatic
// aberration ("vignette", "distortion" and "CA" in messages).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kxengine {

// One correction model. Focal lengths are relative to the larger image
// side (negative: not given by the profile), the centre is a fraction of
// the width and height. The prepared fields are pixels of one image.
struct LensProfileModel {
    float focalLengthX = -1.f;
    float focalLengthY = -1.f;
    float centerX = 0.5f;
    float centerY = 0.5f;
    // 0–2 radial (vignetting) terms, 3 and 4 tangential terms.
    float params[5] = {0.f, 0.f, 0.f, 0.f, 0.f};
    float scaleFactor = 1.f;
    double meanError = 0.0;
    bool rejected = false;
    float originX = 0.f;
    float originY = 0.f;
    float focalX = 0.f;
    float focalY = 0.f;
    float invFocalX = 0.f;
    float invFocalY = 0.f;
    // Coefficients of 1 / (1 + p0 r² + p1 r⁴ + p2 r⁶) up to r⁸, derived by
    // blend; applied as 1 + c0 r² + c1 r⁴ − c2 r⁶ + c3 r⁸.
    float vignetteInverse[4] = {0.f, 0.f, 0.f, 0.f};

    // params[0], [1] and [2] are all exactly 0.
    bool isEmpty() const;
    // This model becomes (a − b) · weight + b field by field (weight is the
    // share of a); rejected and the prepared fields stay.
    void blend(const LensProfileModel& a, const LensProfileModel& b, float weight);
    // The prepared fields for a fullWidth x fullHeight image shot at
    // focalLength (35 mm equivalent focalLength35mm, 0 when unknown), with
    // the axes exchanged and mirrored as the image lies against the sensor.
    void prepareForImage(int fullWidth, int fullHeight, float focalLength, float focalLength35mm,
                         float sensorFormatFactor, bool swapXY, bool mirrorX, bool mirrorY);
};

struct LensProfileFrame {
    float focalLength = 0.f;
    float focusDistance = 0.f;
    float aperture = 0.f;
    LensProfileModel distortion;
    LensProfileModel chromaticRedGreen;
    LensProfileModel chromaticGreen;
    LensProfileModel chromaticBlueGreen;
    LensProfileModel vignette;

    // The frame offers the mode: its model (all three for mode 2) is not
    // empty and not rejected. Any other mode is a programming error.
    bool hasUsableModel(int mode) const;
    // The reference error of the mode: vignette, distortion or green model.
    double referenceError(int mode) const;
};

// A profile file that cannot be read: the message says why.
class LensProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LensProfile {
public:
    static constexpr int maxFrames = 3000;
    // Largest file read, and most characters kept of one element's text.
    static constexpr long long maxFileBytes = 64ll << 20;
    static constexpr std::size_t maxTextLength = 64 * 1024;

    // An empty profile (no frames), for frames added by the caller.
    LensProfile() = default;
    // Reads a lens-profile file; throws LensProfileError when the file
    // cannot be opened, is not a regular file, is too large or is not
    // well-formed XML. Frames with errors far above the average are
    // rejected afterwards.
    explicit LensProfile(const std::string& fileName);

    int frameCount() const { return static_cast<int>(frames.size()); }

    // Blends the best frames for one shot into out1 (modes 0 and 1) or
    // into out1, out2, out3 (mode 2: red-green, green, blue-green). No
    // frame offering the mode leaves the outputs as they are.
    void interpolateFrames(int mode, float focalLength, float focusDistance, float aperture,
                           LensProfileModel* out1, LensProfileModel* out2, LensProfileModel* out3) const;
    // Rejects the mode's model of every frame whose error is above the
    // average times maxAvgDevFac, unless fewer than minFramesLeft frames
    // offer the mode; returns how many it rejected.
    int filterBadFrames(int mode, double maxAvgDevFac, int minFramesLeft);

    std::string profileName;
    std::string lensPrettyName;
    std::string cameraPrettyName;
    std::string lens;
    std::string cameraModel;
    bool isRawProfile = false;
    bool isFisheye = false;
    float sensorFormatFactor = 1.f;
    // In file order, at most maxFrames.
    std::vector<LensProfileFrame> frames;
};

} // namespace kxengine
