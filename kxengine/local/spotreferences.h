// The reference values of one local-adjustment spot: the colour and
// lightness its scope compares against (L*a*b* units, hue in radians), the
// structure of its centre and its mean luminance (0 … 1). The output step
// owns them; the spot processing reads them and rewrites them on a refresh.
#pragma once

namespace kxengine {

struct SpotReferences {
    double hueBlurred = 0.0;
    double chromaBlurred = 0.0;
    double lightnessBlurred = 0.0;
    double hue = 0.0;
    double chroma = 0.0;
    double lightness = 0.0;
    double structure = 0.0;
    float meanLuminance = 0.f;
};

} // namespace kxengine
