#include "search/CCriteriaSearch.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/ImageSearchCriteria.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CForegroundWork.h"
#include "core/CObjectList.h"
#include "core/CRequestPriority.h"
#include "core/EveryProcessor.h"
#include "core/CStringObject.h"
#include "views/browse/grid/CPictureList.h"
#include "catalogue/CScopedConnection.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

int32_t NumberOrZero(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value > 0 && value < INT32_MAX ? int32_t(value) : 0;
}

}  // namespace

int32_t CCriteriaSearch::MarkModeFromRelation(int32_t relation)
{
    return relation == 1 ? -1 : relation == 2 ? 0 : 1;
}

std::string CCriteriaSearch::FormatDate(int32_t year, int32_t month, int32_t day, bool fileDate)
{
    char text[32];
    std::snprintf(text, sizeof text, fileDate ? "%04d-%02d-%02d" : "%04d:%02d:%02d", year, month, day);
    return text;
}

ImageSearchSize CCriteriaSearch::SizeFromForm(const ImageSearchForm& form)
{
    ImageSearchSize size{0, 0, NumberOrZero(form.widthText), NumberOrZero(form.heightText)};
    if (size.width > 0 || size.height > 0) {
        size.widthMode = form.widthRelation;
        size.heightMode = form.heightRelation;
    }
    return size;
}

ImageSearchMarks CCriteriaSearch::MarksFromForm(const ImageSearchForm& form)
{
    ImageSearchMarks marks{0, 0, 0, 0};
    if (form.ratingRelation != 0 && form.pressedStar >= 1 && form.pressedStar <= 5) {
        marks.rating = form.pressedStar;
        marks.ratingMode = MarkModeFromRelation(form.ratingRelation);
    }
    if (form.labelRelation != 0 && form.pressedLabel >= 1 && form.pressedLabel <= 5) {
        marks.colorLabel = form.pressedLabel;
        marks.colorMode = MarkModeFromRelation(form.labelRelation);
    }
    return marks;
}

int32_t CCriteriaSearch::Run(CMainCatalog* catalog, const ImageSearchForm& form)
{
    if (!catalog)
        return 0;
    CScopedConnection connection(catalog);
    if (!connection.IsOpen())
        return 0;
    DbConnection& conn = *connection.get();
    // The values go to the catalogue as bound parameters, so an apostrophe is searched as
    // itself rather than turned into another character.
    auto* values = new CObjectList;
    auto* columns = new CObjectList;
    for (const auto& [column, value] : form.textRows) {
        if (column.empty() || value.empty())
            continue;
        values->Add(new CStringObject(value.c_str()), 0, 0);
        columns->Add(new CStringObject(column.c_str()), 0, 0);
    }
    const ImageSearchSize size = SizeFromForm(form);
    const ImageSearchMarks marks = MarksFromForm(form);
    const std::string from = FormatDate(form.startYear, form.startMonth, form.startDay, form.fileDate);
    const std::string to = FormatDate(form.endYear, form.endMonth, form.endDay, form.fileDate);
    // The result view gets the hits' keys a batch at a time (it reads the records of the cells
    // it shows), all tagged with this search's number so that the view drops the late batches
    // of a search it no longer shows. The batches grow so that what the view redoes per batch
    // stays in proportion to the hits.
    static std::atomic<int32_t> lastSearch{0};
    const int32_t search = ++lastSearch;
    std::vector<int64_t> batch;
    size_t batchSize = kFirstBatch;
    bool firstHanded = false;
    // The strip holds the same keys, shared with the result view's batches.
    auto stripHits = std::make_unique<CPictureList>(0, std::vector<int64_t>{});
    const auto handBatch = [&] {
        auto hits = std::make_unique<CPictureList>(0, std::exchange(batch, {}));
        stripHits->TakeAllFrom(*hits->ShareKeys());
        if (!firstHanded)
            bus::Send<bus::kSearchResults>(search, 0, std::move(hits));   // a list nobody takes is freed by the send
        else
            bus::Send<bus::kMoreSearchResults>(search, 0, std::move(hits));
        firstHanded = true;
    };
    // A person waits for the hits: they are read at the user interface's priority (the view's
    // worker is otherwise below it and, on a busy machine, waits for a processor behind every
    // other program's busy thread) and on every processor of the process (the view keeps its
    // worker to the second, which the user-interface thread shares: on a busy machine the
    // search got that one processor's share and no other), and background jobs hold off while
    // they are read.
    CRequestPriority::Scope served;
    UseEveryProcessorOfTheProcess();
    CForegroundWork::Scope waitedFor;
    catalog->ForEachImageSearchKey(values, columns, &conn, from.c_str(), to.c_str(), form.fileDate,
                                   form.startDateMode, form.endDateMode, &size, false, &marks, [&](int64_t key) {
                                       batch.push_back(key);
                                       if (batch.size() >= batchSize) {
                                           handBatch();
                                           batchSize = std::min(batchSize * 2, kLargestBatch);
                                       }
                                   });
    // The first batch always goes (an empty one says "nothing found"), a later one only with hits.
    if (!firstHanded || !batch.empty())
        handBatch();
    bus::Send<bus::kStripResults>(0, 0, std::move(stripHits));
    return 0;
}
