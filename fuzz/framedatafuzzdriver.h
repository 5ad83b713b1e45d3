// Per-frame metadata as the engine reads a photo: the input written to a
// JPEG and a TIFF name and read through FramesData as a JPEG, as a TIFF
// (every IFD and the first only), and as a raw file with its EXIF or its
// CIFF heap at byte 0; then every getter of every frame and of one past the
// last, the IPTC fields included (the file's block and a frame's own), and
// the text forms of the exposure values. Shared by the libFuzzer target and
// by the engine test that replays the fixtures and the found crash inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "kxengine/sources/framesdata.h"

namespace framedatafuzz {

inline volatile std::size_t readSink = 0;

// A folder of this process's own, in memory where the system has one; the
// input is written there under the two names FramesData reads by.
class InputFiles {
public:
    InputFiles()
    {
        const char* const bases[] = {"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
        for (const char* base : bases) {
            if (!base) {
                continue;
            }
            std::string pattern = std::string(base) + "/lumivex-fuzz-XXXXXX";
            if (mkdtemp(pattern.data())) {
                folder = pattern;
                break;
            }
        }
        jpeg = folder + "/input.jpg";
        tiff = folder + "/input.tif";
    }
    ~InputFiles()
    {
        std::remove(jpeg.c_str());
        std::remove(tiff.c_str());
        if (!folder.empty()) {
            rmdir(folder.c_str());
        }
    }

    bool write(const std::uint8_t* data, std::size_t size) const
    {
        return !folder.empty() && writeOne(jpeg, data, size) && writeOne(tiff, data, size);
    }

    std::string folder;
    std::string jpeg;
    std::string tiff;

private:
    static bool writeOne(const std::string& path, const std::uint8_t* data, std::size_t size)
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            return false;
        }
        const bool written = std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && written;
    }
};

inline std::size_t readIptc(const kxengine::IptcFieldMap& fields)
{
    std::size_t sink = fields.size();
    for (const auto& field : fields) {
        sink += field.first.size();
        for (const std::string& text : field.second) {
            sink += text.size();
        }
    }
    return sink;
}

inline std::size_t readFrame(const kxengine::FramesData& data, unsigned frame)
{
    std::size_t sink = data.getMake(frame).size() + data.getModel(frame).size() + data.getLens(frame).size() +
                       data.getOrientation(frame).size() + data.getSerialNumber(frame).size() +
                       data.imageTypeName(frame).size();
    sink += static_cast<std::size_t>(data.getISOSpeed(frame)) + static_cast<std::size_t>(data.getRating(frame));
    sink += static_cast<std::size_t>(data.sampleFormat(frame)) + data.hasIPTC(frame) + data.hasExif(frame) +
            data.isHdr(frame) + (data.frameDirectory(frame) != nullptr);
    sink += static_cast<std::size_t>(data.getDateTimeAsTS(frame)) +
            static_cast<std::size_t>(data.getDateTime(frame).tm_year);
    sink += readIptc(data.iptcFields(frame));
    const double fNumber = data.getFNumber(frame);
    const double shutter = data.getShutterSpeed(frame);
    const double bias = data.getExpComp(frame);
    sink += kxengine::formatAperture(fNumber).size() + kxengine::formatShutter(shutter).size() +
            kxengine::formatExposureBias(bias, frame % 2 == 0).size();
    const double values = fNumber + shutter + bias + data.getFocalLen(frame) + data.getFocalLen35mm(frame) +
                          data.getFocusDist(frame);
    return sink + (values == values ? 1 : 0);
}

inline std::size_t readAll(const kxengine::FramesData& data)
{
    std::size_t sink = data.isPixelShift() + (data.bestExifDirectory(nullptr, nullptr) != nullptr);
    for (unsigned i = 0; i <= data.rootCount(); ++i) {
        sink += data.rootDirectory(i) != nullptr;
    }
    for (unsigned frame = 0; frame <= data.frameCount(); ++frame) {
        sink += readFrame(data, frame);
    }
    return sink;
}

inline void exercise(const std::uint8_t* data, std::size_t size)
{
    static const InputFiles files;
    if (size == 0 || !files.write(data, size)) {
        return;
    }
    std::size_t sink = readAll(kxengine::FramesData(files.jpeg));
    for (const bool onlyFirstIfd : {false, true}) {
        sink += readAll(kxengine::FramesData(files.tiff, onlyFirstIfd));
    }
    const int length = static_cast<int>(size);
    for (const kxengine::RawMetadataOffsets& at : {kxengine::RawMetadataOffsets{0, -1, -1},
                                                   kxengine::RawMetadataOffsets{-1, 0, length}}) {
        kxengine::RawMetadataOffsets* location = new kxengine::RawMetadataOffsets(at);
        sink += readAll(kxengine::FramesData(files.tiff, location, false));
    }
    // Shutter texts as the tags hold them: the input's first bytes.
    sink += kxengine::parseShutterText(std::string(reinterpret_cast<const char*>(data), size < 32 ? size : 32)) != 0.0;
    readSink = sink;
}

} // namespace framedatafuzz
