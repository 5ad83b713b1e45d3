// Process-wide store of colour profiles (Little CMS 2 handles) and of the ten
// built-in working spaces' matrices. Created on first use; every handle it
// gives out stays owned by the store and valid until the process ends.
#pragma once

#include "kxengine/core/workingspaces.h"

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxengine {

struct ICCStoreImpl;

class ICCStore {
public:
    // The one store, built on the first call from any thread.
    static ICCStore* instance();

    ICCStore(const ICCStore&) = delete;
    ICCStore& operator=(const ICCStore&) = delete;

    // Working-space lookups; a name the store does not hold gives "sRGB".
    const Matrix3x3& rgbToXyzMatrix(const std::string& name) const;
    const Matrix3x3& xyzToRgbMatrix(const std::string& name) const;
    cmsHPROFILE workingSpaceProfile(const std::string& name) const;
    // The ten names in byte-wise order.
    std::vector<std::string> workingSpaceNames() const;

    // Identity-matrix profile named "XYZ".
    cmsHPROFILE xyzProfile() const;
    // Little CMS's built-in sRGB profile.
    cmsHPROFILE srgbProfile() const;

    // A cached file profile, or a "file:<path>" name read now; null for any
    // other name. A file that fails to load is remembered and not read again.
    // Safe to call from overlapping jobs.
    cmsHPROFILE profileByName(const std::string& name) const;
    // Cached file profiles of a usage: 0 RGB displays, 1 printers, 2 RGB
    // displays, scanners and printers; other usages give an empty list.
    std::vector<std::string> fileProfileNames(int usage) const;
    bool hasFileProfile(const std::string& name) const;
    // The bytes a cached file profile was read from; empty when none.
    std::string fileProfileBytes(const std::string& name) const;

    std::uint8_t inputIntentsByName(const std::string& name) const;
    std::uint8_t outputIntentsByName(const std::string& name) const;
    std::uint8_t proofIntentsByName(const std::string& name) const;

    // The "desc" text for en/US; empty when missing or for no profile.
    static std::string getProfileDescription(cmsHPROFILE profile);
    // The serialised profile; empty for no profile.
    static std::string profileToBytes(cmsHPROFILE profile);
    // Bit i set when intent i (perceptual, relative, saturation, absolute)
    // is supported; direction 0 input, 1 output, 2 proof. 0 for no profile
    // or another direction.
    static std::uint8_t intentSupportMask(cmsHPROFILE profile, int direction);
    static std::uint8_t inputIntents(cmsHPROFILE profile);
    static std::uint8_t outputIntents(cmsHPROFILE profile);
    static std::uint8_t proofIntents(cmsHPROFILE profile);

    // Opens the 476-byte display profile of a matrix (see matrixprofile.h).
    // The caller owns the result.
    static cmsHPROFILE makeMatrixProfile(const Matrix3x3& rgbToXyz, bool gammaCurve, const std::string& name);
    // Null for empty bytes, a header whose size field disagrees with the
    // bytes, or data Little CMS rejects. The caller owns the result.
    static cmsHPROFILE openProfileFromBytes(const std::string& bytes);

    // Largest profile file read, so a stray path cannot exhaust memory.
    static constexpr std::size_t maxProfileFileSize = 32u << 20;
    // The whole regular file, in binary; empty when it cannot be read, is
    // empty or is larger than maxProfileFileSize.
    static std::string loadFileBytes(const std::string& path);

private:
    ICCStore();
    ~ICCStore();

    ICCStoreImpl* impl;
};

} // namespace kxengine
