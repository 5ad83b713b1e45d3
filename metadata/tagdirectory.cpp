// TagDirectory: look-ups by id, name and path, the tree searches, the XMP
// value, the editing primitives, the dump and the deep copy. Reading from a
// file is in ifdreader.cpp, the encoding in directorywriter.cpp.
#include "metadata/tagdirectory.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "metadata/standardtables.h"

namespace kxexif {

namespace {

// Starting value for the depth comparison; a hit must be strictly shallower than this to count.
constexpr int kInitialBestDepth = 10000;

// The first segment of a "/"-joined path and what follows its "/" (null at
// the last segment).
std::string firstSegment(const char* path, const char*& rest)
{
    // "a/b/c" gives "a" with rest "b/c", and "a" gives "a" with a null rest. "a/" leaves an empty
    // but non-null rest, so the walk still goes one level down.
    const char* slash = std::strchr(path, '/');
    rest = slash ? slash + 1 : nullptr;
    return slash ? std::string(path, static_cast<std::size_t>(slash - path)) : std::string(path);
}

// tagByName below dir, shallowest first; depth counts levels below the start.
TagEntry* searchBelow(const TagDirectory& dir, const char* name, int depth, int& bestDepth)
{
    // A hit here ends the search of this branch, since nothing below can be shallower.
    if (TagEntry* here = dir.tagByName(name)) {
        bestDepth = depth;
        return here;
    }
    TagEntry* best = nullptr;
    for (int i = 0; i < dir.entryCount(); ++i) {
        const TagEntry* tag = dir.entryAt(i);
        for (int k = 0; k < tag->subDirectoryCount(); ++k) {
            // Each branch starts with a fresh depth so its result can be compared with the best so
            // far. The strict comparison keeps the earlier branch on a tie: hits at depths 3, 2
            // and 2 select the second.
            int found = kInitialBestDepth;
            TagEntry* hit = searchBelow(*tag->subDirectory(k), name, depth + 1, found);
            if (hit && found < bestDepth) {
                best = hit;
                bestDepth = found;
            }
        }
    }
    return best;
}

// Visits a directory before its sub-directories and takes at most one tag from each, so further
// tags with the same id in one directory are not collected.
template <typename FindHere>
void collect(const TagDirectory& dir, std::vector<TagEntry*>& out, const FindHere& findHere)
{
    if (TagEntry* here = findHere(dir)) {
        out.push_back(here);
    }
    for (int i = 0; i < dir.entryCount(); ++i) {
        const TagEntry* tag = dir.entryAt(i);
        for (int k = 0; k < tag->subDirectoryCount(); ++k) {
            collect(*tag->subDirectory(k), out, findHere);
        }
    }
}

} // namespace

TagDirectory::TagDirectory() : table_(ifd0Descriptors), order_(BYTE_ORDER_INTEL) {}

TagDirectory::TagDirectory(TagDirectory* parent, const TagDescriptor* table, int byteOrder)
    : parent_(parent), table_(table), order_(byteOrder)
{
}

TagDirectory::~TagDirectory() = default;

TagDirectory* TagDirectory::duplicate(TagDirectory* parent) const
{
    // The smart pointer owns the partial copy until every tag is duplicated, so an exception on
    // the way frees it; release then passes ownership to the caller.
    auto copy = std::make_unique<TagDirectory>(parent, table_, order_);
    copy->tags_.reserve(tags_.size());
    for (const auto& tag : tags_) {
        copy->tags_.push_back(tag->duplicate(copy.get()));
    }
    return copy.release();
}

TagDirectory* TagDirectory::topDirectory()
{
    TagDirectory* dir = this;
    while (dir->parent_) {
        dir = dir->parent_;
    }
    return dir;
}

const TagDirectory* TagDirectory::topDirectory() const
{
    // Casting const away lets both overloads share one walk, which only follows parent pointers
    // and changes nothing.
    return const_cast<TagDirectory*>(this)->topDirectory();
}

TagEntry* TagDirectory::entryAt(int index) const
{
    if (index < 0 || index >= entryCount()) {
        return nullptr;
    }
    return tags_[static_cast<std::size_t>(index)].get();
}

// ---- descriptors ----

const TagDescriptor* TagDirectory::descriptorById(int id) const
{
    return lookupDescriptorById(table_, id);
}

const TagDescriptor* TagDirectory::descriptorByName(const char* name) const
{
    return lookupDescriptor(table_, name);
}

const TagDescriptor* TagDirectory::descriptorByPath(const char* path) const
{
    if (!path) {
        return nullptr;
    }
    const char* rest = nullptr;
    const std::string segment = firstSegment(path, rest);
    const TagDescriptor* row = descriptorByName(segment.c_str());
    // The last segment needs just a row, so a descriptor is found even when no such tag is
    // present.
    if (!row || !rest) {
        return row;
    }
    const TagEntry* tag = tagById(row->id);
    // An inner segment needs a real tag with a sub-directory, because the walk continues with the
    // table of that directory and not with row->subTable.
    if (!tag || !row->subTable || tag->subDirectoryCount() == 0) {
        return nullptr;
    }
    return tag->subDirectory(0)->descriptorByPath(rest);
}

// ---- tags ----

TagEntry* TagDirectory::tagById(int id) const
{
    for (const auto& tag : tags_) {
        if (tag->id() == id) {
            return tag.get();
        }
    }
    return nullptr;
}

TagEntry* TagDirectory::tagByName(const char* name) const
{
    // The name is first turned into an id by this directory's table, so a tag whose id has no row
    // there can't be found by name.
    const TagDescriptor* row = descriptorByName(name);
    return row ? tagById(row->id) : nullptr;
}

TagEntry* TagDirectory::tagByPath(const char* path) const
{
    if (!path) {
        return nullptr;
    }
    const char* rest = nullptr;
    const std::string segment = firstSegment(path, rest);
    const TagDescriptor* row = descriptorByName(segment.c_str());
    if (!row) {
        return nullptr;
    }
    TagEntry* tag = tagById(row->id);
    if (!rest) {
        return tag;
    }
    if (!tag || !row->subTable || tag->subDirectoryCount() == 0) {
        return nullptr;
    }
    return tag->subDirectory(0)->tagByPath(rest);
}

TagEntry* TagDirectory::searchTag(const char* name, bool upward) const
{
    int bestDepth = kInitialBestDepth;
    if (TagEntry* hit = searchBelow(*this, name, 0, bestDepth)) {
        return hit;
    }
    // The parent's search passes through this subtree again, which adds no hit because it has just
    // been searched.
    return upward && parent_ ? parent_->searchTagUpward(name) : nullptr;
}

TagEntry* TagDirectory::searchTagUpward(const char* name) const
{
    // Nearness of the ancestor counts before depth: a hit several levels below this directory wins
    // over a tag directly in the parent.
    for (const TagDirectory* dir = this; dir; dir = dir->parent_) {
        if (TagEntry* hit = dir->searchTag(name, false)) {
            return hit;
        }
    }
    return nullptr;
}

std::vector<TagEntry*> TagDirectory::collectById(int id) const
{
    std::vector<TagEntry*> out;
    collect(*this, out, [id](const TagDirectory& dir) { return dir.tagById(id); });
    return out;
}

std::vector<TagEntry*> TagDirectory::collectByName(const char* name) const
{
    std::vector<TagEntry*> out;
    // Each directory resolves the name in its own table, so the collected tags may have different
    // ids.
    collect(*this, out, [name](const TagDirectory& dir) { return dir.tagByName(name); });
    return out;
}

bool TagDirectory::xmpValue(const char* key, std::string& out) const
{
    // Cleared before any check, so every failing return leaves an empty text.
    out.clear();
    const TagEntry* notes = tagByName("ApplicationNotes");
    if (!notes || !notes->value() || !key || !*key) {
        return false;
    }
    const char* bytes = reinterpret_cast<const char*>(notes->value());
    // The text ends at the first zero byte or at the value's size, whichever comes first, so the
    // value needs no terminator.
    const std::string_view text(bytes, strnlen(bytes, static_cast<std::size_t>(notes->valueSize())));
    const std::string_view name(key);
    std::size_t at = text.find(name);
    while (at != std::string_view::npos) {
        const std::size_t after = at + name.size();
        // The following character must end the name, so "Rating" skips "RatingPercent=" and goes
        // on. The character before is not checked, so "Rating" also matches within "xmp:Rating=".
        if (after < text.size() && (text[after] == '=' || text[after] == '>' || text[after] == ' ')) {
            break;
        }
        at = text.find(name, at + 1);
    }
    if (at == std::string_view::npos) {
        return false;
    }
    const std::size_t close = text.find('>', at);
    const std::size_t quote = text.find('"', at);
    std::size_t begin;
    std::size_t end;
    // Whichever delimiter comes first decides the form. In x:Rating="5" the quote is at 9, so the
    // value runs from 10 up to the closing quote at 11. In <Rating>5</Rating> the bracket comes
    // first and the value ends at the next "<".
    if (close != std::string_view::npos && (quote == std::string_view::npos || close < quote)) {
        begin = close + 1;
        end = text.find('<', begin);
    } else if (quote != std::string_view::npos) {
        begin = quote + 1;
        end = text.find('"', begin);
    } else {
        return false;
    }
    // An unclosed value is malformed XMP: no value rather than the rest of the packet.
    if (end == std::string_view::npos) {
        return false;
    }
    out.assign(text.substr(begin, end - begin));
    return true;
}

// ---- editing ----

void TagDirectory::markKept(int id)
{
    // Goes through all tags without stopping at the first match, because addEntry allows several
    // with one id.
    for (const auto& tag : tags_) {
        if (tag->id() == id) {
            tag->setKept(true);
        }
    }
}

TagEntry* TagDirectory::appendTag(std::unique_ptr<TagEntry> tag)
{
    if (!tag || tagById(tag->id())) {
        return nullptr;
    }
    return addEntry(std::move(tag));
}

TagEntry* TagDirectory::prependTag(std::unique_ptr<TagEntry> tag)
{
    if (!tag || tagById(tag->id())) {
        return nullptr;
    }
    // The parent is set before the move, which leaves the local pointer null.
    tag->setParent(this);
    tags_.insert(tags_.begin(), std::move(tag));
    return tags_.front().get();
}

TagEntry* TagDirectory::substituteTag(std::unique_ptr<TagEntry> tag)
{
    if (!tag) {
        return nullptr;
    }
    for (auto& slot : tags_) {
        if (slot->id() == tag->id()) {
            tag->setParent(this);
            // The new tag takes over the old one's position, and the assignment deletes the old
            // tag, so pointers to it held elsewhere become invalid.
            slot = std::move(tag);
            return slot.get();
        }
    }
    return addEntry(std::move(tag));
}

TagEntry* TagDirectory::addEntry(std::unique_ptr<TagEntry> tag)
{
    if (!tag) {
        return nullptr;
    }
    tag->setParent(this);
    tags_.push_back(std::move(tag));
    return tags_.back().get();
}

void TagDirectory::orderTagsById()
{
    // Stability keeps tags with equal ids in their order, so tagById returns the same one after
    // sorting. The tags themselves don't move in memory; only their owning pointers do.
    std::stable_sort(tags_.begin(), tags_.end(),
                     [](const std::unique_ptr<TagEntry>& a, const std::unique_ptr<TagEntry>& b) {
                         return a->id() < b->id();
                     });
    for (const auto& tag : tags_) {
        for (int k = 0; k < tag->subDirectoryCount(); ++k) {
            tag->subDirectory(k)->orderTagsById();
        }
    }
}

void TagDirectory::dumpTree(std::FILE* out, int depth) const
{
    // Four blanks per level; a negative depth is treated as 0.
    const std::string indent(static_cast<std::size_t>(4 * std::max(depth, 0)), ' ');
    for (const auto& tag : tags_) {
        if (tag->subDirectoryCount() == 0) {
            std::fprintf(out, "%s- %s\n", indent.c_str(), tag->displayName(0).c_str());
            continue;
        }
        // A tag with sub-directories gets one heading for each of them in place of its "- name"
        // line.
        for (int j = 0; j < tag->subDirectoryCount(); ++j) {
            std::fprintf(out, "%s+-- DIRECTORY %s[%d]:\n", indent.c_str(), tag->displayName(0).c_str(), j);
            tag->subDirectory(j)->dumpTree(out, depth + 1);
        }
    }
}

} // namespace kxexif
