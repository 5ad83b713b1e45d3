/*
 * Fills an image from a toolkit picture or a packed row buffer, and keeps the profile and metadata
 * that travel with it. Both working loaders check their input, call the virtual allocate, confirm
 * the size it left behind and then hand rows to the image class, through setRowFromRgb32 or
 * setScanline. The row buffer path depends on the sample format set beforehand. File loaders,
 * format probes and the save helper only answer with result codes.
 */
#include "kxengine/core/imageio.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <QImage>

#include "kxengine/core/bytepairs.h"
#include "kxengine/core/fileextension.h"
#include "metadata/tagdirectory.h"

namespace kxengine {

namespace {

// Indexed by result code, so the order must follow ImageIOResult from 0 to 5.
const char* const resultTexts[] = {
    "Success",
    "Cannot read file.",
    "Invalid header.",
    "Error while reading header.",
    "File reading error",
    "Image format not supported.",
};

constexpr int iptcTagId = 33723; // 0x83BB
constexpr int xmpTagId = 700;    // 0x02BC

} // namespace

// Each row gives the dataset number, the maximum length and the name. The size is fixed by
// iptcFieldCount: an extra row would not compile, while a dropped row would leave a zeroed last
// entry with a null name.
const IptcFieldInfo iptcFieldTable[iptcFieldCount] = {
    {120, 2000, "Caption"},
    {122, 32, "CaptionWriter"},
    {105, 256, "Headline"},
    {40, 256, "Instructions"},
    {15, 3, "Category"},
    {80, 32, "Creator"},
    {85, 32, "CreatorJobTitle"},
    {110, 32, "Credit"},
    {115, 32, "Source"},
    {116, 128, "Copyright"},
    {90, 32, "City"},
    {95, 32, "Province"},
    {101, 64, "Country"},
    {5, 64, "Title"},
    {103, 32, "TransReference"},
    {55, 8, "DateCreated"},
};

const char* imageIOResultText(int code)
{
    // The bound comes from the table itself: with six texts, code 5 is the last one answered and 6
    // gives null.
    if (code < 0 || code >= static_cast<int>(sizeof resultTexts / sizeof resultTexts[0])) {
        return nullptr;
    }
    return resultTexts[code];
}

// Constructor and destructor are defined here because the unique_ptr to TagDirectory needs the
// complete type to delete it, and the header only declares that type.
ImageIO::ImageIO() = default;

ImageIO::~ImageIO()
{
    if (embeddedProfile) {
        cmsCloseProfile(embeddedProfile);
    }
    freeLoadedProfileBytes();
}

void ImageIO::setMetadata(const kxexif::TagDirectory* root)
{
    metadataRoot.reset();
    if (root) {
        metadataRoot.reset(root->duplicate(nullptr));
        // The marks go on the copy, so the caller's tree stays as it was.
        metadataRoot->markKept(iptcTagId);
        metadataRoot->markKept(xmpTagId);
    }
}

void ImageIO::setMetadataWithChanges(const kxexif::TagDirectory*, const ExifEdits&, const IptcEdits&)
{
}

void ImageIO::setProfileBytes(const char* bytes, int length)
{
    profileBytes.reset();
    if (bytes && length > 0) {
        profileBytes.reset(new char[static_cast<std::size_t>(length)]);
        std::memcpy(profileBytes.get(), bytes, static_cast<std::size_t>(length));
    }
    profileByteCount = length;
}

void ImageIO::getLoadedProfileBytes(int& length, char*& bytes) const
{
    // Hands out the held pointer, not a copy: the image still owns the bytes, and the pointer is
    // good only until freeLoadedProfileBytes or destruction.
    length = loadedProfileByteCount;
    bytes = loadedProfileBytes;
}

void ImageIO::freeLoadedProfileBytes()
{
    // The flag must describe the block now held, since memory from malloc and from new[] may not
    // be released by the other's function.
    if (loadedProfileFromMalloc) {
        std::free(loadedProfileBytes);
    } else {
        delete[] loadedProfileBytes;
    }
    // The destructor calls this method again, so the null is what prevents a second release after
    // an explicit call.
    loadedProfileBytes = nullptr;
}

int ImageIO::loadFromQImage(const QImage& image)
{
    if (image.isNull()) {
        return IMAGEIO_READ_ERROR;
    }
    // Every row is read as 32-bit 0x??RRGGBB pixels; a picture in another
    // layout is converted once here rather than misread (or over-read).
    QImage converted;
    const QImage* source = &image;
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        converted = image.convertToFormat(QImage::Format_RGB32);
        if (converted.isNull()) {
            return IMAGEIO_VARIANT_NOT_SUPPORTED;
        }
        source = &converted;
    }

