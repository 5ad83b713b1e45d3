// The resampling transform: every output pixel mapped back into the source
// (perspective, lens distortion, rotation, radial distortion, per-channel
// scaling for chromatic aberration), sampled bicubic or bilinear, on the
// samples or on their logarithms, times the shading multipliers. Working
// RGB in, working RGB out; positions outside the source give black.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kxengine/core/assertion.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/geometry/geometrymapping.h"
#include "kxengine/geometry/logarithmiccopy.h"
#include "kxengine/geometry/resamplingkernels.h"
#include "kxengine/geometry/shadingcorrections.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

using resampling::Region;
using resampling::SourcePosition;

// What one call needs per pixel, set up once.
struct ResampleSetup {
    const float* const* planes[3];
    int sourceWidth;
    int sourceHeight;
    int sx;
    int sy;
    bool highQuality;
    bool logarithmic;
};

// The interpolated value of one plane at a position inside the source.
double samplePlane(const ResampleSetup& s, const float* const* rows, const SourcePosition& p)
{
    if (p.region == Region::Interior && s.highQuality) {
        float wx[4];
        float wy[4];
        resampling::cubicWeights(p.fx, wx);
        resampling::cubicWeights(p.fy, wy);
        return resampling::cubicPlane(rows, p.xc, p.yc, wx, wy);
    }
    return resampling::bilinearPlane(rows, p.xc, p.yc, p.fxd, p.fyd, s.sourceWidth, s.sourceHeight);
}

// The three planes at one position, sharing the weights.
void sampleThreePlanes(const ResampleSetup& s, const SourcePosition& p, double out[3])
{
    if (p.region == Region::Interior && s.highQuality) {
        float wx[4];
        float wy[4];
        resampling::cubicWeights(p.fx, wx);
        resampling::cubicWeights(p.fy, wy);
        float values[3];
        resampling::cubicThreePlanes(s.planes, p.xc, p.yc, wx, wy, values);
        out[0] = values[0];
        out[1] = values[1];
        out[2] = values[2];
        return;
    }
    for (int c = 0; c < 3; ++c) {
        out[c] = resampling::bilinearPlane(s.planes[c], p.xc, p.yc, p.fxd, p.fyd, s.sourceWidth, s.sourceHeight);
    }
}

// One strip of an output row: black where the position fell outside the
// source, else the interpolated value (passed through exp on logarithms,
// four samples at a time) times the gain.
void finishStrip(const ResampleSetup& s, const double* values, const unsigned char* inside, const double* gain,
                 float* out, int count, float* scratch)
{
    if (!s.logarithmic) {
        for (int i = 0; i < count; ++i) {
            out[i] = inside[i] ? static_cast<float>(values[i] * gain[i]) : 0.f;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        scratch[i] = inside[i] ? static_cast<float>(values[i]) : 0.f;
    }
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const vfloat v = LVFU(scratch + i);
        STVFU(scratch + i, vself(v <= F2V(-104.f), F2V(0.f), fastExpf(v)));
    }
    for (; i < count; ++i) {
        scratch[i] = resampling::expOfLog(scratch[i]);
    }
    for (i = 0; i < count; ++i) {
        out[i] = inside[i] ? static_cast<float>(scratch[i] * gain[i]) : 0.f;
    }
}

// The shading multipliers of one output row, on the mapped positions: the
// vignetting distance is taken from the rotated, scaled output position and
// the distortion factor.
class RowGain {
public:
    RowGain(const ImageOps& ops, int W, int H, int FW, int FH, double autoFill, const GeometryMapping& mapping)
        : vignette(prepareVignettingShape(W, H, ops.settings->vignetting)), scale(autoFill),
          cosine(mapping.rotationCos()), sine(mapping.rotationSin()), vignetting(ops.hasVignettingCorrection()),
          graduated(ops.hasGraduatedFilter()), postCrop(ops.hasPostCropVignette())
    {
        if (graduated) {
            prepareGraduatedFilter(W, H, ops.settings->graduatedFilter, filter);
        }
        if (postCrop) {
            const PcVignetteSettings& pc = ops.settings->pcVignette;
            preparePostCropVignette(FW, FH, W, H, pc.Strength, pc.Feather, pc.Roundness, ops.settings->crop,
                                    frame);
        }
    }

    bool any() const { return vignetting || graduated || postCrop; }

