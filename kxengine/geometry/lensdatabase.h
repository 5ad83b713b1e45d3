// The lens database of the lens library (lensfun): finds the camera and
// lens of a picture, automatically from its metadata or by the names of the
// record's lens group, and builds the library's distortion, chromatic-
// aberration and vignetting corrections for it (LFModifier).
//
// Common rules: sizes are full-picture pixels, focal lengths mm, distances
// m. The database is loaded at most once and only read afterwards; every
// operation may run on several render threads at once.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kxengine/geometry/lenscorrection.h"

struct lfCamera;
struct lfDatabase;
struct lfLens;
struct lfModifier;

namespace kxengine {

class FramesMetaData;
struct CoarseTransformSettings;
struct LensProfileSettings;

// A camera of the database, or none; valid while the database lives.
class LensDatabaseCamera {
public:
    explicit LensDatabaseCamera(const lfCamera* camera = nullptr) : camera(camera) {}
    bool isValid() const { return camera != nullptr; }
    std::string make() const;
    std::string model() const;
    float cropFactor() const;
    // Fixed-lens cameras have a mount name that starts in lower case.
    bool isFixedLens() const;
    // "make model", or "---" for none.
    std::string displayName() const;
    const lfCamera* data() const { return camera; }

private:
    const lfCamera* camera;
};

// A lens of the database, or none; valid while the database lives.
class LensDatabaseLens {
public:
    explicit LensDatabaseLens(const lfLens* lens = nullptr) : lens(lens) {}
    bool isValid() const { return lens != nullptr; }
    std::string make() const;
    float cropFactor() const;
    bool hasVignettingCorrection() const;
    bool hasDistortionCorrection() const;
    bool hasCACorrection() const;
    // "maker model", or "---" for none.
    std::string displayName() const;
    const lfLens* data() const { return lens; }

private:
    const lfLens* lens;
};

// The library's correction for one picture. The picture may lie rotated by
// a quarter turn against the sensor (swapXY); flags are the library's
// LF_MODIFY_* bits of the corrections actually set up.
class LFModifier final : public LensCorrection {
public:
    LFModifier(lfModifier* modifier, bool swapXY, int flags);
    ~LFModifier() override;

    bool hasModifier() const { return modifier != nullptr; }
    int correctionFlags() const { return flags; }
    // "distortion, vignetting, CA, autoscaling" by the set bits; "NONE"
    // without a library modifier.
    std::string correctionSummary() const;

    void undistortPoint(double& x, double& y, int cx, int cy) const override;
    bool isCACorrectionAvailable() const override;
    void shiftPointForChannel(double& x, double& y, int cx, int cy, int channel) const override;
    // Row by row (rows may be padded, each read through its own pointer).
    void applyVignetteMono(int width, int height, float** rows) const override;
    void applyVignetteRgb(int width, int height, float** rows) const override;
    void undistortPoints(double* x, double* y, int count, int cx, int cy) const override;
    void shiftPointsForChannel(double* x, double* y, int count, int cx, int cy, int channel) const override;

private:
    lfModifier* modifier;
    bool swapXY;
    int flags;
};

class LensDatabase {
public:
    // Most remembered lookups without a match; later ones ask the library.
    static constexpr std::size_t maxUnmatched = 1024;

    LensDatabase();
    ~LensDatabase();
    LensDatabase(const LensDatabase&) = delete;
    LensDatabase& operator=(const LensDatabase&) = delete;

    // The process-wide database, never loaded by the program itself.
    static LensDatabase& instance();

    // Loads the library's default directories (empty directory) or the
    // database files of one directory. Only the first call loads; later
    // calls answer its result.
    bool load(const std::string& directory);

    LensDatabaseCamera findCamera(const std::string& make, const std::string& model) const;
    // By the whole name, then by splitting it into maker and model at each
    // blank in turn, then (for a fixed-lens camera) any lens of the camera.
    LensDatabaseLens findLens(const LensDatabaseCamera& camera, const std::string& name) const;
    // None without a database, camera or lens, or when the library cannot
    // build one. Vignetting is requested only with an aperture above 0; a
    // focus distance ≤ 0 counts as 1000.
    std::unique_ptr<LFModifier> createModifier(const LensDatabaseCamera& camera, const LensDatabaseLens& lens,
                                               float focalLength, float aperture, float focusDistance, int width,
                                               int height, bool swapXY) const;
    std::vector<LensDatabaseCamera> listCameras() const;
    std::vector<LensDatabaseLens> listLenses() const;

    // The lookups that found no correction, by mode and the three names
    // (kept apart, so no two different lookups share a key).
    using LookupKey = std::tuple<int, std::string, std::string, std::string>;
    bool isUnmatched(const LookupKey& key) const;
    void rememberUnmatched(const LookupKey& key) const;
    std::size_t unmatchedCount() const;

private:
    std::atomic<lfDatabase*> database{nullptr};
    std::mutex loadLock;
    bool loadTried = false;
    bool loaded = false;
    mutable std::mutex unmatchedLock;
    mutable std::set<LookupKey> unmatchedNames;
};

// The correction for the picture's camera and lens, automatic or by the
// names of lensProf; none when nothing matches. width x height is the full
// picture; rawRotation is negative when not given.
std::unique_ptr<LFModifier> lookupLensModifier(const LensDatabase& database, const LensProfileSettings& lensProf,
                                               const FramesMetaData* metadata, int width, int height,
                                               const CoarseTransformSettings& coarseTransform, int rawRotation);

} // namespace kxengine
