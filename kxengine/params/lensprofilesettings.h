// Lens correction: LcMode picks none (0), a lens-database match taken from
// the picture's metadata ("lfauto", 1) or from CameraMake, CameraModel and
// Lens ("lfmanual", 2), or the profile file LcpFile ("lcp", 3). The Use*
// flags say which of the correction's parts are applied.
#pragma once

#include <string>
#include <vector>

#include "kxengine/params/settingsfields.h"

#define KX_LENS_PROFILE_FIELDS(F)                          \
    F(int, LcMode, 0, kxparams::Compared)                  \
    F(std::string, LcpFile, "", kxparams::Compared)        \
    F(bool, UseDistortion, true, kxparams::Compared)       \
    F(bool, UseVignette, true, kxparams::Compared)         \
    F(bool, useCA, false, kxparams::Compared)              \
    F(std::string, CameraMake, "", kxparams::Compared)     \
    F(std::string, CameraModel, "", kxparams::Compared)    \
    F(std::string, Lens, "", kxparams::Compared)

namespace kxengine {

struct LensProfileSettings {
    KX_SETTINGS_FIELDS(LensProfileSettings, KX_LENS_PROFILE_FIELDS)

    bool usesLensDatabase() const { return LcMode == 1 || LcMode == 2; }
    bool isAutoMatch() const { return LcMode == 1; }
    bool isManualMatch() const { return LcMode == 2; }
    bool hasProfileFile() const { return LcMode == 3 && !LcpFile.empty(); }

    // "none", "lfauto", "lfmanual", "lcp", by mode index; built once.
    static const std::vector<std::string>& modeNames();
    // The name of a mode index; empty outside 0..3.
    static std::string modeName(int index);
    // Index of the first name equal to name; 0 ("none") when there is none.
    static int modeFromName(const std::string& name);
};

} // namespace kxengine
