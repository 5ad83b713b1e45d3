// File-name tests that choose a picture's metadata reader and saver. The
// extension is read from the last path component only, lower-cased.
#pragma once

#include <string>

namespace kxengine {

// Text after the last "." of the file's own name (UTF-8, Unicode
// lower-casing); empty when that name has no ".".
std::string getFileExtension(const std::string& fileName);
bool hasJpegExtension(const std::string& fileName);
bool hasTiffExtension(const std::string& fileName);
bool hasPngExtension(const std::string& fileName);

} // namespace kxengine
