// The abstract storage interface of every image: allocation, quarter turns,
// mirrors and the statistics behind histograms and white balance.
// Sample scale of every statistic: 0 … 65535 (8-bit samples × 257).
#pragma once

#include "kxengine/core/imagedimensions.h"
#include "kxengine/core/pixelcoordinate.h"

namespace kxengine {

template <typename T>
class LUT;

// What a white-balance estimate would be given. No storage estimates, so
// these only travel from the image source to the default answer 1, 1, 1.
struct WhiteBalanceEstimateInputs {
    double referenceTemperature = 0.0;
    double referenceGreen = 0.0;
    double estimatedTemperature = 0.0;
    double estimatedGreen = 0.0;
    double quality = 0.0;
    int regionX = 0;
    int regionY = 0;
    int regionWidth = 0;
    int regionHeight = 0;
    int centreX = 0;
    int centreY = 0;
    int boxWidth = 0;
    int boxHeight = 0;
};

// A storage never throws on allocation: a failed allocate or quarter turn
// leaves it empty with width and height −1, and callers test for −1.
class ImageDatas : virtual public ImageDimensions {
public:
    virtual ~ImageDatas() = default;

    // Slot order matters to nobody at run time, but keep it as listed.
    virtual void allocate(int width, int height) { (void)width, (void)height; }
    virtual void rotate(int degrees) { (void)degrees; }
    virtual void release() { allocate(0, 0); }
    virtual void hflip() {}
    virtual void vflip() {}
    virtual void emptyHook() {}
    virtual void stretchRange(float min, float max) { (void)min, (void)max; }

    // Clears histogram, bins every pixel through the histogram curve (red and
    // blue add 1, green adds 2), and sums the pixels with no sample above 64000.
    virtual void computeHistogram(double& sumR, double& sumG, double& sumB, int& count, LUT<unsigned>& histogram,
                                  int compression) const
    {
        (void)sumR, (void)sumG, (void)sumB, (void)count, (void)histogram, (void)compression;
    }

    // Sums each channel at its own list of displayed points, mapped through
    // the transform mask; points outside the picture are skipped.
    virtual void sumSpotWhiteBalance(double& reds, double& greens, double& blues, int& redCount, int& greenCount,
                                     int& blueCount, const PixelCoordinateList& redPoints,
                                     const PixelCoordinateList& greenPoints, const PixelCoordinateList& bluePoints,
                                     int transform) const
    {
        (void)reds, (void)greens, (void)blues, (void)redCount, (void)greenCount, (void)blueCount;
        (void)redPoints, (void)greenPoints, (void)bluePoints, (void)transform;
    }

    // Channel means over the pixels with no sample above 64000; 1, 1, 1 when
    // no pixel counts (a neutral multiplier rather than 0 / 0).
    virtual void averageUnclipped(double& avgR, double& avgG, double& avgB) const
    {
        avgR = avgG = avgB = 1.0;
    }

    virtual void estimateWhiteBalance(WhiteBalanceEstimateInputs& inputs, double& r, double& g, double& b) const
    {
        (void)inputs;
        r = g = b = 1.0;
    }
};

} // namespace kxengine
