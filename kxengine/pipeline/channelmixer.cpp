// RGB channel mixer; see channelmixer.h.
#include "kxengine/pipeline/channelmixer.h"

#include <cstddef>

#include "kxengine/core/vfloat.h"
#include "kxengine/pipeline/rgbstagelookup.h"

namespace kxengine {

namespace {

// Serves both float and four-lane pixels, so the single-pixel and tile paths share one order of
// operations.
template <typename V, typename W>
inline void mixKernel(const W (&m)[3][3], V& r, V& g, V& b)
{
    // Adding to V{} puts 100 in every lane of a vector and also works for a plain float.
    const V hundred = V{} + 100.f;
    // All three sums are finished before r, g or b is written, because each row needs the incoming
    // channels. With weights 50, 50, 0, red 1000 and green 3000 give (50000 + 150000) / 100 =
    // 2000.
    const V nr = (m[0][0] * r + m[0][1] * g + m[0][2] * b) / hundred;
    const V ng = (m[1][0] * r + m[1][1] * g + m[1][2] * b) / hundred;
    const V nb = (m[2][0] * r + m[2][1] * g + m[2][2] * b) / hundred;
    r = nr;
    g = ng;
    b = nb;
}

} // namespace

bool channelMixerChangesPicture(const ChannelMixerSettings& mixer)
{
    return mixer.Enabled
           && !(mixer.Red == ChannelMixerRow{1000, 0, 0} && mixer.Green == ChannelMixerRow{0, 1000, 0}
                && mixer.Blue == ChannelMixerRow{0, 0, 1000});
}

ChannelMixerWeights channelMixerWeights(const ChannelMixerSettings& mixer)
{
    ChannelMixerWeights w;
    const ChannelMixerRow* rows[3] = {&mixer.Red, &mixer.Green, &mixer.Blue};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // A coefficient of 1000 becomes 100 here, and the division by 100 in mixKernel brings
            // it to 1.
            w.m[i][j] = static_cast<float>((*rows[i])[j]) / 10.f;
        }
    }
    return w;
}

void mixChannels(const ChannelMixerWeights& w, float& r, float& g, float& b)
{
    mixKernel(w.m, r, g, b);
}

void mixChannelsTile(const ChannelMixerWeights& w, float* r, float* g, float* b, int width, int height, int stride)
{
    // The weights are spread over the lanes once per tile, not once per group of pixels.
    vfloat mv[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            mv[i][j] = F2V(w.m[i][j]);
        }
    }
    rgbstage::forEachTilePixel(
        r, g, b, width, height, stride, [&w](float& rr, float& gg, float& bb) { mixChannels(w, rr, gg, bb); },
        [&mv](vfloat& vr, vfloat& vg, vfloat& vb) {
            mixKernel(mv, vr, vg, vb);
            return true;
        });
}

} // namespace kxengine
