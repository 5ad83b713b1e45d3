// Film simulation in the RGB stage: each tile through a 3D colour lookup
// table, blended by the strength. Engine RGB.
#include "kxengine/pipeline/rgbstagesteps.h"

namespace kxengine {
namespace rgbstage {

void prepareFilmSimulation(RgbStageContext& context)
{
    // Waits for its tool (film simulation): asks the store for no table yet.
    (void)context;
}

void applyFilmSimulationTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height)
{
    // Waits for its tool (film simulation): leaves the tile unchanged.
    (void)context, (void)r, (void)g, (void)b, (void)width, (void)height;
}

void releaseFilmSimulation(RgbStageContext& context)
{
    // Waits for its tool (film simulation): holds no table handle yet.
    (void)context;
}

} // namespace rgbstage
} // namespace kxengine
