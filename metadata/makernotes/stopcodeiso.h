// An ISO stored as a code in fractions of a stop: ISO 100 × 2^(code / steps −
// offset), where steps codes make one stop and code steps × offset is ISO 100.
// Numbers read through it are the ISO; the text is the ISO as an integer.
#pragma once

#include "metadata/interpreter.h"

namespace kxexif {

class StopCodeISOInterpreter : public Interpreter {
public:
    // round: to the nearest integer; otherwise truncated.
    constexpr StopCodeISOInterpreter(double steps, double offset, bool round)
        : steps_(steps), offset_(offset), round_(round)
    {
    }

    std::string formatValue(const TagEntry* tag) const override;
    double readDouble(const TagEntry* tag, int offset) const override;
    // Type 0 (or 98) reads the ISO; another type reads the stored element.
    int readInt(const TagEntry* tag, int offset, int type) const override;

private:
    double steps_;
    double offset_;
    bool round_;
};

} // namespace kxexif
