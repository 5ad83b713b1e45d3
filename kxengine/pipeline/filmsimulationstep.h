// Film simulation in the RGB stage: each tile row through a 3D colour lookup
// table, in the table's own working space, sRGB-encoded on the way in and
// decoded on the way out, blended with the pixel by the strength. Engine RGB
// of the working space; tile planes have a row stride of `stride`.
#pragma once

#include <string>

#include "kxengine/colour/colorlut3d.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/core/workingspaces.h"

namespace kxengine {

class ColorLut3DStore;
struct FilmSimulationSettings;

struct FilmSimulation {
    // Empty when there is no table to apply.
    ColorLut3DHandle table;
    // Percent / 100.
    float strength = 1.f;
    // The table is defined in the working space: no conversion.
    bool sameSpace = true;
    // Working RGB → XYZ → table RGB, and back; four lanes per coefficient.
    vfloat toTable[2][3][3] = {};
    vfloat fromTable[2][3][3] = {};
    float toTableF[2][3][3] = {};
    float fromTableF[2][3][3] = {};

    bool active() const { return table && table->isValid(); }
};

// Asks store for the table of the group's file when it is enabled and names
// one; otherwise no table (and no question).
FilmSimulation filmSimulationFor(const FilmSimulationSettings& settings, const std::string& workingProfile,
                                 ColorLut3DStore& store);
// The step with a given table (which may be empty).
FilmSimulation filmSimulationWith(ColorLut3DHandle table, int strengthPercent, const std::string& workingProfile);

// A pixel whose three channels are all outside 0..65535 keeps its values.
void applyFilmSimulationTile(const FilmSimulation& film, float* r, float* g, float* b, int width, int height,
                             int stride);

} // namespace kxengine
