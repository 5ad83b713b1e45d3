// Film simulation through a 3D colour lookup file, blended at Strength
// percent.
#pragma once

#include <string>

#include "kxengine/params/settingsfields.h"

#define KX_FILM_SIMULATION_ENABLED_FIELD(F) F(bool, Enabled, false, kxparams::Compared)

#define KX_FILM_SIMULATION_LOOKUP_FIELDS(F)                 \
    F(std::string, ClutFilename, "", kxparams::Compared)    \
    F(int, Strength, 100, kxparams::Compared)

#define KX_FILM_SIMULATION_FIELDS(F)         \
    KX_FILM_SIMULATION_ENABLED_FIELD(F)      \
    KX_FILM_SIMULATION_LOOKUP_FIELDS(F)

namespace kxengine {

struct FilmSimulationSettings {
    KX_SETTINGS_FIELDS(FilmSimulationSettings, KX_FILM_SIMULATION_FIELDS)

    // File name and strength only, for callers that compared Enabled already.
    bool equalsExceptEnabled(const FilmSimulationSettings& other) const
    {
        return KX_SETTINGS_FIELDS_EQUAL(FilmSimulationSettings, KX_FILM_SIMULATION_LOOKUP_FIELDS);
    }
    bool differsExceptEnabled(const FilmSimulationSettings& other) const { return !equalsExceptEnabled(other); }
};

} // namespace kxengine
