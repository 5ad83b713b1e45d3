// The standard image source: load from the toolkit's picture, region fetch
// with mirrors, working-space conversion, white balance and the exposure
// histogram. Every statistic reads 8-bit samples × 257.

#include "kxengine/sources/stdimagesource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QImage>

#include "kxengine/LUT.h"
#include "kxengine/colour/matrixshaperconversion.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/fileextension.h"
#include "kxengine/core/histogramcurve.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/image16.h"
#include "kxengine/core/image8.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/previewregion.h"
#include "kxengine/core/transformmask.h"
#include "kxengine/params/colormanagementsettings.h"
#include "kxengine/sources/framesdata.h"
#include "kxengine/sources/scaleddimensions.h"

namespace kxengine {

namespace {

// Loads a toolkit picture into an 8-bit image with its metadata, turns it upright, and answers
// region, white balance and histogram requests from that image. A load replaces image, metadata
// and embedded profile together and empties the cached white balance multipliers, which a mutex
// guards. Region fetches fill a float image owned by the caller, and a separate step converts that
// image to the working space using the profile kept from the load. Most requests also cope with a
// source that has no image yet.
constexpr int histogramCompression = 3;
// 65536 levels shifted right by 3 make 8192 bins of 8 levels each. The shift is handed to callers
// as compression, so they can map a bin back to a level.
constexpr int histogramBins = 65536 >> histogramCompression;

// Bin of a sample on the 16-bit scale; NaN counts as 0.
inline int histogramBin(const LUT<float>& curve, float v)
{
    // The comparison of v with itself fails for NaN alone, which keeps NaN out of the table
    // look-up.
    const float d = curve[v == v ? v : 0.f];
    if (!(d > 0.f)) {
        return 0;
    }
    // Tested while still a float, because casting a value too large for int is undefined. A curve
    // value of 65535 gives 65535 >> 3 = 8191, the last bin; 65536 and above land there too.
    if (d >= float(histogramBins << histogramCompression)) {
        return histogramBins - 1;
    }
    return std::min(static_cast<int>(d) >> histogramCompression, histogramBins - 1);
}

// rowAt(y) must return something iterable that holds the row pointers of line y, each with at
// least width samples. bins needs histogramBins entries, the range histogramBin keeps to.
template <typename Row>
void binPlanes(const LUT<float>& curve, int width, int height, Row rowAt, std::vector<unsigned>& bins)
{
    for (int y = 0; y < height; ++y) {
        for (const float* row : rowAt(y)) {
            for (int x = 0; x < width; ++x) {
                ++bins[histogramBin(curve, row[x])];
            }
        }
    }
}

cmsHTRANSFORM rgbFloatTransform(cmsHPROFILE in, cmsHPROFILE out)
{
    if (!in || !out) {
        return nullptr;
    }
    // Dropping the one-pixel cache lets several threads share the transform, and dropping
    // optimisation keeps the float pipeline from being replaced by a resampled table. The caller
    // owns the result and must delete it.
    return cmsCreateTransform(in, TYPE_RGB_FLT, out, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                              cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
}

bool finiteTriple(double r, double g, double b)
{
    return std::isfinite(r) && std::isfinite(g) && std::isfinite(b);
}

} // namespace

int uprightTurnDegrees(const FramesMetaData& metadata)
{
    // Orientation is read from frame 0 and only when that frame has Exif data. Texts other than
    // the three rotations, mirrored ones included, give 0 and leave the picture as stored.
    if (!metadata.hasExif(0)) {
        return 0;
    }
    const std::string orientation = metadata.getOrientation(0);
    if (orientation == "Rotate 90 CW") {
        return 90;
    }
    if (orientation == "Rotate 180") {
        return 180;
    }
    return orientation == "Rotate 270 CW" ? 270 : 0;
}

StdImageSource::~StdImageSource()
{
    // Metadata and image belong to the source. The embedded profile is a handle obtained from the
    // image and is not closed here.
    delete metadata;
    delete image;
}

int StdImageSource::loadFromQImage(QImage* picture, const std::string& path)
{
    return loadPicture(picture, path, std::nullopt);
}

int StdImageSource::loadFromQImage(QImage* picture, const std::string& path, std::string_view fileBytes)
{
    return loadPicture(picture, path, fileBytes);
}

int StdImageSource::loadPicture(QImage* picture, const std::string& path, std::optional<std::string_view> fileBytes)
{
    fileName = path;
    if (!picture || picture->isNull()) {
        return 6;
    }
    // The loader reads 32-bit RGB rows; a picture decoded into any other
    // format (ARGB from a PNG with transparency, 24-bit, grey, indexed) is
    // converted once here, so it renders instead of being refused.
    QImage converted;
    // Points either to the caller's picture or to converted, which is declared outside the if so
    // that it lives until the pixels have been read.
    const QImage* rgb32 = picture;
    if (picture->format() != QImage::Format_RGB32) {
        converted = picture->convertToFormat(QImage::Format_RGB32);
        if (converted.isNull() || converted.format() != QImage::Format_RGB32) {
            return 6;
        }
        rgb32 = &converted;
    }

    // A reload replaces everything the previous picture left.
    delete metadata;
    // The refusals above return before this point, so the earlier picture survives them, although
    // fileName has already changed. A failure of the Image8 load below comes later and leaves the
    // source without image, metadata or profile.
    metadata = nullptr;
    delete image;
    image = nullptr;
    embeddedProfile = nullptr;
    {
        std::lock_guard<std::mutex> lock(autoMultiplierLock);
        // −1 in the first entry marks the cache as empty, so the next automatic white balance
        // measures the new picture.
        cachedAutoMultipliers[0] = cachedAutoMultipliers[1] = cachedAutoMultipliers[2] = -1.0;
    }

    Image8* picture8 = new Image8;
    picture8->setSampleFormat(SAMPLEFORMAT_8);
    picture8->setSampleArrangement(SAMPLEARRANGEMENT_INTERLEAVED);
    const int code = picture8->loadFromQImage(*rgb32);
    if (code != 0) {
        delete picture8;
        return code;
    }
    // Ownership passes to the source once the load has succeeded; until then picture8 has to be
    // deleted by hand.
    image = picture8;
    embeddedProfile = picture8->getEmbeddedProfile();

    // The test asks whether bytes were handed over, not whether there are any: an empty view still
    // selects the constructor that takes bytes.
    metadata = fileBytes ? new FramesData(path, *fileBytes, false) : new FramesData(path, false);
    // The turn is applied to the stored image once, so later size queries and region fetches work
    // on the upright picture and their transform comes on top of it.
    if (const int turn = uprightTurnDegrees(*metadata)) {
        image->rotate(turn);
    }
    whiteBalance = WhiteBalanceModel::fromMultipliers(1.0, 1.0, 1.0, 1.0);
    return 0;
}

void StdImageSource::releaseWorkBuffers()
{
    // The image object itself stays, so null checks on image still pass afterwards. Code that
    // reads samples has to check the size as well.
    if (image) {
        image->allocate(0, 0);
    }
}

void StdImageSource::fetchImage(const WhiteBalanceModel& wb, int transform, Imagefloat* out,
                                const PreviewRegion& region, const ExposureSettings& exposure,
                                const RawSettings& raw) const
{
    (void)exposure;
    (void)raw;
    // Besides missing buffers, this rejects the source's own image as the target, since the region
    // would be read and overwritten at the same time.
    if (!image || !out || out == image || !out->data || out->width <= 0 || out->height <= 0) {
        return;
    }
    image->extractRegion(wb, transform, out, region);

    const int w = out->width;
    const int h = out->height;
    // The mirrors work in place on the extracted region and use the size of out, so they need the
    // extraction to be finished. Both may apply to one fetch.
    if (transform & TRANSFORM_FLIP_HORIZONTAL) {
        for (int y = 0; y < h; ++y) {
            std::reverse(out->r(y), out->r(y) + w);
            std::reverse(out->g(y), out->g(y) + w);
            std::reverse(out->b(y), out->b(y) + w);
        }
    }
    if (transform & TRANSFORM_FLIP_VERTICAL) {
        // Stops at half the height, since going further would swap the rows back. With h = 5, rows
        // 0 and 4 and rows 1 and 3 change places and row 2 stays.
        for (int y = 0; y < h / 2; ++y) {
            const int z = h - 1 - y;
            std::swap_ranges(out->r(y), out->r(y) + w, out->r(z));
            std::swap_ranges(out->g(y), out->g(y) + w, out->g(z));
            std::swap_ranges(out->b(y), out->b(y) + w, out->b(z));
        }
    }
}

void StdImageSource::convertToWorkingSpace(Imagefloat* target, const ColorManagementSettings& colorManagement,
                                           const WhiteBalanceModel& wb) const
{
    (void)wb;
    // Without an image the sample format is passed as 0, which counts as non-linear and so permits
    // the sRGB fallback.
    convertProfileToWorkingSpace(target, colorManagement, embeddedProfile, image ? image->getSampleFormat() : 0);
}

// Must be called with autoMultiplierLock held, as both callers do. Taking the lock here again
// would deadlock, because std::mutex is not recursive. The references are corrected too, so the
// first caller gets the same values as later ones.
void StdImageSource::cacheMultipliers(double& red, double& green, double& blue)
{
    // A picture with nothing to measure must not poison every later render.
    if (!finiteTriple(red, green, blue)) {
        red = green = blue = 1.0;
    }
    cachedAutoMultipliers[0] = red;
    cachedAutoMultipliers[1] = green;
    cachedAutoMultipliers[2] = blue;
}

void StdImageSource::autoWhiteBalanceMultipliers(double& red, double& green, double& blue)
{
    // Held during the measurement as well, so two threads asking at once measure the picture once
    // and the second reads the cache.
    std::lock_guard<std::mutex> lock(autoMultiplierLock);
    if (cachedAutoMultipliers[0] != -1.0) {
        red = cachedAutoMultipliers[0];
        green = cachedAutoMultipliers[1];
        blue = cachedAutoMultipliers[2];
        return;
    }
    if (!image) {
        // Nothing loaded: neutral, and not cached, so a later load still measures.
        red = green = blue = 1.0;
        return;
    }
    image->averageUnclipped(red, green, blue);
    cacheMultipliers(red, green, blue);
}

void StdImageSource::autoWhiteBalanceMultipliersExtended(WhiteBalanceEstimateInputs& inputs, double& red,
                                                         double& green, double& blue)
{
    std::lock_guard<std::mutex> lock(autoMultiplierLock);
    // The cache is shared with the plain variant: whichever runs first after a load decides the
    // values both return. On a hit, inputs is not passed on to the image.
    if (cachedAutoMultipliers[0] != -1.0) {
        red = cachedAutoMultipliers[0];
        green = cachedAutoMultipliers[1];
        blue = cachedAutoMultipliers[2];
        return;
    }
    if (!image) {
        red = green = blue = 1.0;
        return;
    }
    image->estimateWhiteBalance(inputs, red, green, blue);
    cacheMultipliers(red, green, blue);
}

WhiteBalanceModel StdImageSource::spotWhiteBalance(const PixelCoordinateList& redPoints,
                                                   const PixelCoordinateList& greenPoints,
                                                   const PixelCoordinateList& bluePoints, int transform,
                                                   double equal) const
{
    if (!image) {
        return WhiteBalanceModel();
    }
    double reds = 0.0, greens = 0.0, blues = 0.0;
    int redCount = 0, greenCount = 0, blueCount = 0;
    image->sumSpotWhiteBalance(reds, greens, blues, redCount, greenCount, blueCount, redPoints, greenPoints,
                               bluePoints, transform);
    double rm, gm, bm;
    // The multipliers of the source's own white balance go back into the averages, so the new
    // model describes the picked points including the balance set at load. An average of 200 with
    // a multiplier of 1.5 enters as 300.
    whiteBalance.multipliersFromTemperature(rm, gm, bm);
    // No point inside the picture gives 0 / 0, which fromMultipliers turns
    // into the model that applies no white balance.
    const double avgR = reds / redCount;
    const double avgG = greens / greenCount;
    const double avgB = blues / blueCount;
    if (engineOptions && engineOptions->verbose) {
        std::printf("AVG: %g %g %g\n", avgR, avgG, avgB);
    }
    return WhiteBalanceModel::fromMultipliers(avgR * rm, avgG * gm, avgB * bm, equal);
}

void StdImageSource::fullDimensions(int& width, int& height, int transform) const
{
    const int w = image ? std::max(image->getWidth(), 0) : 0;
    const int h = image ? std::max(image->getHeight(), 0) : 0;
    // The lowest bit of transform marks a quarter turn. A 6000 × 4000 picture gives 4000 × 6000
    // for transform 1 or 3 and keeps its order for 2.
    const bool quarter = (transform & 1) != 0;
    width = quarter ? h : w;
    height = quarter ? w : h;
}

void StdImageSource::scaledDimensions(const PreviewRegion& region, int& width, int& height) const
{
    scaledRegionDimensions(region, width, height);
}

void StdImageSource::exposureHistogram(LUT<unsigned>& histogram, int& compression) const
{
    // The early returns leave histogram and compression untouched. An image of a known type but
    // without samples, or a missing curve, still gets an allocated histogram to which only zeros
    // are added.
    if (!image) {
        return;
    }
    const std::string type = image->getTypeName();
    if (type != "Image8" && type != "Image16" && type != "Imagefloat") {
        return;
    }
    const LUT<float>& curve = getHistogramCurve();
    std::vector<unsigned> bins(histogramBins, 0u);
    if (curve && image->getWidth() > 0 && image->getHeight() > 0) {
        const int w = image->getWidth();
        const int h = image->getHeight();
        if (const Image8* img = dynamic_cast<const Image8*>(image)) {
            // Count each byte value once, then bin the 256 values.
            std::vector<unsigned long long> counts(256, 0ull);
            const unsigned char* p = img->data;
            // Reads the samples as one run of w * h * 3 bytes, which relies on rows following each
            // other without padding. The channels are counted together, so order within a pixel
            // does not matter.
            const std::size_t samples = std::size_t(w) * std::size_t(h) * 3;
            for (std::size_t i = 0; i < samples; ++i) {
                ++counts[p[i]];
            }
            for (int v = 0; v < 256; ++v) {
                // Multiplying by 257 stretches a byte over the full 16-bit scale: 0 stays 0, 128
                // becomes 32896 and 255 becomes 65535. Several byte values may share a bin, hence
                // the addition.
                bins[histogramBin(curve, float(v * 257))] += static_cast<unsigned>(counts[v]);
            }
        } else if (const Image16* img = dynamic_cast<const Image16*>(image)) {
            // One counter per possible sample value means the curve is looked up at most 65536
            // times, however large the picture is.
            std::vector<unsigned long long> counts(65536, 0ull);
            for (int y = 0; y < h; ++y) {
                for (const unsigned short* row : {img->r(y), img->g(y), img->b(y)}) {
                    for (int x = 0; x < w; ++x) {
                        ++counts[row[x]];
                    }
                }
            }
            for (int v = 0; v < 65536; ++v) {
                if (counts[v]) {
                    bins[histogramBin(curve, float(v))] += static_cast<unsigned>(counts[v]);
                }
            }
        } else if (const Imagefloat* img = dynamic_cast<const Imagefloat*>(image)) {
            // Float samples have no small set of values to count first, so each one goes through
            // the curve.
            binPlanes(curve, w, h,
                      [img](int y) { return std::array<const float*, 3>{img->r(y), img->g(y), img->b(y)}; }, bins);
        }
    }
    compression = histogramCompression;
    histogram.allocate(histogramBins, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true);
    for (int i = 0; i < histogramBins; ++i) {
        histogram[i] += bins[i];
    }
}

void StdImageSource::rawValuesAt(int x, int y, int transform, int& red, int& green, int& blue) const
{
    (void)x, (void)y, (void)transform;
    red = green = blue = 0;
}

void StdImageSource::sharpenAtCapture(const SourceSharpeningSettings& sharpening, bool showMask, double& contrast,
                                      double& radius)
{
    (void)sharpening, (void)showMask, (void)contrast, (void)radius;
}

void convertProfileToWorkingSpace(Imagefloat* image, const ColorManagementSettings& colorManagement,
                                  cmsHPROFILE embedded, int sampleFormat)
{
    if (!image || !image->data || image->width <= 0 || image->height <= 0) {
        return;
    }
    ICCStore* store = ICCStore::instance();
    const std::string& working = colorManagement.WorkingProfile;
    const std::string& inputName = colorManagement.InputProfile;
    cmsHPROFILE out = store->workingSpaceProfile(working);

    cmsHPROFILE in = nullptr;
    // Chooses the input profile in order: these names ask for the embedded one, "(none)" leaves
    // the image as it is, and another name is looked up in the store, with the embedded profile as
    // fallback. If that still gives nothing, sRGB is assumed for formats outside the 0x7C mask.
    if (inputName == "(embedded)" || inputName.empty() || inputName == "(camera)" || inputName == "(cameraICC)") {
        in = embedded;
    } else if (inputName == "(none)") {
        return;
    } else {
        in = store->profileByName(inputName);
        if (!in) {
            in = embedded;
        }
    }
    if (!in) {
        // LogLuv and float samples are linear already; a guessed sRGB would bend them.
        if (sampleFormat & 0x7C) {
            return;
        }
        in = store->srgbProfile();
        if (!in) {
            return;
        }
    }

    // The profile converted from, and its name for the failure message.
    cmsHPROFILE from = in;
    const char* fromName = inputName.c_str();
    if (embedded && in == embedded) {
        fromName = "embedded profile";
        // An embedded profile may describe another colour space, such as CMYK, whose channels do
        // not match the three float planes. sRGB then stands in for it.
        if (cmsGetColorSpace(in) != cmsSigRgbData) {
            std::printf("embedded profile is not an RGB profile, using sRGB as input profile\n");
            from = store->srgbProfile();
            fromName = from == embedded ? "embedded profile" : inputName.c_str();
        }
    }

    // The usual pair (sRGB or an embedded matrix profile into a working
    // space) in one pass with tabled curves; Little CMS for everything else.
    const MatrixShaperConversion direct(from, out);
    if (direct.usable()) {
        for (int y = 0; y < image->height; ++y) {
            direct.convertRow(image->r(y), image->g(y), image->b(y), image->width);
        }
        return;
    }
    // Also null when the working space has no profile, since the helper refuses a missing side.
    // The image is then left unconverted after the message.
    cmsHTRANSFORM transform = rgbFloatTransform(from, out);
    if (!transform) {
        std::printf("Could not convert from %s to %s\n", fromName, working.c_str());
        return;
    }
    // Little CMS expects float RGB from 0 to 1, so the samples are scaled down before the
    // transform and back up after it. Leaving out either step would put the image on the wrong
    // scale.
    image->scaleToUnitRange();
    image->applyColorTransform(transform);
    image->scaleToFullRange();
    // The transform was created here and is released here. The profiles stay open, as they belong
    // to the store or to the source that passed them in.
    cmsDeleteTransform(transform);
}

int getSampleFormatForName(const std::string& fileName, int& sampleFormat, int& sampleArrangement)
{
    sampleFormat = 0;
    sampleArrangement = 0;
    // JPEG is answered from the name without opening the file. PNG and TIFF files can hold several
    // sample formats, so their headers are read and the reader's code is returned. Any other
    // extension gives 0 with both outputs at 0.
    if (hasJpegExtension(fileName)) {
        sampleFormat = 1;
        sampleArrangement = 1;
        return 1;
    }
    if (hasPngExtension(fileName)) {
        return ImageIO::readPngSampleFormat(fileName, sampleFormat, sampleArrangement);
    }
    if (hasTiffExtension(fileName)) {
        return ImageIO::readTiffSampleFormat(fileName, sampleFormat, sampleArrangement);
    }
    return 0;
}

} // namespace kxengine
