#include "kxengine/core/enginestartup.h"

#include <fftw3.h>

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/gammacurves.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/curves/perceptualtonecurve.h"
#include "kxengine/params/parametermodule.h"

namespace kxengine {

int initialiseEngine()
{
    // The record lives to the end of the process; a second call keeps the
    // first record, which worker threads may already be reading.
    if (!engineOptions) {
        engineOptions = new EngineOptions;
    }
    initParameterModule();
    initPerceptualToneCurve();
    // Reads denoiseGammaChoice, so it comes after the options.
    ColorMath::initTables();
    return 0;
}

void shutdownEngine()
{
    cleanupParameterModule();
    ColorMath::releaseTables();
    fftwf_cleanup();
}

} // namespace kxengine
