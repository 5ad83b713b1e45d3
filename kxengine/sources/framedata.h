// The metadata record of one frame of a picture file: capture values, maker,
// model, lens, orientation text, rating and the sample layout, derived from
// the frame's directories and their maker note. Built by FramesData for
// every frame the metadata reader selects; read-only after construction, so
// jobs on several threads may read it at once.
#pragma once

#include <ctime>
#include <string>

#include "kxengine/sources/iptcfields.h"

namespace kxexif {
class TagDirectory;
}

namespace kxengine {

class FrameData {
public:
    // frameDirectory is not owned; it belongs to the roots of the FramesData.
    // frameRoot is its outermost directory, firstRoot the file's first root.
    // A null frame directory keeps every default.
    FrameData(kxexif::TagDirectory* frameDirectory, kxexif::TagDirectory* frameRoot,
              kxexif::TagDirectory* firstRoot);
    FrameData(const FrameData&) = delete;
    FrameData& operator=(const FrameData&) = delete;
    virtual ~FrameData();

    kxexif::TagDirectory* getFrameDirectory() const { return frameDirectory; }
    const IptcData* getIptcData() const { return iptc.get(); }
    const std::tm& getDateTime() const { return dateTime; }
    std::time_t getDateTimeAsTS() const { return timestamp; }
    int getISOSpeed() const { return iso; }
    double getFNumber() const { return fNumber; }
    double getFocalLen() const { return focalLength; }
    double getFocalLen35mm() const { return focalLength35mm; }
    float getFocusDist() const { return focusDistance; }
    double getShutterSpeed() const { return shutter; }
    double getExpComp() const { return exposureCompensation; }
    const std::string& getMake() const { return make; }
    const std::string& getModel() const { return model; }
    const std::string& getSerialNumber() const { return serialNumber; }
    const std::string& getOrientation() const { return orientation; }
    int getRating() const { return rating; }
    const std::string& getLens() const { return lens; }
    // A SampleFormat code of the image classes (kxengine/core/imageio.h).
    int getSampleFormat() const { return sampleFormat; }
    bool getPixelShift() const { return isPixelShift; }
    bool getHdr() const { return isHdr; }

    // Its directory exists and holds at least one tag.
    bool hasExif() const;
    bool hasIPTC() const { return iptc != nullptr; }
    // "PS" for pixel shift, else "HDR", else "STD".
    std::string imageTypeName() const;
    // The fields of the frame's own IPTC block (tag 33723 of its metadata directory).
    IptcFieldMap iptcFields() const { return collectIptcFields(iptc.get()); }

protected:
    kxexif::TagDirectory* frameDirectory;
    IptcBlock iptc;
    std::tm dateTime{};
    std::time_t timestamp = 0;
    int iso = 0;
    double fNumber = 0.0;
    double focalLength = 0.0;
    double focalLength35mm = 0.0;
    // Metres; 10000 stands for infinity.
    float focusDistance = 0.f;
    double shutter = 0.0;
    double exposureCompensation = 0.0;
    std::string make = "Unknown";
    std::string model = "Unknown";
    std::string serialNumber;
    std::string orientation = "Unknown";
    int rating = 0;
    std::string lens = "Unknown";
    int sampleFormat = 0;
    bool isPixelShift = false;
    bool isHdr = false;

private:
    // The steps of construction, in order. metadata is the directory that
    // holds the Make tag (else the first root).
    void readIdentity(const kxexif::TagDirectory* metadata);
    void readExposure(const kxexif::TagDirectory* exif, const kxexif::TagDirectory* metadata);
    void readCaptureDate(const kxexif::TagDirectory* exif);
    // framedatalens.cpp: the lens, and the ISO some makers give elsewhere.
    void readLens(const kxexif::TagDirectory* exif, const kxexif::TagDirectory* makerNote);
    void readPentaxFlags(const kxexif::TagDirectory* makerNote);
    void readSampleFormat(const kxexif::TagDirectory* makerNote);
    // Pentax, or a Pentax made by Ricoh.
    bool isPentax() const;
};

} // namespace kxengine
