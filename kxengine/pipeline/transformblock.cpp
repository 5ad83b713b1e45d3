// The transform block of a render: the picture enters the working space and
// goes through the position-independent full-picture tools and the geometry
// transform, at full size.
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/imagesource.h"

namespace kxengine {

void PipelineRun::runTransformBlock()
{
    ProcessingSettings& settings = job->settings;
    imageSource->convertToWorkingSpace(workingImage.get(), settings.colorManagement, whiteBalance);

    // Every later stage reads the luminance coefficients this sets.
    histogram = LUTu(65536, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    ops->computeLuminanceHistogram(workingImage.get(), settings, histogram);

    ops->removeHaze(workingImage.get(), settings.dehaze);
    ops->ToneMapFattal02(workingImage.get(), &settings.fattalToneMapping, 3, 0, nullptr, 0, 0, 0);

    const FramesMetaData* metadata = imageSource->frameMetadata();
    const int rotation = imageSource->rotationDegrees();
    if (!ops->hasAnyGeometryChange(width, height, rotation, metadata)) {
        return;
    }
    // Shading alone works in place; anything that moves pixels needs a
    // second picture.
    if (!ops->movesPixels() && ops->hasShadingCorrection()) {
        ops->applyGeometryTransform(workingImage.get(), workingImage.get(), 0, 0, 0, 0, width, height, width, height,
                                    metadata, rotation, true);
        return;
    }
    auto target = newPicture(width, height);
    ops->applyGeometryTransform(workingImage.get(), target.get(), 0, 0, 0, 0, width, height, width, height, metadata,
                                rotation, true);
    workingImage = std::move(target);
}

} // namespace kxengine
