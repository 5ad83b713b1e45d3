/*
 * Turns a stored stop code into an ISO: readInt rounds or truncates what readDouble computes, and
 * readDouble takes the code from the base class.
 */
#include "metadata/makernotes/stopcodeiso.h"

#include <cmath>
#include <string>

#include "metadata/numbertext.h"
#include "metadata/tagentry.h"

namespace kxexif {

std::string StopCodeISOInterpreter::formatValue(const TagEntry* tag) const
{
    return std::to_string(tag->intValue(0, 0));
}

double StopCodeISOInterpreter::readDouble(const TagEntry* tag, int offset) const
{
    // The qualified call fetches the stored code; the virtual readInt would recurse without end.
    // With steps 12 and offset 5, code 72 gives 200.
    return 100.0 * std::pow(2.0, Interpreter::readInt(tag, offset, 0) / steps_ - offset_);
}

int StopCodeISOInterpreter::readInt(const TagEntry* tag, int offset, int type) const
{
    if (type != 0 && type != TYPE_FROM_FILE) {
        return Interpreter::readInt(tag, offset, type);
    }
    const double iso = readDouble(tag, offset);
    return truncateToInt(round_ ? std::round(iso) : iso);
}

} // namespace kxexif
