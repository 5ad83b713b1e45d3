// The input/output state every image class carries beside its samples: the
// embedded colour profile and profile bytes, its own copy of the picture's
// metadata tree, the sample-format codes its loader declares, and the row
// access (getScanline/setScanline) that loaders and savers go through.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lcms2.h>

#include "kxengine/core/imagedatas.h"

class QImage;

namespace kxexif {
class TagDirectory;
}

namespace kxengine {

class Imagefloat;
class PreviewRegion;
class WhiteBalanceModel;

// Result codes of the file operations.
enum ImageIOResult : int {
    IMAGEIO_SUCCESS = 0,
    IMAGEIO_CANNOT_READ_FILE = 1,
    IMAGEIO_INVALID_HEADER = 2,
    IMAGEIO_HEADER_ERROR = 3,
    IMAGEIO_READ_ERROR = 4,
    IMAGEIO_VARIANT_NOT_SUPPORTED = 5,
    IMAGEIO_FILETYPE_NOT_SUPPORTED = 6,
};

// The text of codes 0 … 5 ("Success" … "Image format not supported."); null
// for any other code, 6 included.
const char* imageIOResultText(int code);

// Sample-format codes: the row encoding setScanline expects.
enum SampleFormat : int {
    SAMPLEFORMAT_UNKNOWN = 0,
    SAMPLEFORMAT_8 = 1,        // 8-bit unsigned samples
    SAMPLEFORMAT_16 = 2,       // unsigned samples of up to 16 bits
    SAMPLEFORMAT_LOGLUV24 = 4, // LogLuv, given to setScanline as float X, Y, Z
    SAMPLEFORMAT_LOGLUV32 = 8, // likewise
    SAMPLEFORMAT_FLOAT16 = 16, // binary16 floats, 0 … 1
    SAMPLEFORMAT_FLOAT24 = 32, // 24-bit floats; no image class reads them
    SAMPLEFORMAT_FLOAT32 = 64, // binary32 floats, 0 … 1
};

// Sample arrangement declared by a loader; nothing in the image classes reads it.
enum SampleArrangement : int {
    SAMPLEARRANGEMENT_UNKNOWN = 0,
    SAMPLEARRANGEMENT_INTERLEAVED = 1,
    SAMPLEARRANGEMENT_PLANAR = 2,
};

// IPTC record-2 fields the unit knows, in a fixed order.
struct IptcFieldInfo {
    int dataset;
    std::size_t maxLength;
    const char* name;
};
constexpr int iptcFieldCount = 16;
extern const IptcFieldInfo iptcFieldTable[iptcFieldCount];

using ExifEdits = std::map<std::string, std::string>;
using IptcEdits = std::map<std::string, std::vector<std::string>>;

class ImageIO : virtual public ImageDatas {
public:
    ImageIO();
    ImageIO(const ImageIO&) = delete;
    ImageIO& operator=(const ImageIO&) = delete;
    // Closes the embedded profile and frees the profile bytes and the metadata tree.
    ~ImageIO() override;

    // The caller allocates target, another image than this one; its size
    // decides how many pixels are made (preview region rendering).
    virtual void extractRegion(const WhiteBalanceModel& whiteBalance, int transform, Imagefloat* target,
                               const PreviewRegion& region) const = 0;
    virtual int getBitsPerSample() const = 0;
    // Row access: buffers hold width pixels of R, G, B, interleaved. Both do
    // nothing on an empty image, for a row outside the image or a null buffer.
    virtual void getScanline(int row, void* buffer, int bitsPerSample, bool asFloat = false) const = 0;
    virtual void setScanline(int row, const void* buffer, int bitsPerSample, int samplesPerPixel = 3) = 0;
    // One constant text per class, the same pointer on every call.
    virtual const char* getTypeName() const = 0;

    // Keeps a deep copy of root with its IPTC (33723) and XMP (700) entries
    // marked kept, replacing any tree held; null only drops the held tree.
    void setMetadata(const kxexif::TagDirectory* root);
    // Editing metadata is not supported: does nothing.
    void setMetadataWithChanges(const kxexif::TagDirectory* root, const ExifEdits& exifChanges,
                                const IptcEdits& iptcChanges);
    const kxexif::TagDirectory* getMetadataRoot() const { return metadataRoot.get(); }

    // Copies length bytes (none when bytes is null or length is not positive).
    void setProfileBytes(const char* bytes, int length);
    const char* getProfileBytes() const { return profileBytes.get(); }
    int getProfileByteCount() const { return profileByteCount; }
    void getLoadedProfileBytes(int& length, char*& bytes) const;
    void freeLoadedProfileBytes();

    void setSampleFormat(int format) { sampleFormat = format; }
    int getSampleFormat() const { return sampleFormat; }
    void setSampleArrangement(int arrangement) { sampleArrangement = arrangement; }
    int getSampleArrangement() const { return sampleArrangement; }

    // Copies a toolkit picture. 32-bit RGB (and the two ARGB32 forms, whose
    // alpha is ignored) is read as it is; any other format is converted to
    // 32-bit RGB first. Returns 0, IMAGEIO_READ_ERROR for a null picture or
    // when the samples cannot be allocated (the image is then empty), or
    // IMAGEIO_VARIANT_NOT_SUPPORTED when the conversion fails.
    int loadFromQImage(const QImage& image);
    // The same; a null pointer reads as a null picture.
    int loadFromQImage(const QImage* image);
    // height rows of width × 3 samples of bitsPerSample bits, packed one after
    // the other, given to setScanline under the current sample format.
    // swapBytes exchanges the bytes of every pair first (when bitsPerSample >
    // 8). Returns 0; IMAGEIO_READ_ERROR for null rows or a failed allocation;
    // IMAGEIO_VARIANT_NOT_SUPPORTED when setScanline, under the current sample
    // format, does not read rows of exactly that length (it would misread or
    // read past them). Image8 reads 32-bit pixels, so it takes no row buffer.
    int loadFromRowBuffer(const unsigned char* rows, int width, int height, bool swapBytes, int bitsPerSample);

    // Format probes and file loaders of file types this engine does not read:
    // they answer with a code and touch nothing.
    static int readPngSampleFormat(const std::string& fileName, int& format, int& arrangement);
    static int readTiffSampleFormat(const std::string& fileName, int& format, int& arrangement);
    int loadFromFile(const std::string& fileName);
    int loadPng(const std::string& fileName);
    int loadJpeg(const std::string& fileName);
    int loadTiff(const std::string& fileName);

    // Backs IImage::saveToFile of the classes.
    static int saveToFileResult(const std::string& fileName);

protected:
    // One row of the toolkit's 32-bit pixels 0x??RRGGBB into this image's samples.
    virtual void setRowFromRgb32(int row, const void* pixels) = 0;
    // Bytes setScanline reads from its buffer for one row of rowWidth pixels
    // under the current sample format, or 0 when it reads none.
    virtual std::size_t scanlineInputBytes(int rowWidth, int samplesPerPixel) const = 0;

    cmsHPROFILE embeddedProfile = nullptr;
    std::unique_ptr<char[]> profileBytes;
    int profileByteCount = 0;
    char* loadedProfileBytes = nullptr;
    bool loadedProfileFromMalloc = false;
    int loadedProfileByteCount = 0;
    std::unique_ptr<kxexif::TagDirectory> metadataRoot;
    int sampleFormat = SAMPLEFORMAT_UNKNOWN;
    int sampleArrangement = SAMPLEARRANGEMENT_UNKNOWN;
};

} // namespace kxengine
