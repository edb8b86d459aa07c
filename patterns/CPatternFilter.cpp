#include "patterns/CPatternFilter.h"

#include "catalogue/CPictureRecord.h"
#include "patterns/CPatternClassifier.h"

CPatternFilter::CPatternFilter(int32_t categoryId)
    : categoryId(categoryId), grey(kGreyCells)
{
}

CPatternFilter::~CPatternFilter() = default;

void CPatternFilter::SetClassifier(CPatternClassifier* newClassifier)
{
    classifier.reset(newClassifier);
}

bool CPatternFilter::Matches(CPictureRecord* record)
{
    if (!record || !classifier || !record->CarriesPicture())
        return false;
    if (record->width < 25 || record->height < 25)
        return false;
    // The record carries its pixels when its pixel buffer holds the whole picture; a shorter
    // buffer is never read past.
    const size_t cells = size_t(record->width) * size_t(record->height);
    if (record->pixelBytes < cells * 3)
        return false;
    PatternHitList found;
    if (grey.size() < cells)
        grey.resize(cells);
    const uint8_t* pixel = record->pixels;
    for (size_t i = 0; i < cells; ++i, pixel += 3)
        grey[i] = GreyOf(pixel);
    if (!classifier->Detect(grey.data(), record->width, record->height, sizeParameter, &found))
        return false;
    record->hits.Assign(found);
    return true;
}
