#include "metadata/tagentry.h"

#include <utility>

#include "metadata/tagdirectory.h"

namespace kxexif {

TagEntry::TagEntry(TagDirectory* parent, std::uint16_t id, TagType type, int count,
                   std::vector<unsigned char> value, const TagDescriptor* descriptor)
    : parent_(parent), id_(id), type_(type), count_(count), value_(std::move(value)), descriptor_(descriptor)
{
}

TagEntry::~TagEntry() = default;

TagEntry* TagEntry::duplicate(TagDirectory* parent) const
{
    auto copy = std::make_unique<TagEntry>(parent, id_, type_, count_, value_, descriptor_);
    copy->keep_ = keep_;
    copy->subDirectories_.reserve(subDirectories_.size());
    for (const auto& sub : subDirectories_) {
        copy->subDirectories_.emplace_back(sub->duplicate(parent));
    }
    return copy.release();
}

void TagEntry::setParent(TagDirectory* parent)
{
    parent_ = parent;
    for (const auto& sub : subDirectories_) {
        sub->setParent(parent);
    }
}

void TagEntry::addSubDirectory(std::unique_ptr<TagDirectory> directory)
{
    if (!directory) {
        return;
    }
    directory->setParent(parent_);
    subDirectories_.push_back(std::move(directory));
}

TagDirectory* TagEntry::subDirectory(int index) const
{
    if (index < 0 || index >= subDirectoryCount()) {
        return nullptr;
    }
    return subDirectories_[static_cast<std::size_t>(index)].get();
}

} // namespace kxexif
