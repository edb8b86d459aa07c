// One set of IPTC and GPS texts: a saved preset of the metadata dialog, an image's texts or a
// write order. Plain data, zeroed before it is filled; every text is NUL-terminated.
#pragma once

#include <cstdint>

struct IptcPresetRecord
{
    static constexpr int kTextSize = 512;
    static constexpr int kListSize = 32800;
    static constexpr int kGpsSize = 40;
    static constexpr int kWriteFlagCount = 24;

    int64_t id;
    char presetname[kTextSize];
    char object_name[kTextSize];
    char category[kTextSize];
    char supplemental_categories[kListSize];
    char keywords[kListSize];   // keywords joined by ", "
    char special_instructions[kTextSize];
    char author_creator[kTextSize];
    char author_title[kTextSize];
    char city[kTextSize];
    char state_province[kTextSize];
    char country[kTextSize];
    char original_transmission_reference[kTextSize];
    char headline[kTextSize];
    char credit_provider[kTextSize];
    char source[kTextSize];
    char copyright_notice[kTextSize];
    char caption_abstract[kTextSize];
    char writer_editor[kTextSize];
    char edit_status[kTextSize];
    char fixture_identifier[kTextSize];
    char content_location_name[kTextSize];
    char contact[kTextSize];
    char GpsLat[kGpsSize];
    char GpsLong[kGpsSize];
    char GpsAlt[kGpsSize];
    // One byte per row of the metadata form, in its row order: 1 = write this field.
    uint8_t writeFlags[kWriteFlagCount];
};
