// One row of a static descriptor table: a known tag's name, its write
// policy, the table of its sub-directory and the interpreter that reads and
// shows its value. A table is an array of rows in ascending id order closed
// by an end row (ignore −1); look-ups take the first matching row.
#pragma once

#include <cstdint>

#include "metadata/tagtypes.h"

namespace kxexif {

class Interpreter;
extern const Interpreter defaultInterpreter;

struct TagDescriptor {
    // 0 keep; 1 drop when read with filtering; 2 drop in reduced-resolution
    // IFDs; −1 end row.
    int ignore;
    // 1 or 3: a tag read from a file is marked kept (written back).
    int writePolicy;
    // 1 for user-editable text tags.
    int editable;
    // The table of the tag's sub-directory; null for a plain tag.
    const TagDescriptor* subTable;
    std::uint16_t id;
    // 1..97 replaces the tag's own type when values are read; 98 keeps it.
    int typeOverride;
    const char* name;
    // Never null except in the end row.
    const Interpreter* interpreter;
};

// A plain row: kept, written back, read by the file's type, shown by the
// default interpreter.
constexpr TagDescriptor tagRow(std::uint16_t id, const char* name, int writePolicy = 1,
                               const Interpreter* interpreter = &defaultInterpreter,
                               const TagDescriptor* subTable = nullptr, int ignore = 0, int editable = 0,
                               int typeOverride = TYPE_FROM_FILE)
{
    return TagDescriptor{ignore, writePolicy, editable, subTable, id, typeOverride, name, interpreter};
}

constexpr TagDescriptor endRow()
{
    return TagDescriptor{-1, 0, 0, nullptr, 0, TYPE_FROM_FILE, "", nullptr};
}

constexpr bool isEndRow(const TagDescriptor& row)
{
    return row.ignore == -1;
}

// The first row of the table with that name or id; null at the end row or
// without table.
const TagDescriptor* lookupDescriptor(const TagDescriptor* table, const char* name);
const TagDescriptor* lookupDescriptorById(const TagDescriptor* table, int id);
// Rows before the end row.
int descriptorCount(const TagDescriptor* table);

} // namespace kxexif
