// Frame data derivation over every frame the JPEG, TIFF and raw readers
// choose from one input: each frame record built against its own root and
// the first root, and every field read; and the input's IPTC block as a
// JPEG file's, read through libiptcdata. Shared by the libFuzzer target and
// by the engine test that replays the fixtures and the found crash inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "kxengine/sources/framedata.h"
#include "kxengine/sources/iptcblock.h"
#include "metadata/metadatafileparser.h"

namespace framedatafuzz {

inline volatile std::size_t readSink = 0;

inline std::size_t readFrame(const kxengine::FrameData& frame)
{
    std::size_t sink = frame.getMake().size() + frame.getModel().size() + frame.getLens().size() +
                       frame.getOrientation().size() + frame.getSerialNumber().size() +
                       frame.imageTypeName().size();
    sink += static_cast<std::size_t>(frame.getISOSpeed()) + static_cast<std::size_t>(frame.getRating());
    sink += static_cast<std::size_t>(frame.getSampleFormat()) + frame.hasIPTC() + frame.hasExif();
    sink += static_cast<std::size_t>(frame.getDateTimeAsTS()) + static_cast<std::size_t>(frame.getDateTime().tm_year);
    const double values = frame.getFNumber() + frame.getShutterSpeed() + frame.getExpComp() + frame.getFocalLen() +
                          frame.getFocalLen35mm() + frame.getFocusDist();
    return sink + (values == values ? 1 : 0);
}

inline void exercise(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return;
    }
    std::size_t sink = 0;
    for (int mode = 0; mode < 3; ++mode) {
        std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        if (!file) {
            return;
        }
        kxexif::MetadataFileParser parser(file, mode == 2 ? new kxexif::RawMetadataOffsets{0, -1, -1} : nullptr,
                                          mode == 0);
        if (mode == 0) {
            parser.readJpegAt(0);
        } else if (mode == 1) {
            parser.readTiffFile(true);
        } else {
            parser.readRawFile(true);
        }
        for (kxexif::TagDirectory* frame : parser.frames()) {
            sink += readFrame(kxengine::FrameData(frame, frame->topDirectory(), parser.root(0)));
        }
        if (mode == 0) {
            sink += kxengine::readJpegIptc(file) != nullptr;
        }
        std::fclose(file);
    }
    readSink = sink;
}

} // namespace framedatafuzz
