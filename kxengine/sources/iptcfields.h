// The IPTC fields the engine knows (record 2 of the IPTC Information
// Interchange Model), read from a block through libiptcdata into a map from
// field name to texts. Texts are the stored bytes up
// to the first zero byte, at most 2,099 bytes; no character set is converted.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kxengine/core/imageio.h"
#include "kxengine/sources/iptcblock.h"

namespace kxengine {

// Field name → texts, ordered by key byte-wise.
using IptcFieldMap = std::map<std::string, std::vector<std::string>>;

// The list fields, which collect every data set in stored order.
constexpr int iptcKeywordsDataSet = 25;
constexpr int iptcSupplementalCategoriesDataSet = 20;

// Null gives the empty map. Otherwise each of the sixteen fields of
// iptcFieldTable (the image I/O unit's, in its order) present gets its
// first data set's text, and "Keywords" and "SupplementalCategories" are
// always present, with one text per data set (possibly none).
IptcFieldMap collectIptcFields(const IptcData* data);

} // namespace kxengine
