// libFuzzer target over the metadata readers and interpreters and the frame
// data derived from what they read; built and run by scripts/fuzz.
#include <cstdlib>

#include "fuzz/framedatafuzzdriver.h"
#include "fuzz/metadatafuzzdriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!metadatafuzz::exercise(data, size)) {
        std::abort();
    }
    framedatafuzz::exercise(data, size);
    return 0;
}
