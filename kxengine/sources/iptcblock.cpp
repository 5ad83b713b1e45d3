// IPTC blocks through libiptcdata: their release, a JPEG file's block and
// the block of IPTC-NAA tag bytes.

#include "kxengine/sources/iptcblock.h"

#include <vector>

#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-jpeg.h>

namespace kxengine {

void IptcBlockDeleter::operator()(IptcData* data) const
{
    if (data) {
        iptc_data_unref(data);
    }
}

IptcBlock readJpegIptc(std::FILE* file)
{
    if (!file || std::fseek(file, 0, SEEK_SET) != 0) {
        return IptcBlock();
    }
    // A JPEG segment holds at most 65,533 bytes, so this holds any one.
    std::vector<unsigned char> segment(65536);
    const int length = iptc_jpeg_read_ps3(file, segment.data(), static_cast<unsigned>(segment.size()));
    if (length <= 0 || length > static_cast<int>(segment.size())) {
        return IptcBlock();
    }
    unsigned iptcLength = 0;
    const int at = iptc_jpeg_ps3_find_iptc(segment.data(), static_cast<unsigned>(length), &iptcLength);
    if (at <= 0 || iptcLength == 0 || static_cast<unsigned>(at) > static_cast<unsigned>(length) ||
        iptcLength > static_cast<unsigned>(length - at)) {
        return IptcBlock();
    }
    return iptcFromBytes(segment.data() + at, static_cast<int>(iptcLength));
}

IptcBlock iptcFromBytes(const unsigned char* bytes, int size)
{
    if (!bytes || size <= 0) {
        return IptcBlock();
    }
    return IptcBlock(iptc_data_new_from_data(bytes, static_cast<unsigned>(size)));
}

} // namespace kxengine
