// The RGB stage's copies of a tile for an edit sample buffer: the edit
// pipette's values at the point of the chain the subscriber's edit ID names,
// written to the same rectangle of the buffer's image or plane. Internal to
// the RGB stage; the application never passes a buffer.
#pragma once

#include "kxengine/core/workingspaces.h"
#include "kxengine/pipeline/rgbstagetile.h"

namespace kxengine {

class EditSampleBuffer;
class Imagefloat;
template <typename T>
class PlanarWhateverData;

class RgbStageEditCopies {
public:
    // Selects the buffer's image (buffer type 0) or plane (type 2) when its
    // edit ID is non-zero and allocates the copies; false leaves no copies
    // (no buffer, type 1, or no memory).
    bool select(EditSampleBuffer* buffer);
    int id() const { return editID; }
    bool active() const { return copies.planeCount() != 0; }
    PlanarWhateverData<float>* selectedPlane() const { return plane; }

    // Each copy runs only for its own edit IDs and buffer type.
    // IDs 1, 2 and 19: the encoded r, g, b (0..1) into three planes.
    void copyEncodedRgb(int forId, const RgbStageTile& tile, int width, int height);
    // IDs 12, 13 and 14: r, g or b encoded × 2^-16 into the plane.
    void copyEncodedChannels(const RgbStageTile& tile, int width, int height);
    // IDs 15, 16 and 17: the HSV hue (0..1).
    void copyHsvHue(const RgbStageTile& tile, int width, int height);
    // ID 18: the Lab hue on the hue-curve axis (0..1).
    void copyLabHue(const RgbStageTile& tile, int width, int height, const Matrix3x3& rgbToXyz);

    // The copies go to the tile's rectangle of the buffer, as far as the
    // buffer reaches.
    void store(const RgbStageTileRect& rect) const;
    void release() { copies.release(); }

private:
    int editID = 0;
    Imagefloat* image = nullptr;
    PlanarWhateverData<float>* plane = nullptr;
    RgbStageTile copies;
};

} // namespace kxengine
