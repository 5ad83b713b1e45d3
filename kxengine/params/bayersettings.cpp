/*
 * Copies the secondary options one by one from a default-constructed BayerSettings, leaving the
 * other fields as they were.
 */
#include "kxengine/params/bayersettings.h"

namespace kxengine {

void BayerSettings::resetSecondaryOptions()
{
    static const BayerSettings defaults;
    // A secondary field added to the list needs its own line here, or a reset keeps its old value.
    SecondaryOption1 = defaults.SecondaryOption1;
    SecondaryValue1 = defaults.SecondaryValue1;
    SecondaryValue2 = defaults.SecondaryValue2;
    SecondaryFlag1 = defaults.SecondaryFlag1;
    SecondaryFlag2 = defaults.SecondaryFlag2;
    SecondaryFlag3 = defaults.SecondaryFlag3;
    SecondaryFlag4 = defaults.SecondaryFlag4;
    SecondaryValue3 = defaults.SecondaryValue3;
    SecondaryFlag5 = defaults.SecondaryFlag5;
    SecondaryFlag6 = defaults.SecondaryFlag6;
    SecondaryFlag7 = defaults.SecondaryFlag7;
    SecondaryMethod = defaults.SecondaryMethod;
}

} // namespace kxengine
