// The file-type table: built-in rows, name matching, capacity and the extension list.
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileTypeRegistryTest, NamesMatchByTheirEndIgnoringCase)
{
    CFileTypeRegistry registry("", nullptr, 1);
    struct Case { const char* name; int32_t type; };
    // Type 0 means unknown. The dot belongs to the match, so the bare name "jpg" is unknown, and
    // only the end counts, so "archive.jpg.bak" is too.
    const Case cases[] = {
        {"IMG_1.JPEG", 1}, {"photo.JPG", 1}, {"/a/b/c.jpeg", 1}, {"archive.jpg.bak", 0},
        {"a.tif", 3}, {"a.tiff", 3}, {"x.bmp", 2}, {"x.GIF", 4}, {"x.psd", 5}, {"x.png", 8},
        {"x.jp2", 9}, {"x.pgm", 11}, {"jpg", 0}, {"", 0}, {"x.mrw", 0}, {"notes.txt", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry.TypeForFileName(c.name), c.type) << c.name;
        EXPECT_EQ(registry.IsSupported(c.name), c.type != 0) << c.name;
        EXPECT_EQ(registry.IsSupportedListed(c.name), c.type != 0) << c.name;
    }
    EXPECT_EQ(registry.TypeForFileName(nullptr), 0);
    // Reads back the third constructor argument.
    EXPECT_EQ(registry.IsReadXmpSidecarOn(), 1);
}

TEST(FileTypeRegistryTest, ExtensionListHoldsTheBuiltInRowsInOrder)
{
    CFileTypeRegistry registry("", nullptr, 0);
    CObjectList list;
    // The return value is the number of extensions, which has to agree with what was put into the
    // list.
    EXPECT_EQ(registry.FillExtensionList(&list, false), 10);
    ASSERT_EQ(list.Count(), 10);
    const char* expected[] = {".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".gif", ".psd", ".png", ".jp2", ".pgm"};
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_STREQ(static_cast<CStringObject*>(list.GetBySequence(i))->CStr(), expected[i]);
    // A null list is allowed and still yields the count.
    EXPECT_EQ(registry.FillExtensionList(nullptr, true), 10);
}

TEST(FileTypeRegistryTest, TableHoldsTwoHundredFiftySixRowsOfShortExtensions)
{
    CFileTypeRegistry registry("", nullptr, 0);
    EXPECT_FALSE(registry.AddExtension(".toolong", 20, 1, 1));   // 8 characters do not fit
    EXPECT_TRUE(registry.AddExtension(".seven7", 20, 0, 1));     // 7 characters do
    EXPECT_EQ(registry.TypeForFileName("a.SEVEN7"), 20);
    EXPECT_TRUE(registry.IsSupported("a.seven7"));
    EXPECT_FALSE(registry.IsSupportedListed("a.seven7"));         // matched, but not listed
    // Starting at the current count makes each suffix equal its row index, so the last row, 255,
    // holds ".e255" with type 30 + 255 = 285.
    for (int32_t i = registry.Count(); i < 256; ++i)
        EXPECT_TRUE(registry.AddExtension((".e" + std::to_string(i)).c_str(), 30 + i, 1, 0));
    EXPECT_EQ(registry.Count(), 256);
    // A full table refuses the row and stays as it was: the count does not move and the new name
    // remains unknown.
    EXPECT_FALSE(registry.AddExtension(".late", 99, 1, 0));
    EXPECT_EQ(registry.Count(), 256);
    EXPECT_EQ(registry.TypeForFileName("x.late"), 0);
    EXPECT_EQ(registry.TypeForFileName("x.e255"), 30 + 255);
    // Valid rows are 0 to 255; the index just past the end gives null, not a stray row.
    EXPECT_EQ(registry.Entry(256), nullptr);
}

} // namespace
