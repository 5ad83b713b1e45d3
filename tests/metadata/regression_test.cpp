// Every fixture, and every crash input the fuzz target has found (kept in
// regressions/), through all the readers and reads of the fuzz driver.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/metadatafuzzdriver.h"
#include "tests/metadata/metadatatestsupport.h"

namespace {

void replayFolder(const std::string& folder, int& replayed)
{
    if (!std::filesystem::is_directory(folder)) {
        return;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".pl") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        const metadatatest::Bytes bytes = metadatatest::readFileBytes(entry.path().string());
        EXPECT_TRUE(metadatafuzz::exercise(bytes.data(), bytes.size()));
        ++replayed;
    }
}

} // namespace

TEST(MetadataRegressions, FixturesAndFoundCrashInputsReadSafely)
{
    int replayed = 0;
    replayFolder("tests/metadata/fixtures", replayed);
    replayFolder("tests/metadata/regressions", replayed);
    EXPECT_GE(replayed, 5);
}
