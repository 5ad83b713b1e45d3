// Tag interpreters: the value policy of a descriptor row. An interpreter
// turns a tag's value into display text, parses text back into it and reads
// numbers out of it. Interpreter objects are static, built before main and
// immutable afterwards, so any thread may use them without locks.
//
// Common rules of every read here: offsets are byte offsets into the tag's
// value; multi-byte values are read in the byte order of the tag's directory
// (little-endian without one); an element that does not lie wholly inside
// the value reads as 0; a zero denominator gives 0; a type that is not read
// (ASCII, UNDEFINED, DOUBLE, IFD, 0 or out of range) gives 0.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace kxexif {

class TagEntry;

class Interpreter {
public:
    Interpreter() = default;
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;
    virtual ~Interpreter();

    // The raw text of the value (TagEntry::formatRaw at offset 0) with blanks
    // removed at both ends; a text of blanks only is returned unchanged.
    virtual std::string formatValue(const TagEntry* tag) const;
    // Effective type SHORT or LONG: the leading decimal integer of the text
    // (0 without digits) becomes the first element. Any other type: the text
    // with its terminating NUL becomes the value.
    virtual void parseValue(TagEntry* tag, const std::string& text) const;
    // One element at offset by the tag's effective type.
    virtual double readDouble(const TagEntry* tag, int offset) const;
    // One element at offset; type 0 or 98 stands for the effective type, any
    // other type is used as given. FLOAT goes through readDouble (virtual).
    virtual int readInt(const TagEntry* tag, int offset, int type) const;
};

// Element reads by an explicit type, shared by the default interpreter and
// by tags without descriptor.
// BYTE u8; SHORT u16; LONG, SLONG the 32 bits as int; RATIONAL unsigned and
// SRATIONAL signed integer quotient (truncated toward zero); SBYTE s8;
// SSHORT s16; FLOAT truncated toward zero (NaN 0, saturated beyond int).
int readElementInt(const TagEntry& tag, int offset, int type);
// As above in double precision; FLOAT is the IEEE single of the 32 bits.
double readElementDouble(const TagEntry& tag, int offset, int type);

// Maps integer codes to texts. T = int compares codes signed, T = unsigned
// unsigned (a SSHORT −1 is the code 2^32 − 1).
template <typename T>
class ChoiceInterpreter : public Interpreter {
public:
    explicit ChoiceInterpreter(std::map<T, std::string> rows) : choices(std::move(rows)) {}

    // The text of the first element read by the effective type; a code
    // missing from the table shows TagEntry::formatRaw untrimmed.
    std::string formatValue(const TagEntry* tag) const override;

protected:
    std::map<T, std::string> choices;
};

extern template class ChoiceInterpreter<int>;
extern template class ChoiceInterpreter<unsigned>;

} // namespace kxexif
