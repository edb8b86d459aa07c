/*
 * Copies a fixed choice of descriptive texts, the GPS texts and a few plain values from one
 * ImageInfo to another, and leaves the target's other fields as they are.
 */
#include "imaging/CImageInfoCopier.h"

#include "imaging/ImageInfo.h"

#include <cstring>

CImageInfoCopier::~CImageInfoCopier() = default;

// Returns 1 after copying, or 0 with the target untouched when either record is null. The two must
// be different records, since memcpy does not allow overlapping areas.
int CImageInfoCopier::CopyIptcAndGps(const ImageInfo* source, ImageInfo* target)
{
    if (source == nullptr || target == nullptr)
        return 0;
    // Each text area is copied as a whole up to its reader's maximum plus the terminator,
    // so that a text cut at that maximum stays terminated in the target.
    auto area = [&](auto member, size_t bytes) {
        static_assert(sizeof(source->*member) >= 1);
        // Copies the given number of bytes whatever the text's length, so an empty source text
        // empties the target's. The member must be at least that large in ImageInfo.
        std::memcpy(target->*member, source->*member, bytes);
    };
    area(&ImageInfo::object_name, 64);
    area(&ImageInfo::caption_abstract, 2000);
    area(&ImageInfo::copyright_notice, 128);
    area(&ImageInfo::author_creator, 32);
    area(&ImageInfo::ReservedText, 32);
    area(&ImageInfo::writer_editor, 33);
    area(&ImageInfo::headline, 257);
    area(&ImageInfo::special_instructions, 257);
    area(&ImageInfo::author_title, 33);
    area(&ImageInfo::credit_provider, 33);
    area(&ImageInfo::source, 33);
    area(&ImageInfo::city, 33);
    area(&ImageInfo::state_province, 33);
    area(&ImageInfo::country, 65);
    area(&ImageInfo::original_transmission_reference, 33);
    area(&ImageInfo::category, 65);
    area(&ImageInfo::supplemental_categories, 32767);
    area(&ImageInfo::keywords, 32767);
    area(&ImageInfo::software, 65);
    area(&ImageInfo::edit_status, 33);
    area(&ImageInfo::fixture_identifier, 33);
    area(&ImageInfo::content_location_name, 65);
    area(&ImageInfo::contact, 129);
    // Copied even when it is zero, together with the three texts below, so that flag and texts in
    // the target come from the same record.
    target->GpsInfoPresent = source->GpsInfoPresent;
    area(&ImageInfo::GpsLat, 40);
    area(&ImageInfo::GpsLong, 40);
    area(&ImageInfo::GpsAlt, 40);
    target->copyrightflag = source->copyrightflag;
    target->urgency = source->urgency;
    return 1;
}
