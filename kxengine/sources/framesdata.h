// Per-frame metadata of a picture file. FramesMetaData is what the engine
// reads; FramesData, its only implementation, reads the file once when it is
// built and keeps one FrameData per frame, the file's root directories and
// its IPTC block. Read-only after construction.
//
// Frame selection of the getters: an index below the frame count reads that
// frame, a larger one frame 0; without frames every getter answers its empty
// value (0, 0.0, empty text, an all-zero struct tm, false).
#pragma once

#include <ctime>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kxengine/sources/framedata.h"
#include "kxengine/sources/iptcfields.h"
#include "metadata/metadatafileparser.h"

namespace kxexif {
class TagDirectory;
}

namespace kxengine {

class ImageSource;
struct BayerSettings;

// Where EXIF and CIFF data lie in a raw file; −1 means absent.
using kxexif::RawMetadataOffsets;

class FramesMetaData {
public:
    FramesMetaData() = default;
    FramesMetaData(const FramesMetaData&) = delete;
    FramesMetaData& operator=(const FramesMetaData&) = delete;
    virtual ~FramesMetaData() = default;

    virtual unsigned rootCount() const = 0;
    virtual unsigned frameCount() const = 0;
    virtual bool hasExif(unsigned frame = 0) const = 0;
    // Null when index ≥ rootCount().
    virtual kxexif::TagDirectory* rootDirectory(unsigned index = 0) const = 0;
    // Null when frame ≥ the number of frames (no fallback to frame 0).
    virtual kxexif::TagDirectory* frameDirectory(unsigned frame = 0) const = 0;
    // The directory holding the frame's Make tag, else the first root.
    virtual kxexif::TagDirectory* bestExifDirectory(const ImageSource* source, const BayerSettings* bayer) const = 0;
    // From frame: the frame's own IPTC block or the file's.
    virtual bool hasIPTC(unsigned frame = 0) const = 0;
    // The frame's own IPTC block when the index is a frame that has one,
    // else the file's; the empty map when there is none.
    virtual IptcFieldMap iptcFields(unsigned frame = 0) const = 0;
    virtual std::tm getDateTime(unsigned frame = 0) const = 0;
    virtual std::time_t getDateTimeAsTS(unsigned frame = 0) const = 0;
    virtual int getISOSpeed(unsigned frame = 0) const = 0;
    virtual double getFNumber(unsigned frame = 0) const = 0;
    virtual double getFocalLen(unsigned frame = 0) const = 0;
    virtual double getFocalLen35mm(unsigned frame = 0) const = 0;
    virtual float getFocusDist(unsigned frame = 0) const = 0;
    virtual double getShutterSpeed(unsigned frame = 0) const = 0;
    virtual double getExpComp(unsigned frame = 0) const = 0;
    virtual std::string getMake(unsigned frame = 0) const = 0;
    virtual std::string getModel(unsigned frame = 0) const = 0;
    virtual std::string getLens(unsigned frame = 0) const = 0;
    virtual std::string getOrientation(unsigned frame = 0) const = 0;
    virtual int getRating(unsigned frame = 0) const = 0;
    virtual bool isPixelShift() const = 0;
    // Frame 0's flag whatever the index, false past the last frame.
    virtual bool isHdr(unsigned frame = 0) const = 0;
    // "STD" past the last frame; else from frame 0: "PS", "HDR" or "STD".
    virtual std::string imageTypeName(unsigned frame = 0) const = 0;
    // 0 past the last frame.
    virtual int sampleFormat(unsigned frame = 0) const = 0;
};

class FramesData : public FramesMetaData {
public:
    // Takes location over (the caller's pointer becomes null) and frees it.
    // JPEG (.jpg, .jpeg) and TIFF (.tif, .tiff) names, and raw files with a
    // location, are read; any other name reads nothing. fileName is UTF-8
    // text (as the toolkit gives it); the file is opened by the name the
    // toolkit's own file access would use.
    FramesData(const std::string& fileName, RawMetadataOffsets*& location, bool onlyFirstIfd);
    // No location.
    FramesData(const std::string& fileName, bool onlyFirstIfd = false);
    // The metadata of fileBytes, the whole file of that name as read once
    // for its picture too: no second read that could meet another file.
    // The name chooses the reader as above.
    FramesData(const std::string& fileName, std::string_view fileBytes, bool onlyFirstIfd);
    // Deletes the roots, then the IPTC block, then the frames.
    ~FramesData() override;

