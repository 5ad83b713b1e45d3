// Film simulation in the RGB stage: each tile through a 3D colour lookup
// table, blended by the strength. Engine RGB.
#include "kxengine/colour/colorlut3dstore.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/rgbstagesteps.h"
#include "kxengine/pipeline/rgbstagetile.h"

namespace kxengine {
namespace rgbstage {

void prepareFilmSimulation(RgbStageContext& context)
{
    const ProcessingSettings& record = context.settings;
    context.film = filmSimulationFor(record.filmSimulation, record.colorManagement.WorkingProfile,
                                     ColorLut3DStore::instance());
}

void applyFilmSimulationTile(const RgbStageContext& context, float* r, float* g, float* b, int width, int height)
{
    kxengine::applyFilmSimulationTile(context.film, r, g, b, width, height, rgbStageTileSize);
}

void releaseFilmSimulation(RgbStageContext& context)
{
    context.film.table.reset();
}

} // namespace rgbstage
} // namespace kxengine
