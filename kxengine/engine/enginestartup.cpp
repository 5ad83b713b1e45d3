#include "kxengine/engine/enginestartup.h"

#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/gammacurves.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/fftwplans.h"
#include "kxengine/curves/perceptualtonecurve.h"
#include "kxengine/params/parametermodule.h"

namespace kxengine {

namespace {
// Only start-up and shutdown touch it, both on the GUI thread.
bool engineStarted = false;
} // namespace

int initialiseEngine()
{
    // The record lives to the end of the process; a second call keeps the
    // first record, which worker threads may already be reading.
    if (!engineOptions) {
        engineOptions = new EngineOptions;
    }
    // Nor may it rebuild the tables: refilling reallocates them under readers.
    if (engineStarted) {
        return 0;
    }
    initParameterModule();
    initPerceptualToneCurve();
    // Reads denoiseGammaChoice, so it comes after the options.
    ColorMath::initTables();
    engineStarted = true;
    return 0;
}

void shutdownEngine()
{
    cleanupParameterModule();
    ColorMath::releaseTables();
    releaseFftwPlans();
    engineStarted = false;
}

} // namespace kxengine
