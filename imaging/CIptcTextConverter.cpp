/*
 * Normalises the text fields of an image-information record in place. A table gives the position
 * and size of each field, and one loop passes every non-empty field through MetadataText. Both
 * public directions run that same loop, so they give the same result.
 */
#include "imaging/CIptcTextConverter.h"

#include "imaging/ImageInfo.h"
#include "imaging/MetadataText.h"

#include <cstring>
#include <string>

namespace {

struct Area
{
    size_t offset;
    size_t capacity;   // the converted text is at most capacity - 1 bytes
};

// The capacity is typed by hand rather than taken from the field, so it must be kept no larger
// than the array in ImageInfo; otherwise a conversion could write into the next field.
#define AREA(field, capacity) Area{offsetof(ImageInfo, field), capacity}
const Area kAreas[] = {
    AREA(object_name, 64), AREA(caption_abstract, 2000), AREA(copyright_notice, 128),
    AREA(author_creator, 32), AREA(ReservedText, 32), AREA(writer_editor, 33), AREA(headline, 257),
    AREA(special_instructions, 257), AREA(author_title, 33), AREA(credit_provider, 33),
    AREA(source, 33), AREA(city, 33), AREA(state_province, 33), AREA(country, 65),
    AREA(original_transmission_reference, 33), AREA(category, 65),
    AREA(supplemental_categories, 32767), AREA(keywords, 32767), AREA(software, 65),
    AREA(edit_status, 33), AREA(fixture_identifier, 33), AREA(content_location_name, 65),
    AREA(contact, 129)};
#undef AREA

int ConvertAreas(ImageInfo* record)
{
    if (record == nullptr)
        return 1;
    auto* base = reinterpret_cast<char*>(record);
    for (const Area& area : kAreas) {
        char* text = base + area.offset;
        const size_t length = MetadataText::AreaLength(text, area.capacity);
        // An empty area is left untouched.
        if (length == 0)
            continue;
        // StoreText reads its source fully before it writes, so the area can be both.
        std::string source(text, length);
        // The limit leaves room for the terminator: a 33-byte area takes at most 32 bytes of text.
        MetadataText::StoreText(text, area.capacity - 1, source.data(), source.size());
    }
    return 0;
}

}  // namespace

CIptcTextConverter::~CIptcTextConverter() = default;

int CIptcTextConverter::FromUtf8(ImageInfo* record)
{
    return ConvertAreas(record);
}

int CIptcTextConverter::ToUtf8(ImageInfo* record)
{
    return ConvertAreas(record);
}