    // Allocation comes after the null and conversion checks, so those failures leave the present
    // samples alone. A failed allocate shows only as a size of −1, which the comparison catches.
    allocate(source->width(), source->height());
    if (width != source->width() || height != source->height()) {
        return IMAGEIO_READ_ERROR;
    }
    for (int row = 0; row < height; ++row) {
        // Rows are fetched one at a time because a QImage may pad its scan lines.
        setRowFromRgb32(row, source->constScanLine(row));
    }
    return IMAGEIO_SUCCESS;
}

int ImageIO::loadFromQImage(const QImage* image)
{
    return image ? loadFromQImage(*image) : IMAGEIO_READ_ERROR;
}

int ImageIO::loadFromRowBuffer(const unsigned char* rows, int w, int h, bool swapBytes, int bitsPerSample)
{
    if (!rows || w <= 0 || h <= 0 || bitsPerSample <= 0) {
        return IMAGEIO_READ_ERROR;
    }
    const std::size_t rowLength = static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(bitsPerSample / 8);

    // For 100 pixels of 16 bits rowLength is 100 × 3 × 2 = 600. An Imagefloat set to FLOAT16 reads
    // 600 bytes and passes; set to FLOAT32 it would read 1200 and is refused, before allocate
    // replaces the picture.
    if (scanlineInputBytes(w, 3) != rowLength) {
        return IMAGEIO_VARIANT_NOT_SUPPORTED;
    }
    allocate(w, h);
    if (width != w || height != h) {
        return IMAGEIO_READ_ERROR;
    }

    if (bitsPerSample > 8 && swapBytes) {
        // On the heap: a row of a wide picture does not fit a thread's stack.
        std::unique_ptr<unsigned char[]> swapped(new (std::nothrow) unsigned char[rowLength]);
        if (!swapped) {
            return IMAGEIO_READ_ERROR;
        }
        for (int row = 0; row < h; ++row) {
            // The caller's rows are const, so the exchange writes to one scratch row that is
            // reused for the whole picture.
            swapBytePairs(rows + rowLength * static_cast<std::size_t>(row), swapped.get(),
                          static_cast<std::ptrdiff_t>(rowLength));
            setScanline(row, swapped.get(), bitsPerSample, 3);
        }
    } else {
        for (int row = 0; row < h; ++row) {
            setScanline(row, rows + rowLength * static_cast<std::size_t>(row), bitsPerSample, 3);
        }
    }
    return IMAGEIO_SUCCESS;
}

int ImageIO::readPngSampleFormat(const std::string&, int&, int&)
{
    return IMAGEIO_VARIANT_NOT_SUPPORTED;
}

int ImageIO::readTiffSampleFormat(const std::string&, int&, int&)
{
    return IMAGEIO_CANNOT_READ_FILE;
}

int ImageIO::loadFromFile(const std::string&)
{
    return IMAGEIO_VARIANT_NOT_SUPPORTED;
}

int ImageIO::loadPng(const std::string&)
{
    return IMAGEIO_VARIANT_NOT_SUPPORTED;
}

int ImageIO::loadJpeg(const std::string&)
{
    return IMAGEIO_VARIANT_NOT_SUPPORTED;
}

int ImageIO::loadTiff(const std::string&)
{
    return IMAGEIO_VARIANT_NOT_SUPPORTED;
}

int ImageIO::saveToFileResult(const std::string& fileName)
{
    // Only the name is examined. Code 6 has no entry in resultTexts, so imageIOResultText gives
    // null for it.
    if (hasPngExtension(fileName) || hasJpegExtension(fileName) || hasTiffExtension(fileName)) {
        return IMAGEIO_VARIANT_NOT_SUPPORTED;
    }
    return IMAGEIO_FILETYPE_NOT_SUPPORTED;
}

} // namespace kxengine
