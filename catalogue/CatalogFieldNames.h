// The fixed lists of metadata field names that callers may name to the catalogue's search and
// filter operations. A name becomes part of SQL text only after it was found here.
#pragma once

#include <span>
#include <string_view>

namespace CatalogFieldNames
{
// The 43 fields of the library filter: metadata columns plus "datum" (the day taken),
// "dateityp" (the file type) and "keywords" (split into single keywords).
bool IsFilterField(std::string_view name);
// The same 43 names in the filter's order.
std::span<const std::string_view> FilterFields();
// A column expression of the image search: "f.filename" or "e." followed by a metadata
// column of the search form or of the library filter.
bool IsSearchColumn(std::string_view expression);
}