    unsigned rootCount() const override;
    unsigned frameCount() const override;
    bool hasExif(unsigned frame = 0) const override;
    kxexif::TagDirectory* rootDirectory(unsigned index = 0) const override;
    kxexif::TagDirectory* frameDirectory(unsigned frame = 0) const override;
    kxexif::TagDirectory* bestExifDirectory(const ImageSource* source, const BayerSettings* bayer) const override;
    bool hasIPTC(unsigned frame = 0) const override;
    IptcFieldMap iptcFields(unsigned frame = 0) const override;
    std::tm getDateTime(unsigned frame = 0) const override;
    std::time_t getDateTimeAsTS(unsigned frame = 0) const override;
    int getISOSpeed(unsigned frame = 0) const override;
    double getFNumber(unsigned frame = 0) const override;
    double getFocalLen(unsigned frame = 0) const override;
    double getFocalLen35mm(unsigned frame = 0) const override;
    float getFocusDist(unsigned frame = 0) const override;
    double getShutterSpeed(unsigned frame = 0) const override;
    double getExpComp(unsigned frame = 0) const override;
    std::string getMake(unsigned frame = 0) const override;
    std::string getModel(unsigned frame = 0) const override;
    std::string getLens(unsigned frame = 0) const override;
    std::string getOrientation(unsigned frame = 0) const override;
    int getRating(unsigned frame = 0) const override;
    bool isPixelShift() const override;
    bool isHdr(unsigned frame = 0) const override;
    std::string imageTypeName(unsigned frame = 0) const override;
    int sampleFormat(unsigned frame = 0) const override;

    std::string getSerialNumber(unsigned frame = 0) const;
    // Non-zero: frameCount answers it instead of the number of frames.
    void setFrameCount(unsigned count) { frameCountOverride = count; }

protected:
    // Which reader a file name and location choose.
    enum class FileKind { None, Raw, Jpeg, Tiff };
    static FileKind kindOf(const std::string& fileName, const RawMetadataOffsets* location);

    // Takes over the reader's roots, then builds one frame per frame
    // directory, in order, against roots[0]. Frames without any root are
    // dropped: a frame record needs the first root.
    void adoptDirectories(std::vector<kxexif::TagDirectory*> parsedRoots,
                          const std::vector<kxexif::TagDirectory*>& frameDirectories);
    // Takes over a frame record built elsewhere (null is ignored).
    void appendFrame(FrameData* frame);

private:
    // Takes location over.
    void readFile(const std::string& fileName, FileKind kind, RawMetadataOffsets* location, bool onlyFirstIfd);
    // The same from file (null: nothing), which it closes.
    void readStream(std::FILE* file, FileKind kind, RawMetadataOffsets* location, bool onlyFirstIfd);
    // The frame the getters read, or null without frames.
    const FrameData* selectFrame(unsigned frame) const;
    // The selected frame's value, or the given one when there is no frame.
    // Returns by value: several getters answer references into the frame.
    template <typename T, typename Fallback>
    std::decay_t<T> fromFrame(unsigned frame, T (FrameData::*get)() const, Fallback fallback) const
    {
        const FrameData* f = selectFrame(frame);
        return f ? std::decay_t<T>((f->*get)()) : std::decay_t<T>(fallback);
    }

    std::vector<FrameData*> frames;
    std::vector<kxexif::TagDirectory*> roots;
    IptcBlock iptc;
    unsigned frameCountOverride = 0;
};

// Takes location over and returns a new FramesData owned by the caller.
FramesData* createFramesData(const std::string& fileName, RawMetadataOffsets*& location, bool onlyFirstIfd);

// Text forms of exposure values. They never depend on the process locale:
// the decimal separator is always a dot.
// "%0.1f".
std::string formatAperture(double fNumber);
// "1/%0.0f" of 1 / t for 0 < t ≤ 0.5, else "%0.1f" of t.
std::string formatShutter(double seconds);
// "%0.2f"; empty when maskZero is set and v is exactly 0.
std::string formatExposureBias(double ev, bool maskZero);
// The leading number, or the number before the first '/' divided by the one
// after it (floating division: a zero divisor gives infinity or NaN).
double parseShutterText(const std::string& text);

} // namespace kxengine
