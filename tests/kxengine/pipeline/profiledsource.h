// A standard image source that carries a DNG camera profile, as a raw
// source would: its profile query loads the profile through the store and
// prepares the render's apply state from the colour-management options
// (tone curve, look table, baseline exposure).
#pragma once

#include <string>

#include <QImage>

#include "kxengine/curves/dngcameraprofilestore.h"
#include "kxengine/params/colormanagementsettings.h"
#include "kxengine/sources/stdimagesource.h"

namespace pipelinetest {

class ProfiledSource : public kxengine::StdImageSource {
public:
    explicit ProfiledSource(std::string profilePath) : profilePath(std::move(profilePath)) {}

    const kxengine::DngCameraProfile* cameraProfileFor(const kxengine::ColorManagementSettings& colorManagement,
                                                       kxengine::DngProfileApplyState& state) const override
    {
        const kxengine::DngCameraProfile* profile = kxengine::DngCameraProfileStore::instance().profileFor(profilePath);
        if (profile) {
            profile->prepareApplyState(colorManagement.WorkingProfile, colorManagement.CameraProfileOption1,
                                       colorManagement.CameraProfileOption2, colorManagement.CameraProfileOption3,
                                       state);
        }
        return profile;
    }

private:
    std::string profilePath;
};

// A loaded source of picture with the profile; the caller owns its one
// reference. Null when the picture does not load.
inline ProfiledSource* profiledSource(const QImage& picture, const std::string& profilePath)
{
    QImage copy = picture;
    auto* source = new ProfiledSource(profilePath);
    if (source->loadFromQImage(&copy, "photo.png") != 0) {
        delete source;
        return nullptr;
    }
    return source;
}

} // namespace pipelinetest
