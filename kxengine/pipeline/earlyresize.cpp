// The early resize: when the job allows it and the record resizes, the
// picture is brought to its output size right after the transform block, so
// that noise reduction and every output stage work on the small picture.
// Resampling is done on the Lab form of the picture.
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/outputstages.h"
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
        labPicture = cropLab(*labPicture, settings.crop);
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
    workingImage = newPicture(width, height);
    ops->labToRgb(labPicture.get(), workingImage.get(), workingProfile);
}

} // namespace kxengine
