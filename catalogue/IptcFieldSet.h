// The IPTC values of the metadata dialog and of the IPTC presets, with the fields the user
// ticked. Every text is NUL-terminated within its field. The edit flags are numbered in the
// order of CMainCatalog::kIptcUpdateColumns (object name 0 ... GPS altitude 23). The caption
// holds the longest caption an image brings (2003 characters) whole.
#pragma once

#include <cstdint>

struct IptcFieldSet
{
    static constexpr int kEditFlagCount = 24;

    int64_t id;
    char presetname[512];
    char object_name[512];
    char category[512];
    char supplemental_categories[32800];
    char keywords[32800];     // keywords joined by ", "
    char special_instructions[512];
    char author_creator[512];
    char author_title[512];
    char city[512];
    char state_province[512];
    char country[512];
    char original_transmission_reference[512];
    char headline[512];
    char credit_provider[512];
    char source[512];
    char copyright_notice[512];
    char caption_abstract[8016];   // up to 2003 characters of up to four bytes each
    char writer_editor[512];
    char edit_status[512];
    char fixture_identifier[512];
    char content_location_name[512];
    char contact[512];
    char GpsLat[40];
    char GpsLong[40];
    char GpsAlt[40];
    uint8_t editFlags[kEditFlagCount];   // non-zero: write this field
    uint8_t reserved[8];
};

// The name the metadata form and its saved sets use for the record.
using IptcPresetRecord = IptcFieldSet;
