// What bad-pixel correction and defringe share: a pixel whose chroma departs
// from a smoothed reference is replaced by the mean of its square window,
// each pixel weighted by 1 / (its departure + the picture's mean departure).
// Planes are W x H row tables; chroma in engine units (or the appearance
// picture's Cartesian chroma).
#pragma once

namespace kxengine {

// The window's half-width ceil(2 radius): 0 for a negative or NaN radius,
// never more than the picture needs.
int chromaWindowReach(double radius, int W, int H);

// The mean of a plane, summed in double.
double planeMean(const float* const* plane, int W, int H);

// Every departure d becomes the weight 1 / (d + mean).
void departuresToWeights(float** plane, int W, int H, float mean);

struct WindowSums {
    float weight = 0.f;
    float a = 0.f;
    float b = 0.f;
};

// Sums of weight, weight * a and weight * b over the window of the given
// reach around (row i, column j), clipped to the picture, row by row.
WindowSums windowSums(const float* const* weight, const float* const* a, const float* const* b, int i, int j,
                      int reach, int W, int H);

} // namespace kxengine
