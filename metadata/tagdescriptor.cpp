/*
 * Walks descriptor tables row by row until the end row, so a table without one would be read past
 * its end; a null table counts as empty, and the end row's own name and id are never matched.
 */
#include "metadata/tagdescriptor.h"

#include <cstring>

namespace kxexif {

const TagDescriptor* lookupDescriptor(const TagDescriptor* table, const char* name)
{
    if (!table || !name) {
        return nullptr;
    }
    for (const TagDescriptor* row = table; !isEndRow(*row); ++row) {
        if (std::strcmp(row->name, name) == 0) {
            return row;
        }
    }
    return nullptr;
}

const TagDescriptor* lookupDescriptorById(const TagDescriptor* table, int id)
{
    if (!table) {
        return nullptr;
    }
    for (const TagDescriptor* row = table; !isEndRow(*row); ++row) {
        // An id that is negative or above 65535 matches no row.
        if (row->id == id) {
            return row;
        }
    }
    return nullptr;
}

int descriptorCount(const TagDescriptor* table)
{
    int n = 0;
    while (table && !isEndRow(table[n])) {
        ++n;
    }
    return n;
}

} // namespace kxexif
