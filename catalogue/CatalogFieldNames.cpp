/*
 * Answers whether a field name given by a caller is one the catalogue knows, by exact,
 * case-sensitive search in two constant lists. The filter check uses the first list alone, while
 * the search check strips a table prefix and accepts either list.
 */
#include "catalogue/CatalogFieldNames.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr std::string_view kFilterFields[] = {
    "cameramake", "cameramodel", "orig_breite", "orig_hoehe", "flashused", "FocalLength", "ExposureTime",
    "ApertureFNumber", "ISOEquivalent", "Distance", "ExposureBias", "Brightness", "WhiteBalance", "MeteringMode",
    "ExposureProgram", "Xresolution", "Yresolution", "software", "datum", "dateityp", "colorspace", "keywords",
    "object_name", "category", "supplemental_categories", "special_instructions", "author_creator", "city",
    "state_province", "country", "original_transmission_reference", "headline", "source", "copyright_notice",
    "caption_abstract", "edit_status", "content_location_name", "contact", "GpsLat", "GpsLong", "GpsAlt", "rating",
    "farblabel"};

// Metadata columns of the search form that the filter does not list.
constexpr std::string_view kSearchOnlyColumns[] = {"fixture_identifier", "writer_editor", "author_title",
                                                   "credit_provider"};

// N is deduced from the array, so a name added to a list is searched without a count to update.
template <size_t N>
bool Contains(const std::string_view (&list)[N], std::string_view name)
{
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}
}

namespace CatalogFieldNames
{
bool IsFilterField(std::string_view name)
{
    return Contains(kFilterFields, name);
}

std::span<const std::string_view> FilterFields()
{
    // The span views static storage and stays valid for the whole run.
    return kFilterFields;
}

bool IsSearchColumn(std::string_view expression)
{
    if (expression == "f.filename")
        return true;
    // substr clamps its length, so an empty or one-character expression fails here without
    // throwing; "e.rating" goes on as "rating".
    if (expression.substr(0, 2) != "e.")
        return false;
    std::string_view column = expression.substr(2);
    // "dateityp" is no column; "datum" has its own date conditions.
    if (column == "dateityp")
        return false;
    return Contains(kFilterFields, column) || Contains(kSearchOnlyColumns, column);
}
}
