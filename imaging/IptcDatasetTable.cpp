/*
 * Decodes an IPTC dataset stream into the fixed text areas of an ImageInfo record. ReadStream
 * empties those areas, walks the stream header by header and looks up each record 2 dataset in
 * kDatasets, whose row gives the offset and byte limit of the target field. A single text
 * overwrites its area, while repeatable ones are joined in theirs with commas. Nothing is kept
 * between calls except the record itself.
 */
#include "imaging/IptcDatasetTable.h"

#include "imaging/ImageInfo.h"
#include "imaging/MetadataText.h"

#include <cstring>
#include <string>

namespace IptcDatasetTable {

#define AREA(field) offsetof(ImageInfo, field)
// maxBytes leaves out the terminating zero, so the field must be at least one byte longer. A limit
// here and the size in ClearIptcAreas have to change together: object_name has 63 here and 64
// there.
const Dataset kDatasets[] = {
    {5, AREA(object_name), 63, Kind::Single},
    {7, AREA(edit_status), 32, Kind::Single},
    {10, AREA(urgency), 1, Kind::Urgency},
    {15, AREA(category), 64, Kind::Single},
    {20, AREA(supplemental_categories), 32766, Kind::Repeatable},
    {22, AREA(fixture_identifier), 32, Kind::Single},
    {25, AREA(keywords), 32766, Kind::Repeatable},
    {27, AREA(content_location_name), 64, Kind::Single},
    {40, AREA(special_instructions), 256, Kind::Single},
    {55, AREA(date_created), 8, Kind::Single},
    {80, AREA(author_creator), 31, Kind::Single},
    {85, AREA(author_title), 32, Kind::Single},
    {90, AREA(city), 32, Kind::Single},
    {95, AREA(state_province), 32, Kind::Single},
    {101, AREA(country), 64, Kind::Single},
    {103, AREA(original_transmission_reference), 32, Kind::Single},
    {105, AREA(headline), 256, Kind::Single},
    {110, AREA(credit_provider), 32, Kind::Single},
    {115, AREA(source), 32, Kind::Single},
    {116, AREA(copyright_notice), 127, Kind::Single},
    {118, AREA(contact), 128, Kind::Single},
    {120, AREA(caption_abstract), 1999, Kind::Single},
    {122, AREA(writer_editor), 32, Kind::Single},
};
const size_t kDatasetCount = sizeof(kDatasets) / sizeof(kDatasets[0]);

void ClearIptcAreas(ImageInfo* r)
{
    struct Area { size_t offset; size_t bytes; };
    // ReservedText is cleared as well, although no row of kDatasets fills it.
    static const Area kAreas[] = {
        {AREA(object_name), 64}, {AREA(caption_abstract), 2000}, {AREA(copyright_notice), 128},
        {AREA(author_creator), 32}, {AREA(ReservedText), 32}, {AREA(edit_status), 33},
        {AREA(fixture_identifier), 33}, {AREA(content_location_name), 65}, {AREA(contact), 129},
        {AREA(writer_editor), 33}, {AREA(headline), 257}, {AREA(special_instructions), 257},
        {AREA(author_title), 33}, {AREA(credit_provider), 33}, {AREA(source), 33},
        {AREA(date_created), 9}, {AREA(city), 33}, {AREA(state_province), 33}, {AREA(country), 65},
        {AREA(original_transmission_reference), 33}, {AREA(category), 65},
        {AREA(supplemental_categories), 32767}, {AREA(keywords), 32767}};
    auto* base = reinterpret_cast<char*>(r);
    for (const Area& area : kAreas)
        std::memset(base + area.offset, 0, area.bytes);
    r->urgency = 0;
}
#undef AREA

void AppendRepeatable(char* area, size_t capacity, const char* text)
{
    // Cutting to capacity - 1 at a character boundary leaves room for the terminator and never
    // splits a UTF-8 sequence.
    std::string add(text, MetadataText::Utf8CutLength(text, std::strlen(text), capacity - 1));
    size_t old = MetadataText::AreaLength(area, capacity);
    if (old == 0) {
        MetadataText::CopyBounded(area, capacity - 1, add.c_str());
        return;
    }
    // A text that does not fit is dropped whole, separator included, so that further
    // datasets do not pile up separators at the end of a full area.
    if (old + 2 + add.size() < capacity - 1) {
        // With old = 10 and 5 bytes to add, the separator overwrites the terminator at 10, the
        // text starts at 12 and the new terminator lands at 17.
        std::memcpy(area + old, ", ", 2);
        std::memcpy(area + old + 2, add.data(), add.size());
        area[old + 2 + add.size()] = '\0';
    }
}

void ReadStream(ImageInfo* record, const uint8_t* data, size_t length)
{
    ClearIptcAreas(record);
    auto* base = reinterpret_cast<char*>(record);
    size_t pos = 0;
    // A dataset header is 5 bytes: marker, record, dataset, 16-bit length.
    while (length >= 5 && pos <= length - 5) {
        // Bytes between datasets that are not a marker are stepped over one at a time, so padding
        // does not end the read.
        if (data[pos] != 0x1C) {
            ++pos;
            continue;
        }
        uint8_t recordNumber = data[pos + 1];
        uint8_t number = data[pos + 2];
        // The length is big-endian: bytes 01 2C give 300.
        size_t size = (size_t(data[pos + 3]) << 8) | data[pos + 4];
        size_t start = pos + 5;
        // With the top bit set, the low 15 bits count the length bytes that follow: 0x8004 means
        // four. A count above four ends the read, and what was stored before it stays in the
        // record.
        if (size & 0x8000) {
            size_t lengthBytes = size & 0x7FFF;
            if (lengthBytes > 4)
                return;
            // Extended datasets are passed over; scanning goes on behind their length bytes.
            pos = start + lengthBytes;
            continue;
        }
        // Cannot wrap below zero, because the loop condition guarantees that the whole header lies
        // inside the data.
        size_t available = length - start;
        if (size > available)
            size = available;   // a cut stream keeps what it holds
        if (recordNumber == 2) {
            for (size_t i = 0; i < kDatasetCount; ++i) {
                const Dataset& d = kDatasets[i];
                if (d.number != number)
                    continue;
                if (d.kind == Kind::Urgency) {
                    // The byte is stored as it stands, so the character '5' gives 0x35. An empty
                    // dataset leaves the earlier value.
                    if (size > 0)
                        record->urgency = data[start];
                } else if (d.kind == Kind::Single) {
                    // When a single dataset occurs twice the later one wins, even if it is empty.
                    MetadataText::StoreText(base + d.offset, d.maxBytes, data + start, size);
                } else {
                    // Each text is converted in its own buffer first, since StoreText overwrites
                    // its target and would wipe the entries already collected.
                    char text[kRepeatableCapacity];
                    MetadataText::StoreText(text, kRepeatableCapacity - 1, data + start, size);
                    AppendRepeatable(base + d.offset, kRepeatableCapacity, text);
                }
                break;
            }
        }
        // Datasets of other records and unknown numbers are skipped here by their size.
        pos = start + size;
    }
}

}  // namespace IptcDatasetTable
