// kxexif: the EXIF/TIFF metadata reader.
#pragma once
namespace kxexif {
}
