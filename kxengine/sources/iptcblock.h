// An owned IPTC block (libiptcdata's IptcData). The reader that makes a block
// hands over its release function with it, so holders need not link the
// library themselves.
#pragma once

#include <memory>

struct _IptcData;
typedef struct _IptcData IptcData;

namespace kxengine {

using IptcDataRelease = void (*)(IptcData*);

struct IptcBlockDeleter {
    IptcDataRelease release = nullptr;
    void operator()(IptcData* data) const
    {
        if (data && release) {
            release(data);
        }
    }
};

using IptcBlock = std::unique_ptr<IptcData, IptcBlockDeleter>;

} // namespace kxengine
