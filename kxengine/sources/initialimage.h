// The outer interface of a decoded picture: its file name, embedded profile
// and metadata, the down-cast to the full image source, and the reference
// hooks. The hooks do nothing here; ImageSource counts.
#pragma once

#include <string>

#include <lcms2.h>

namespace kxengine {

class FramesData;
class ImageSource;

class InitialImage {
public:
    InitialImage() = default;
    InitialImage(const InitialImage&) = delete;
    InitialImage& operator=(const InitialImage&) = delete;
    virtual ~InitialImage() = default;

    virtual std::string sourceName() const = 0;
    virtual cmsHPROFILE inputIccProfile() const = 0;
    virtual FramesData* frameMetadata() const = 0;
    virtual ImageSource* asImageSource() = 0;
    virtual void addReference() {}
    virtual void releaseReference() {}
};

} // namespace kxengine
