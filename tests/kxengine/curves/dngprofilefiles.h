// Small DCP files for the camera-profile tests: one TIFF directory of DNG
// profile tags in either byte order, written by the metadata tests' own
// TIFF writer, saved under a name of this test program's.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/metadata/metadatatestsupport.h"

namespace dngtest {

using metadatatest::Bytes;
using metadatatest::TiffBuilder;

enum Tag : std::uint16_t {
    ColorMatrix1 = 50721,
    ColorMatrix2 = 50722,
    CalibrationIlluminant1 = 50778,
    CalibrationIlluminant2 = 50779,
    HueSatMapDims = 50937,
    HueSatMapData1 = 50938,
    HueSatMapData2 = 50939,
    ProfileToneCurve = 50940,
    Copyright = 50942,
    ForwardMatrix1 = 50964,
    ForwardMatrix2 = 50965,
    LookTableDims = 50981,
    LookTableData = 50982,
    HueSatMapEncoding = 51107,
    LookTableEncoding = 51108,
    BaselineExposureOffset = 51109,
};

// A matrix as nine values, row-major.
using Nine = std::vector<double>;

inline const Nine& identityNine()
{
    static const Nine m{1, 0, 0, 0, 1, 0, 0, 0, 1};
    return m;
}

class DcpBuilder {
public:
    explicit DcpBuilder(bool bigEndian = false) : tiff(bigEndian) {}

    // Signed rationals over 10000 (type 10), or any count and type given.
    DcpBuilder& matrix(Tag id, const Nine& values, std::uint16_t type = 10)
    {
        Bytes b;
        for (double v : values) {
            append(b, tiff.u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 10000.0)))));
            append(b, tiff.u32(10000));
        }
        return add({id, type, static_cast<std::uint32_t>(values.size()), b});
    }
    DcpBuilder& shortValue(Tag id, unsigned v) { return add(tiff.shortTag(id, v)); }
    DcpBuilder& longs(Tag id, const std::vector<std::uint32_t>& values)
    {
        Bytes b;
        for (std::uint32_t v : values) {
            append(b, tiff.u32(v));
        }
        return add({id, 4, static_cast<std::uint32_t>(values.size()), b});
    }
    DcpBuilder& floats(Tag id, const std::vector<float>& values)
    {
        Bytes b;
        for (float v : values) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            append(b, tiff.u32(bits));
        }
        return add({id, 11, static_cast<std::uint32_t>(values.size()), b});
    }
    DcpBuilder& text(Tag id, const std::string& value) { return add(tiff.asciiTag(id, value)); }
    DcpBuilder& signedRational(Tag id, std::int32_t numerator, std::int32_t denominator)
    {
        return add(tiff.rationalTag(id, static_cast<std::uint32_t>(numerator),
                                    static_cast<std::uint32_t>(denominator), 10));
    }
    // Dims (hue, sat, val) and data of a table whose every entry is given.
    DcpBuilder& table(Tag dims, Tag data, int hue, int sat, int val, const std::vector<float>& triples)
    {
        longs(dims, {static_cast<std::uint32_t>(hue), static_cast<std::uint32_t>(sat),
                     static_cast<std::uint32_t>(val)});
        return floats(data, triples);
    }

    Bytes bytes()
    {
        TiffBuilder copy = tiff;
        copy.addIfd(entries);
        return copy.bytes();
    }

    // Writes the file and returns its path.
    std::string save(const std::string& name) { return saveBytes(name, bytes()); }

    static std::string saveBytes(const std::string& name, const Bytes& bytes)
    {
        const std::filesystem::path path = std::filesystem::temp_directory_path()
                                           / ("lumivex-dcp-" + std::to_string(::getpid()) + "-" + name + ".dcp");
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            if (!bytes.empty()) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            }
            std::fclose(f);
        }
        // Removed when the test program ends.
        struct Saved {
            std::vector<std::filesystem::path> paths;
            ~Saved()
            {
                for (const auto& p : paths) {
                    std::error_code ignored;
                    std::filesystem::remove(p, ignored);
                }
            }
        };
        static Saved saved;
        saved.paths.push_back(path);
        return path.string();
    }

private:
    static void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
    DcpBuilder& add(TiffBuilder::Entry entry)
    {
        entries.push_back(std::move(entry));
        return *this;
    }

    TiffBuilder tiff;
    std::vector<TiffBuilder::Entry> entries;
};

// Entries (hue shift, sat scale, val scale) that change nothing.
inline std::vector<float> identityEntries(int count)
{
    std::vector<float> v;
    for (int i = 0; i < count; ++i) {
        v.insert(v.end(), {0.f, 1.f, 1.f});
    }
    return v;
}

} // namespace dngtest
