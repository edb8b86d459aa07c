// The record by which every image travels between the catalogue and the views: identity
// (path and catalogue keys), the few catalogue values the grids draw, the decoded thumbnail
// once a view has made it, the pattern hits, where a view last drew it and the hue features.
//
// Catalogue lists create one record per row and append it to a CPtrList; the list owner
// deletes `bitmap` and `pixels` first and then the record (the record frees neither).
#pragma once

#include "core/CObjectDeleter.h"
#include "core/CRectangle.h"   // for the files that take rectangles through this header

#include <cstdint>
#include <type_traits>

class CDibBitmap;

// One pattern hit: the edges of its rectangle in the picture (right and bottom exclusive).
struct HitEdges
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The pattern hits found in one image: a count and up to 16 rectangles. The rectangles are
// plain edges, held inline, so that an image record (one per hit of every catalogue list) is
// small and is made and copied without a constructor per rectangle.
struct PatternHitList
{
    static constexpr int kMaxHits = 16;
    static constexpr int kMaxStored = 15;   // detection stores at most this many
    int32_t count = 0;
    HitEdges hit[kMaxHits];

    // Stores the next hit as edges (left = x, top = y, right = x + width, bottom = y + height)
    // unless 15 are stored.
    void AddHit(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        if (count < 0 || count >= kMaxStored)
            return;
        HitEdges& r = hit[count++];
        r.left = x;
        r.top = y;
        r.right = x + width;
        r.bottom = y + height;
    }

    void Assign(const PatternHitList& other)
    {
        count = other.count;
        for (int i = 0; i < kMaxHits; ++i)
            hit[i] = other.hit[i];
    }
};

class CImageRecord
{
public:
    static constexpr int kFileNameSize = 280;

    CImageRecord() = default;   // every field 0, hits empty
    ~CImageRecord() = default;

    // A copy for another list: every field, but never the original's pixels or bitmap.
    CImageRecord* CopyWithoutPictures() const
    {
        auto* copy = new CImageRecord(*this);
        copy->pixels = nullptr;
        copy->bitmap = nullptr;
        return copy;
    }

    // The catalogue key of the image: the virtual-folder entry for a virtual image, else
    // the file.
    int64_t CatalogKey() const { return sourceKind != 0 ? folderId : fileId; }

    char filename[kFileNameSize] = {};
    int64_t mediumId = 0;
    int64_t folderId = 0;
    int64_t fileId = 0;
    int32_t marked = 0;
    int32_t hovered = 0;
    int32_t cellLeft = 0, cellTop = 0, cellRight = 0, cellBottom = 0;
    int32_t rotation = 0;
    int32_t rating = 0;
    int32_t colorLabel = 0;
    uint8_t* pixels = nullptr;        // not owned
    CDibBitmap* bitmap = nullptr;     // not owned
    PatternHitList hits;
    int32_t sourceKind = 0;           // 0 catalogue file, 1 virtual-folder image, 2 downloaded
    int32_t effectsAvailable = 0;
    int32_t keywordsLength = 0;       // > 0 has keywords, 0 none, -1 not loaded yet
    void* sourceItem = nullptr;       // not owned
    int32_t origWidth = 0;
    int32_t origHeight = 0;
    int32_t previewLength = 0;        // 11 or more means a stored preview
    int32_t hue[9] = {};
    int32_t brightness[9] = {};

private:
    CImageRecord(const CImageRecord&) = default;
    CImageRecord& operator=(const CImageRecord&) = default;
};

// Catalogue lists make one record per row: no constructor or
// destructor beyond the members' zeroing, and no memory of its own to free.
static_assert(std::is_trivially_copyable_v<CImageRecord> && std::is_trivially_destructible_v<CImageRecord>,
              "an image record is plain data");

// Deleter for owning CPtrLists of image records (runs the record's destructor).
class CImageRecordDeleter : public CObjectDeleter
{
public:
    void DeleteItem(void* item) override { delete static_cast<CImageRecord*>(item); }
};
