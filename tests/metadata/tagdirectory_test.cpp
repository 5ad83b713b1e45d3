#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"

using namespace kxexif;

namespace {

// Counts live objects so that deletion of a whole tree can be observed.
int liveDirectories = 0;
int liveEntries = 0;

class CountedDirectory : public TagDirectory {
public:
    explicit CountedDirectory(TagDirectory* parent = nullptr) : TagDirectory(parent) { ++liveDirectories; }
    ~CountedDirectory() override { --liveDirectories; }
};

class CountedEntry : public TagEntry {
public:
    CountedEntry(std::uint16_t id) : TagEntry(nullptr, id, TAG_SHORT, 1, {1, 0}) { ++liveEntries; }
    ~CountedEntry() override { --liveEntries; }
};

const TagDescriptor* fakeTable(int n)
{
    // Only the address matters; the tables themselves come with the reader.
    static char storage[4];
    return reinterpret_cast<const TagDescriptor*>(&storage[n]);
}

std::unique_ptr<TagEntry> entry(std::uint16_t id, TagType type, std::vector<unsigned char> bytes, int count)
{
    return std::make_unique<TagEntry>(nullptr, id, type, count, std::move(bytes), fakeTable(id % 3));
}

// root: Make(271), ExifIFD(34665) -> { ExposureTime(33434), MakerNote(37500) -> {1, 2} }, IPTC(33723), XMP(700), IPTC again
std::unique_ptr<TagDirectory> sampleTree()
{
    auto root = std::make_unique<TagDirectory>(nullptr, fakeTable(0), BYTE_ORDER_MOTOROLA);
    root->addEntry(entry(271, TAG_ASCII, {'A', 'c', 'm', 'e', 0}, 5));
    TagEntry* exifPointer = root->addEntry(entry(34665, TAG_LONG, {0, 0, 0, 8}, 1));
    auto exif = std::make_unique<TagDirectory>(nullptr, fakeTable(1), BYTE_ORDER_MOTOROLA);
    exif->addEntry(entry(33434, TAG_RATIONAL, {0, 0, 0, 1, 0, 0, 0, 125}, 1));
    TagEntry* makerNote = exif->addEntry(entry(37500, TAG_UNDEFINED, {9, 9}, 2));
    auto maker = std::make_unique<TagDirectory>(nullptr, fakeTable(2), BYTE_ORDER_INTEL);
    maker->addEntry(entry(1, TAG_SHORT, {3, 0}, 1));
    maker->addEntry(entry(33723, TAG_BYTE, {7}, 1));
    makerNote->addSubDirectory(std::move(maker));
    exifPointer->addSubDirectory(std::move(exif));
    root->addEntry(entry(33723, TAG_LONG, {1, 2, 3, 4}, 1));
    root->addEntry(entry(700, TAG_BYTE, {'<', 'x', '/', '>'}, 4));
    root->addEntry(entry(33723, TAG_UNDEFINED, {5}, 1));
    return root;
}

// Independent structural comparison: same shape and content, no shared storage,
// and every parent link pointing into its own tree.
void expectSameTree(const TagDirectory& a, const TagDirectory& b)
{
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.descriptorTable(), b.descriptorTable());
    EXPECT_EQ(a.byteOrder(), b.byteOrder());
    ASSERT_EQ(a.entryCount(), b.entryCount());
    for (int i = 0; i < a.entryCount(); ++i) {
        const TagEntry* ea = a.entryAt(i);
        const TagEntry* eb = b.entryAt(i);
        ASSERT_NE(eb, nullptr);
        EXPECT_NE(ea, eb);
        EXPECT_EQ(ea->parent(), &a);
        EXPECT_EQ(eb->parent(), &b);
        EXPECT_EQ(ea->id(), eb->id());
        EXPECT_EQ(ea->type(), eb->type());
        EXPECT_EQ(ea->count(), eb->count());
        EXPECT_EQ(ea->isKept(), eb->isKept());
        EXPECT_EQ(ea->descriptor(), eb->descriptor());
        EXPECT_EQ(ea->value(), eb->value());
        if (!ea->value().empty()) {
            EXPECT_NE(ea->value().data(), eb->value().data());
        }
        ASSERT_EQ(ea->subDirectoryCount(), eb->subDirectoryCount());
        for (int s = 0; s < ea->subDirectoryCount(); ++s) {
            EXPECT_EQ(ea->subDirectory(s)->parent(), &a);
            EXPECT_EQ(eb->subDirectory(s)->parent(), &b);
            expectSameTree(*ea->subDirectory(s), *eb->subDirectory(s));
        }
    }
}

} // namespace

