// Reading a camera JPEG's metadata (the big-endian fixture: IFD0, Exif,
// Interoperability, GPS and a thumbnail IFD), 10,000 times, against a plain
// read of the same file's bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "metadata/metadatafileparser.h"

namespace {

const std::string& fixture()
{
    static const std::string path = std::string(LUMIVEX_SOURCE_DIR) + "/tests/metadata/fixtures/camera_mm.jpg";
    return path;
}

void BM_ParseCameraJpeg(benchmark::State& state)
{
    std::size_t tags = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(fixture().c_str(), "rb");
        kxexif::MetadataFileParser parser(file, nullptr, false);
        parser.readJpegAt(0);
        for (kxexif::TagDirectory* root : parser.takeRoots()) {
            tags += static_cast<std::size_t>(root->entryCount());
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
void BM_ReadFileBytes(benchmark::State& state)
{
    std::vector<unsigned char> bytes(1 << 16);
    std::size_t total = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(fixture().c_str(), "rb");
        total += std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    benchmark::DoNotOptimize(total);
}

} // namespace

BENCHMARK(BM_ReadFileBytes)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseCameraJpeg)->Iterations(10000)->Unit(benchmark::kMicrosecond);
