// The IPTC-IIM datasets of record 2 that the image-information record holds, shared by the
// metadata reader and the metadata writer, and the reader of an IPTC dataset stream.
#pragma once

#include <cstddef>
#include <cstdint>

struct ImageInfo;

namespace IptcDatasetTable {

enum class Kind : uint8_t { Single, Urgency, Repeatable };

struct Dataset
{
    uint8_t number;       // dataset number in record 2
    size_t offset;        // field of ImageInfo
    size_t maxBytes;      // at most this many bytes are stored (repeatable: in all)
    Kind kind;
};

// In dataset-number order, which is also the order the writer puts them in.
extern const Dataset kDatasets[];
extern const size_t kDatasetCount;

// Capacity of the areas of the repeatable datasets.
inline constexpr size_t kRepeatableCapacity = 32767;

// Clears every IPTC text area of the record and its urgency.
void ClearIptcAreas(ImageInfo* record);

// Appends a text to a repeatable area of capacity N: an empty area takes it (cut to N - 1);
// otherwise ", " and the text are added when the result stays shorter than N - 1, and
// nothing is added when it would not.
void AppendRepeatable(char* area, size_t capacity, const char* text);

// Reads an IPTC stream (the data of Photoshop resource 1028) into the record: clears the
// IPTC areas first, then stores the datasets of record 2. Texts are stored as UTF-8: text
// that is not valid UTF-8 is read as Windows-1252 (the usual encoding when the stream has
// no 1:90 UTF-8 marker). Never reads outside data[0, length).
void ReadStream(ImageInfo* record, const uint8_t* data, size_t length);

}  // namespace IptcDatasetTable