TEST(TagDirectory, DuplicateIsADeepCopyWithTheGivenParent)
{
    auto root = sampleTree();
    root->entryAt(0)->setKept(true);
    TagDirectory someParent;
    std::unique_ptr<TagDirectory> copy(root->duplicate(&someParent));
    EXPECT_EQ(copy->parent(), &someParent);
    expectSameTree(*root, *copy);

    // The copy outlives its original.
    root.reset();
    TagDirectory* exif = copy->tagById(34665)->subDirectory(0);
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif->tagById(33434)->value()[7], 125);
    EXPECT_EQ(exif->tagById(37500)->subDirectory(0)->byteOrder(), BYTE_ORDER_INTEL);
}

TEST(TagDirectory, DuplicateOfAnEmptyDirectoryIsEmpty)
{
    TagDirectory empty(nullptr, fakeTable(1), BYTE_ORDER_MOTOROLA);
    std::unique_ptr<TagDirectory> copy(empty.duplicate(nullptr));
    EXPECT_EQ(copy->entryCount(), 0);
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->byteOrder(), BYTE_ORDER_MOTOROLA);
    EXPECT_EQ(copy->descriptorTable(), fakeTable(1));
}

TEST(TagDirectory, MarkKeptTouchesOnlyMatchingEntriesOfThisDirectory)
{
    auto root = sampleTree();
    root->markKept(33723);
    root->markKept(700);
    for (int i = 0; i < root->entryCount(); ++i) {
        const TagEntry* e = root->entryAt(i);
        EXPECT_EQ(e->isKept(), e->id() == 33723 || e->id() == 700) << "tag " << e->id();
    }
    // The maker note also holds a 33723 entry; sub-directories are not marked.
    const TagDirectory* maker = root->tagById(34665)->subDirectory(0)->tagById(37500)->subDirectory(0);
    EXPECT_FALSE(maker->tagById(33723)->isKept());

    TagDirectory empty;
    empty.markKept(700); // nothing to mark, nothing happens
    EXPECT_EQ(empty.entryCount(), 0);
}

TEST(TagDirectory, TagByIdFindsTheFirstEntryOfThisDirectoryOnly)
{
    auto root = sampleTree();
    const TagEntry* iptc = root->tagById(33723);
    ASSERT_NE(iptc, nullptr);
    EXPECT_EQ(iptc, root->entryAt(2));
    EXPECT_EQ(root->tagById(33434), nullptr); // lives in the EXIF sub-directory
    EXPECT_EQ(root->tagById(-1), nullptr);
    EXPECT_EQ(root->tagById(271 + 65536), nullptr); // ids are 16-bit
    EXPECT_EQ(root->entryAt(-1), nullptr);
    EXPECT_EQ(root->entryAt(root->entryCount()), nullptr);
    EXPECT_EQ(root->entryAt(0)->subDirectory(0), nullptr);
}

TEST(TagDirectory, DeletingTheRootDeletesEveryEntryAndSubDirectory)
{
    {
        std::unique_ptr<TagDirectory> root = std::make_unique<CountedDirectory>();
        auto pointer = std::make_unique<CountedEntry>(34665);
        auto sub = std::make_unique<CountedDirectory>();
        sub->addEntry(std::make_unique<CountedEntry>(1));
        sub->addEntry(std::make_unique<CountedEntry>(2));
        pointer->addSubDirectory(std::move(sub));
        root->addEntry(std::move(pointer));
        root->addEntry(std::make_unique<CountedEntry>(3));
        EXPECT_EQ(liveDirectories, 2);
        EXPECT_EQ(liveEntries, 4);
    }
    EXPECT_EQ(liveDirectories, 0);
    EXPECT_EQ(liveEntries, 0);
}

TEST(TagDirectory, AttachingSetsParentsAndIgnoresNull)
{
    TagDirectory root;
    EXPECT_EQ(root.addEntry(nullptr), nullptr);
    EXPECT_EQ(root.entryCount(), 0);

    // An entry built before its directory: its sub-directory follows it on attach.
    auto e = entry(34665, TAG_LONG, {0, 0, 0, 0}, 1);
    e->addSubDirectory(std::make_unique<TagDirectory>());
    e->addSubDirectory(nullptr);
    ASSERT_EQ(e->subDirectoryCount(), 1);
    TagEntry* attached = root.addEntry(std::move(e));
    EXPECT_EQ(attached->parent(), &root);
    EXPECT_EQ(attached->subDirectory(0)->parent(), &root);
}
