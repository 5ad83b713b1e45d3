// Reading a camera JPEG's metadata (the big-endian fixture: IFD0, Exif,
// Interoperability, GPS and a thumbnail IFD) and the JPEGs with a Nikon and
// a Canon maker note (with the note's ISO and lens texts), 10,000 times
// each, against a plain read of the same file's bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "metadata/metadatafileparser.h"

namespace {

std::string fixture(const char* name)
{
    return std::string(LUMIVEX_SOURCE_DIR) + "/tests/metadata/fixtures/" + name;
}

// The texts the per-frame metadata reads from a maker note.
std::size_t makerNoteTexts(const kxexif::TagDirectory& root)
{
    std::size_t length = 0;
    for (const char* path : {"Exif/MakerNote/ISOSpeed", "Exif/MakerNote/LensData", "Exif/MakerNote/LensType",
                             "Exif/MakerNote/Lens", "Exif/MakerNote/CanonShotInfo/BaseISO", "Exif/MakerNote/LensID"}) {
        if (const kxexif::TagEntry* tag = root.tagByPath(path)) {
            length += tag->valueText().size();
        }
    }
    return length;
}

void BM_ParseJpeg(benchmark::State& state, const char* name)
{
    const std::string path = fixture(name);
    std::size_t tags = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        kxexif::MetadataFileParser parser(file, nullptr, false);
        parser.readJpegAt(0);
        for (kxexif::TagDirectory* root : parser.takeRoots()) {
            tags += static_cast<std::size_t>(root->entryCount()) + makerNoteTexts(*root);
            delete root;
        }
        std::fclose(file);
    }
    benchmark::DoNotOptimize(tags);
    if (tags == 0) {
        state.SkipWithError("the fixture gave no tags");
    }
}

// The baseline: open the file, read all its bytes, close it.
void BM_ReadFileBytes(benchmark::State& state, const char* name)
{
    const std::string path = fixture(name);
    std::vector<unsigned char> bytes(1 << 16);
    std::size_t total = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        total += std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    benchmark::DoNotOptimize(total);
}

} // namespace

BENCHMARK_CAPTURE(BM_ReadFileBytes, camera, "camera_mm.jpg")->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParseJpeg, camera, "camera_mm.jpg")->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadFileBytes, nikonNote, "note_nikon.jpg")->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParseJpeg, nikonNote, "note_nikon.jpg")->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadFileBytes, canonNote, "note_canon.jpg")->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParseJpeg, canonNote, "note_canon.jpg")->Iterations(10000)->Unit(benchmark::kMicrosecond);
