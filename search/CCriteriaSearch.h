// The criteria search of the image search view: turns what the form holds into the
// catalogue's search criteria, runs the search and hands the results on (the hits to the search
// result view as bus::kSearchResults, their keys to the small folder-content strip as
// bus::kStripResults). Runs on the view's worker.
#pragma once

#include "core/CGrowingBatches.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CMainCatalog;
struct ImageSearchMarks;
struct ImageSearchSize;

// The form's values as the view reads them.
struct ImageSearchForm
{
    // Rows whose field choice has a selection: catalogue column and the typed value.
    std::vector<std::pair<std::string, std::string>> textRows;
    std::string widthText, heightText;
    int32_t widthRelation = 0, heightRelation = 0;   // selection indexes: 0 <, 1 =, 2 >
    int32_t startYear = 0, startMonth = 0, startDay = 0;
    int32_t endYear = 0, endMonth = 0, endDay = 0;
    bool fileDate = false;
    int32_t startDateMode = 0;   // 0 none, 1 on the date, 2 on or after it
    int32_t endDateMode = 0;     // 0 none, 1 on or before the date
    int32_t ratingRelation = 0;  // 0 none, 1 at most, 2 exactly, 3 at least
    int32_t pressedStar = 0;     // 1-5, 0 when no button is pressed
    int32_t labelRelation = 0;
    int32_t pressedLabel = 0;
};

class CCriteriaSearch
{
public:
    // The first hits go as bus::kSearchResults, the further ones as bus::kMoreSearchResults;
    // both carry the search's number as their value.
    static constexpr size_t kFirstBatch = CGrowingBatches::kFirstBatch;
    static constexpr size_t kLargestBatch = CGrowingBatches::kLargestBatch;

    // Runs the search and sends the hits to the result view in batches (the first, perhaps
    // empty, always), then the keys of all of them to the strip; the calling thread reads them
    // at a request's priority (its own afterwards) and from then on on every processor of the
    // process. Returns 0; without a connection nothing is sent.
    static int32_t Run(CMainCatalog* catalog, const ImageSearchForm& form);

    // Relation index to the catalogue's mark mode: 1 at most (-1), 2 exactly (0), else at least (1).
    static int32_t MarkModeFromRelation(int32_t relation);
    // "YYYY-MM-DD" for the file date, "YYYY:MM:DD" for the recording date.
    static std::string FormatDate(int32_t year, int32_t month, int32_t day, bool fileDate);
    static ImageSearchSize SizeFromForm(const ImageSearchForm& form);
    static ImageSearchMarks MarksFromForm(const ImageSearchForm& form);
};
