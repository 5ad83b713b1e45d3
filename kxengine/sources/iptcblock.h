// An owned IPTC block (libiptcdata's IptcData), released with the library's
// unref, and the two places blocks come from: a JPEG file's Photoshop
// segment and the bytes of a TIFF IPTC-NAA tag. Holders need not include the
// library's headers.
#pragma once

#include <cstdio>
#include <memory>

struct _IptcData;
typedef struct _IptcData IptcData;

namespace kxengine {

struct IptcBlockDeleter {
    void operator()(IptcData* data) const;
};

using IptcBlock = std::unique_ptr<IptcData, IptcBlockDeleter>;

// The IPTC block of a JPEG file's Photoshop APP13 segment, read from the
// start of the file (the position is moved); null when there is none.
IptcBlock readJpegIptc(std::FILE* file);
// A block parsed from IPTC-NAA bytes; null for no bytes or nothing parsed.
IptcBlock iptcFromBytes(const unsigned char* bytes, int size);

} // namespace kxengine
