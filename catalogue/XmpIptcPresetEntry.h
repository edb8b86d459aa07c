// The XMP/IPTC assignment presets as the catalogue hands them out: one preset of a list, and
// one preset's assignments.
#pragma once

#include <cstdint>

// One XMP/IPTC assignment preset of a list.
struct XmpIptcPresetInfo
{
    int64_t presetId;
    int32_t deleteable;
    char name[516];
};

// One preset's 22 XMP paths (without their leading digit) and list flags, in field order:
// state_province, content_location_name, contact, writer_editor, headline, country,
// original_transmission_reference, city, source, credit_provider, author_title,
// special_instructions, category, supplemental_categories, software, copyright, keywords,
// fotograf, bezeichnung, bildbeschreibung, GpsLat, GpsLong.
struct XmpIptcPresetEntry
{
    static constexpr int kFieldCount = 22;
    static constexpr int kPathSize = 512;
    int64_t entryId;
    int64_t presetId;
    char path[kFieldCount][kPathSize];
    int32_t isList[kFieldCount];   // 1 when the stored text began with '1'
};
