// A plain text form of a processing record, shared by the tests, the
// benchmarks and the tools: one "group.Field=value" line per field of every
// group, so a test helper can write a record that a benchmark program reads
// back. Flags are 0/1, numbers are written to round-trip exactly (always with
// a dot), texts as they stand, lists and fixed arrays as comma-separated
// numbers. Fields of other types (threshold pairs, spot lists, nested option
// groups, metadata maps, Lab regions, texts with a line end) are neither
// written nor read: they keep their defaults.
#pragma once

#include <string>

#include "kxengine/params/processingsettings.h"

namespace kxengine {
namespace recordtext {

// The whole text, first line "# Lumivex processing record".
std::string recordText(const ProcessingSettings& settings);

// Starts from the defaults and applies every "key=value" line; blank lines
// and lines starting with '#' are skipped, so a text may list only the
// fields it changes. False (with the line in error) for an unknown key or a
// value that does not parse; settings is then left as it was.
bool readRecordText(const std::string& text, ProcessingSettings& settings, std::string* error = nullptr);

bool writeRecordFile(const std::string& path, const ProcessingSettings& settings);

bool readRecordFile(const std::string& path, ProcessingSettings& settings, std::string* error = nullptr);

} // namespace recordtext
} // namespace kxengine
