// libFuzzer target over the metadata readers and interpreters; built and run
// by scripts/fuzz.
#include <cstdlib>

#include "fuzz/metadatafuzzdriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!metadatafuzz::exercise(data, size)) {
        std::abort();
    }
    return 0;
}
