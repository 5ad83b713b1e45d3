// A w x h Lab picture of one colour (engine units), for the tests.
#pragma once

#include "kxengine/core/labplanes.h"

inline kxengine::LabPlanes uniformLab(int w, int h, float L, float a, float b)
{
    kxengine::LabPlanes lab(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            lab.L[y][x] = L;
            lab.a[y][x] = a;
            lab.b[y][x] = b;
        }
    }
    return lab;
}
