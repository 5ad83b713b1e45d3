// The picture of the colour-appearance stage: six float planes J, Q, M, C,
// sh (3276.8 × √J, the lightness form of the sharpening and detail tools)
// and h (hue in degrees, 0 … 360), with one row table per plane.
#pragma once

namespace kxengine {

class AppearancePlanes {
public:
    static constexpr int planeCount = 6;

    // When set, destruction leaves every buffer alone.
    bool notOwner = false;
    int width;
    int height;
    // One block of all six planes: only planes[0] is set. Otherwise one
    // block per plane.
    float* planes[planeCount] = {};
    float** J = nullptr;
    float** Q = nullptr;
    float** M = nullptr;
    float** C = nullptr;
    float** sh = nullptr;
    float** h = nullptr;

    // Tries one block first and falls back to six; a failure of the fallback
    // (or an impossible size) throws std::bad_alloc.
    AppearancePlanes(int width, int height);
    AppearancePlanes(const AppearancePlanes&) = delete;
    AppearancePlanes& operator=(const AppearancePlanes&) = delete;
    ~AppearancePlanes();

    // Copies the six planes from an object of the same size.
    void copyFrom(const AppearancePlanes& other);

    bool isOneBlock() const { return planes[0] != nullptr && planes[1] == nullptr; }
    float** rowTable(int plane) const;

private:
    void freeAll();
};

} // namespace kxengine
