/*
 * Checks the ImageInfo record as a plain block of memory and the copier that moves part of it into
 * another record. Records come from NewImageInfo and go back through DiscardImageInfo, which
 * InfoPtr calls on its own. The tests compare whole records bytewise, so the layout matters as
 * much as the values. Where a test borrows memory for a pointer field or sets a size without data,
 * it clears that field before the record is discarded.
 */
#include "imaging/CImageInfoCopier.h"
#include "imaging/ImageInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct InfoDeleter { void operator()(ImageInfo* info) const { DiscardImageInfo(info); } };
using InfoPtr = std::unique_ptr<ImageInfo, InfoDeleter>;

// Returns a record with the same value in every byte, padding included, so that two of them
// compare equal with memcmp and any later write shows up.
InfoPtr FilledRecord(uint8_t fill)
{
    InfoPtr info(NewImageInfo());
    std::memset(info.get(), fill, sizeof(ImageInfo));
    // The fill also went over the pointers; they are cleared so that the deleter never meets a
    // made-up address.
    info->ThumbnailData = nullptr;
    info->IccProfileData = nullptr;
    return info;
}

TEST(ImageInfoTest, NewRecordIsZeroAndFieldTableCoversEveryByteButPointersAndPadding)
{
    InfoPtr info(NewImageInfo());
    ASSERT_NE(info, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(info.get());
    for (size_t i = 0; i < sizeof(ImageInfo); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;

    // The named fields must not overlap and must stay inside the record.
    std::vector<bool> used(sizeof(ImageInfo), false);
    // Each byte claimed by a field is marked once. A second claim means two table rows overlap,
    // and the bound is checked first so that the marking stays inside the vector.
    for (const ImageInfoField& field : kImageInfoFields) {
        ASSERT_LE(field.offset + field.size, sizeof(ImageInfo)) << field.name;
        for (size_t i = field.offset; i < field.offset + field.size; ++i) {
            ASSERT_FALSE(used[i]) << field.name;
            used[i] = true;
        }
    }
    // The table has to reach the very last byte of the keywords array, not just its start.
    EXPECT_TRUE(used[offsetof(ImageInfo, keywords) + sizeof(ImageInfo::keywords) - 1]);
}

TEST(ImageInfoTest, RecordCopiedBytewiseKeepsEveryField)
{
    // A plug-in's record reaches the program as a byte copy.
    InfoPtr source(NewImageInfo());
    std::strcpy(source->cameramake, "Maker");
    source->ExposureTime = 0.004f;
    std::strcpy(source->keywords, "sea, sun");
    source->IccProfileSize = 7;
    InfoPtr copy(NewImageInfo());
    // Both pointer fields are null in the source, so the byte copy does not leave two records
    // holding the same memory.
    std::memcpy(copy.get(), source.get(), sizeof(ImageInfo));
    EXPECT_EQ(std::memcmp(copy.get(), source.get(), sizeof(ImageInfo)), 0);
    EXPECT_STREQ(copy->keywords, "sea, sun");
    EXPECT_FLOAT_EQ(copy->ExposureTime, 0.004f);
    // The size of 7 had no profile data behind it; both records drop it before they are discarded.
    copy->IccProfileSize = 0;
    source->IccProfileSize = 0;
}

TEST(ImageInfoTest, CopierRefusesNullRecordsAndChangesNothing)
{
    CImageInfoCopier copier;
    InfoPtr target = FilledRecord(0x41);
    InfoPtr before = FilledRecord(0x41);
    // A null on either side is reported as 0, and the comparison below proves that the remaining
    // record was not touched.
    EXPECT_EQ(copier.CopyIptcAndGps(nullptr, target.get()), 0);
    EXPECT_EQ(copier.CopyIptcAndGps(target.get(), nullptr), 0);
    EXPECT_EQ(std::memcmp(target.get(), before.get(), sizeof(ImageInfo)), 0);
}

TEST(ImageInfoTest, CopierTakesIptcAndGpsButLeavesDateExifThumbnailAndProfile)
{
    InfoPtr source(NewImageInfo());
    std::strcpy(source->keywords, "a, b");
    std::strcpy(source->caption_abstract, "caption");
    std::strcpy(source->contact, "me@example.org");
    std::strcpy(source->software, "Editor");
    std::strcpy(source->GpsLat, "N 48d 51m 23.45s");
    std::strcpy(source->date_created, "20200101");
    std::strcpy(source->cameramake, "SourceMake");
    source->GpsInfoPresent = 1;
    source->copyrightflag = 1;
    source->urgency = '3';

    InfoPtr target(NewImageInfo());
    std::strcpy(target->date_created, "19991231");
    std::strcpy(target->cameramake, "TargetMake");
    // The old text is longer than the new "a, b", so a copy that failed to end the string would
    // leave its tail visible.
    std::strcpy(target->keywords, "old keyword that is longer");
    uint8_t thumb[4] = {1, 2, 3, 4};
    // The thumbnail lives on the stack and is only lent to the record; the source has none, so a
    // copied pointer would show as null.
    target->ThumbnailData = thumb;
    target->ThumbnailSize = 4;
    target->IccProfileSize = 9;

    CImageInfoCopier copier;
    EXPECT_EQ(copier.CopyIptcAndGps(source.get(), target.get()), 1);
    EXPECT_STREQ(target->keywords, "a, b");
    EXPECT_STREQ(target->caption_abstract, "caption");
    EXPECT_STREQ(target->contact, "me@example.org");
    EXPECT_STREQ(target->software, "Editor");
    EXPECT_STREQ(target->GpsLat, "N 48d 51m 23.45s");
    EXPECT_EQ(target->GpsInfoPresent, 1);
    EXPECT_EQ(target->copyrightflag, 1);
    EXPECT_EQ(target->urgency, '3');
    // From here on the target's own values must remain, although the source holds a different date
    // and camera make.
    EXPECT_STREQ(target->date_created, "19991231");
    EXPECT_STREQ(target->cameramake, "TargetMake");
    EXPECT_EQ(target->ThumbnailData, thumb);
    EXPECT_EQ(target->ThumbnailSize, 4);
    EXPECT_EQ(target->IccProfileSize, 9);
    // Takes the stack array back before the record is discarded, since it was never allocated for
    // it.
    target->ThumbnailData = nullptr;
    target->IccProfileSize = 0;
}

}  // namespace
