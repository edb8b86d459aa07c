// The collecting side of the visual sort: every catalogue picture whose stored thumbnail is
// larger than 25 pixels on both sides goes into a run with the mean hue and brightness of its
// inner area, medium after medium, until the catalogue ends, the user stops it or the entry
// limit is passed. Runs on the visual sort view's worker; the result map takes the entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CBoundedCounter;
class CHsvConverter;
class CJpegBlobDecoder;
class CMainCatalog;
class VisualSortRun;

// One row of the catalogue's file listing.
struct VisualSortPicture
{
    int64_t fileId = 0;
    int32_t width = 0;    // the stored thumbnail's size
    int32_t height = 0;
    std::string fileName;
    int32_t fullWidth = 0;
    int32_t fullHeight = 0;
};

class CVisualSortCollector
{
public:
    // Once more than this many entries are in the run, the next picture added is the last.
    static constexpr int32_t kEntryLimit = 8000;
    static constexpr int32_t kSmallestSide = 26;
    // Pixels within this distance of the border are left out of the mean colour.
    static constexpr int32_t kBorder = 10;

    // `cancel` (not owned) is set to 1 by the stop button and polled once per picture.
    CVisualSortCollector(CMainCatalog* catalog, CBoundedCounter* cancel);
    ~CVisualSortCollector();
    CVisualSortCollector(const CVisualSortCollector&) = delete;
    CVisualSortCollector& operator=(const CVisualSortCollector&) = delete;

    // The whole run over the active media (newest first: media and files by date, newest
    // first). Returns the number of entries appended; the caller then reports the run as
    // complete.
    int32_t CollectPictures(VisualSortRun* run, bool newestFirst);

    // One listed picture with its decoded thumbnail (null when it has none): applies the
    // entry limit and the cancel flag and adds the picture. True when the run ends with it.
    bool OfferPicture(VisualSortRun* run, const VisualSortPicture& picture, int64_t mediumId,
                      std::unique_ptr<uint8_t[]> pixels, int32_t& count);

    // Adds one picture unless it has no thumbnail, is 25 pixels or less on a side, or is too
    // dark for a mean colour. True when it was added (and `count` raised).
    bool AddPicture(VisualSortRun* run, const VisualSortPicture& picture, int64_t mediumId,
                    std::unique_ptr<uint8_t[]> pixels, bool stop, int32_t& count);

    // Mean hue and brightness of the pixels at least kBorder from the edge whose three bytes
    // are all above 10. False when no pixel qualifies: such a picture has no mean colour.
    static bool MeanCentreColour(const CHsvConverter& converter, const uint8_t* pixels,
                                 int32_t bytesPerPixel, int32_t width, int32_t height,
                                 int32_t* hue, int32_t* brightness);

    // The file listing of one medium (its identifier bound to the one parameter).
    static const char* ListingStatement(bool newestFirst);

private:
    std::unique_ptr<uint8_t[]> LoadPixels(const VisualSortPicture& picture, void* connection);

    CMainCatalog* catalog;
    CBoundedCounter* cancel;
    std::unique_ptr<CHsvConverter> converter;
    std::unique_ptr<CJpegBlobDecoder> decoder;
};
