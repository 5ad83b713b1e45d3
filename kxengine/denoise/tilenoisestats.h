// The eleven results of ImageOps::estimateTileChromaNoise for one sample
// region, in the order it writes them, all 0 until measured. Sigmas in the
// units of the decomposed a and b planes; chroma and lightness in engine Lab
// units of the half-size planes.
#pragma once

namespace kxengine {

struct TileNoiseStats {
    float chromaSigma = 0.f;
    // Detail planes accumulated per channel (15 for 5 levels).
    int directionCount = 0;
    float largestSigmaA = 0.f;
    float largestSigmaB = 0.f;
    float smallestSigmaA = 0.f;
    float smallestSigmaB = 0.f;
    float meanChroma = 0.f;
    float meanLightness = 0.f;
    // Mean chroma of the reddish pixels above a chroma of 10000.
    float highChromaMean = 0.f;
    // Mean chroma and share of the warm pixels below 10000.
    float lowChromaMean = 0.f;
    float lowChromaFraction = 0.f;
};

} // namespace kxengine