    // The gains of width pixels from full-picture column cx on, in row cy + y.
    void fill(int cx, int cy, int y, const double* f, double* gain, int width) const
    {
        for (int x = 0; x < width; ++x) {
            gain[x] = 1.0;
        }
        if (vignetting) {
            const double Q = (y + cy - vignette.centreY) * scale;
            for (int x = 0; x < width; ++x) {
                const double P = (x + cx - vignette.centreX) * scale;
                const double u = P * cosine - Q * sine;
                const double v = P * sine + Q * cosine;
                gain[x] = vignettingMultiplier(vignette, std::sqrt(u * u + v * v) * f[x]);
            }
        }
        if (graduated) {
            for (int x = 0; x < width; ++x) {
                gain[x] *= ImageOps::graduatedFilterFactor(filter, cx + x, cy + y);
            }
        }
        if (postCrop) {
            for (int x = 0; x < width; ++x) {
                gain[x] *= postCropVignetteFactor(frame, cx + x, cy + y);
            }
        }
    }

private:
    VignettingShape vignette;
    GraduatedFilterData filter;
    PostCropVignetteData frame;
    double scale;
    double cosine;
    double sine;
    bool vignetting;
    bool graduated;
    bool postCrop;
};

} // namespace

void ImageOps::transformGeometry(bool highQuality, Imagefloat* source, Imagefloat* destination, int cx, int cy,
                                 int sx, int sy, int W, int H, int FW, int FH, const LensCorrection* correction,
                                 bool sourceMayBeOverwritten) const
{
    KX_ASSERT(source != destination);
    const bool scalesChannels = highQuality && hasChromaticAberrationCorrection();
    const double offsets[3] = {scalesChannels ? settings->caCorrection.Red : 0.0, 0.0,
                               scalesChannels ? settings->caCorrection.Blue : 0.0};
    const double autoFill = settings->transformOptions.AutoFill ? computeAutoFillScale(W, H, correction) : 1.0;
    const GeometryMapping mapping(*this, W, H, autoFill, correction);
    const RowGain rowGain(*this, W, H, FW, FH, autoFill, mapping);

    // Logarithmic mode reads a logarithmic copy, in place when allowed.
    const bool logarithmic = highQuality && settings->transformOptions.InterpolationSpace == "log";
    std::unique_ptr<Imagefloat> logCopy;
    const Imagefloat* read = logarithmic ? logarithmicSource(source, sourceMayBeOverwritten, logCopy) : source;
    const ResampleSetup setup{{read->r.ptrs, read->g.ptrs, read->b.ptrs},
                              read->getWidth(),
                              read->getHeight(),
                              sx,
                              sy,
                              highQuality,
                              logarithmic};

    const int width = destination->getWidth();
    const int height = destination->getHeight();
    if (width <= 0 || height <= 0) {
        return;
    }
    // Output strips a few hundred pixels wide: the source rows one strip row
    // reads stay in the cache for the next.
    constexpr int strip = 512;
    std::vector<double> dx(strip);
    std::vector<double> dy(strip);
    std::vector<double> f(strip);
    std::vector<double> gain(strip, 1.0);
    std::vector<double> values[3] = {std::vector<double>(strip), std::vector<double>(strip),
                                     std::vector<double>(strip)};
    std::vector<unsigned char> inside[3] = {std::vector<unsigned char>(strip), std::vector<unsigned char>(strip),
                                            std::vector<unsigned char>(strip)};
    std::vector<float> scratch(strip);
    float* const* out[3] = {destination->r.ptrs, destination->g.ptrs, destination->b.ptrs};

    for (int x0 = 0; x0 < width; x0 += strip) {
        const int count = std::min(strip, width - x0);
        for (int y = 0; y < height; ++y) {
            for (int i = 0; i < count; ++i) {
                dx[i] = x0 + i + cx;
                dy[i] = y + cy;
            }
            mapping.mapPoints(dx.data(), dy.data(), f.data(), count);
            if (rowGain.any()) {
                rowGain.fill(cx + x0, cy, y, f.data(), gain.data(), count);
            }
            if (!scalesChannels) {
                for (int i = 0; i < count; ++i) {
                    const SourcePosition p =
                        resampling::locate(mapping.sourceX(dx[i], f[i], 0.0), mapping.sourceY(dy[i], f[i], 0.0), sx,
                                           sy, setup.sourceWidth, setup.sourceHeight);
                    inside[0][i] = p.region != Region::Outside;
                    if (inside[0][i]) {
                        double sampled[3];
                        sampleThreePlanes(setup, p, sampled);
                        values[0][i] = sampled[0];
                        values[1][i] = sampled[1];
                        values[2][i] = sampled[2];
                    }
                }
                inside[1] = inside[2] = inside[0];
            } else {
                // Each channel at its own radius.
                for (int c = 0; c < 3; ++c) {
                    for (int i = 0; i < count; ++i) {
                        const SourcePosition p = resampling::locate(mapping.sourceX(dx[i], f[i], offsets[c]),
                                                                    mapping.sourceY(dy[i], f[i], offsets[c]), sx,
                                                                    sy, setup.sourceWidth, setup.sourceHeight);
                        inside[c][i] = p.region != Region::Outside;
                        if (inside[c][i]) {
                            values[c][i] = samplePlane(setup, setup.planes[c], p);
                        }
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                finishStrip(setup, values[c].data(), inside[c].data(), gain.data(), out[c][y] + x0, count,
                            scratch.data());
            }
        }
    }
}

} // namespace kxengine
