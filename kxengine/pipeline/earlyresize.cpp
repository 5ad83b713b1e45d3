// The early resize: when the job allows it and the record resizes, the
// picture is brought to its output size right after the transform block, so
// that noise reduction and every output stage work on the small picture.
// Resampling is done on the Lab form of the picture.
#include <algorithm>
#include <new>

#include "kxengine/core/assertion.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/resizerecordrewrite.h"

namespace kxengine {

void PipelineRun::runEarlyResize()
{
    ProcessingSettings& settings = job->settings;
    const std::string& workingProfile = settings.colorManagement.WorkingProfile;

    int targetWidth = width;
    int targetHeight = height;
    const float scale = ImageOps::computeOutputScale(&settings, width, height, targetWidth, targetHeight);

    auto labPicture = std::make_unique<LabPlanes>(width, height);
    ops->rgbToLab(workingImage.get(), labPicture.get(), workingProfile);
    // Not read again: the picture comes back from Lab at its new size.
    workingImage.reset();

    if (settings.crop.Enabled) {
        const CropSettings& crop = settings.crop;
        // The preparation fitted the crop inside the picture.
        KX_ASSERT(crop.X >= 0 && crop.Y >= 0 && crop.X + crop.Width <= width && crop.Y + crop.Height <= height);
        auto cropped = std::make_unique<LabPlanes>(crop.Width, crop.Height);
        for (int y = 0; y < crop.Height; ++y) {
            const int sy = crop.Y + y;
            std::copy_n(labPicture->L[sy] + crop.X, crop.Width, cropped->L[y]);
            std::copy_n(labPicture->a[sy] + crop.X, crop.Width, cropped->a[y]);
            std::copy_n(labPicture->b[sy] + crop.X, crop.Width, cropped->b[y]);
        }
        labPicture = std::move(cropped);
    }

    // The full size, not the cropped one, decides whether this would enlarge.
    if (settings.resize.AllowUpscaling || (width >= targetWidth && height >= targetHeight)) {
        auto resized = std::make_unique<LabPlanes>(targetWidth, targetHeight);
        ops->lanczosResampleLab(labPicture.get(), resized.get(), scale);
        labPicture = std::move(resized);
    }

    rewriteRecordForResize(settings, scale, lumaNoiseCurve);

    width = labPicture->width;
    height = labPicture->height;
    workingImage = std::make_unique<Imagefloat>(width, height);
    if (workingImage->getWidth() != width || workingImage->getHeight() != height) {
        // The image class reports a failed allocation by staying empty.
        throw std::bad_alloc();
    }
    ops->labToRgb(labPicture.get(), workingImage.get(), workingProfile);
}

} // namespace kxengine
