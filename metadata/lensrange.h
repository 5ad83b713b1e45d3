// The focal and aperture ranges written in a lens name, such as
// "EF 24-70mm f/2.8" (24, 70, 2.8, 2.8) or "18-55mm f/3.5-5.6".
#pragma once

#include <string>

namespace kxexif {

// The numbers before "mm" (from the nearest blank before it) and after
// "f/", which must follow "mm" and one character; a single number stands
// for both ends. Only the first 1,024 characters are read. False without
// "f/" or "mm" before it; every output starts at 0.
bool parseLensRange(const std::string& lens, double& focalMin, double& focalMax, double& apertureMin,
                    double& apertureMax);

} // namespace kxexif
