// Display-encoded RGB (0..1) of a named output or working profile to plain
// CIE Lab (L* 0..100, not engine-scaled): the profile name picks a transfer
// curve and a working-space matrix from the profile store.
#pragma once

#include <string>

namespace kxengine {
namespace ColorMath {

// With useWorkingProfile the working profile's name picks both; otherwise the
// output profile's name does ("KXv4_sRGB", "KXv2_Medium", "KXv2_Large",
// "KXv2_Wide", "KXv2_Rec2020", as set in the engine options, and "ProPhoto",
// "AdobeRGB1998"); any other name decodes with a power 2.2 through the "sRGB"
// matrix. A negative component decoded by a power curve gives 0.
void labFromProfileRgb(const std::string& outputProfile, const std::string& workingProfile, float r, float g,
                       float b, float& lStar, float& aStar, float& bStar, bool useWorkingProfile);

} // namespace ColorMath
} // namespace kxengine
