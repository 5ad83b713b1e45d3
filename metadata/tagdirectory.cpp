#include "metadata/tagdirectory.h"

#include <utility>

namespace kxexif {

TagDirectory::TagDirectory(TagDirectory* parent, const TagDescriptor* table, ByteOrder order)
    : parent_(parent), table_(table), order_(order)
{
}

TagDirectory::~TagDirectory() = default;

TagDirectory* TagDirectory::duplicate(TagDirectory* parent) const
{
    auto copy = std::make_unique<TagDirectory>(parent, table_, order_);
    copy->entries_.reserve(entries_.size());
    for (const auto& entry : entries_) {
        copy->entries_.emplace_back(entry->duplicate(copy.get()));
    }
    return copy.release();
}

void TagDirectory::markKept(int id)
{
    for (const auto& entry : entries_) {
        if (entry->id() == id) {
            entry->setKept(true);
        }
    }
}

TagEntry* TagDirectory::tagById(int id) const
{
    for (const auto& entry : entries_) {
        if (entry->id() == id) {
            return entry.get();
        }
    }
    return nullptr;
}

TagEntry* TagDirectory::addEntry(std::unique_ptr<TagEntry> entry)
{
    if (!entry) {
        return nullptr;
    }
    entry->setParent(this);
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

TagEntry* TagDirectory::entryAt(int index) const
{
    if (index < 0 || index >= entryCount()) {
        return nullptr;
    }
    return entries_[static_cast<std::size_t>(index)].get();
}

} // namespace kxexif
