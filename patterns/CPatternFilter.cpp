/*
 * Turns a picture record's RGB pixels into grey values and runs the classifier set with
 * SetClassifier over them; the hits reach the record only when the classifier reports success. The
 * grey buffer is a member reused from one call to the next, so calls of Matches on one filter must
 * not overlap. A second, separate path compares a record's signatures with the stored reference
 * signatures, quarter by quarter, and does not involve the classifier.
 */
#include "patterns/CPatternFilter.h"

#include "catalogue/CPictureRecord.h"
#include "patterns/CPatternClassifier.h"
#include "patterns/ReferenceSignature.h"

namespace
{
constexpr int32_t kGridWidth = 20;
constexpr int32_t kBlockWidth = 10;
constexpr int32_t kBlockHeight = 7;
constexpr int32_t kNear = 6;

// 25 for each quarter (top-left, top-right, bottom-left, bottom-right) whose integer mean in
// the reference lies within kNear of the record's; 300 when all four do, else 0.
template <typename Reference, typename Record>
int32_t ChannelScore(const Reference* reference, Record record)
{
    int32_t score = 0;
    for (int32_t block = 0; block < 4; ++block) {
        // Block 3, for example, gives left 10 and top 7, so it covers columns 10 to 19 and rows 7
        // to 13.
        const int32_t left = (block % 2) * kBlockWidth, top = (block / 2) * kBlockHeight;
        int32_t referenceSum = 0, recordSum = 0;
        for (int32_t row = top; row < top + kBlockHeight; ++row)
            for (int32_t column = left; column < left + kBlockWidth; ++column) {
                referenceSum += reference[row * kGridWidth + column];
                recordSum += record(row * kGridWidth + column);
            }
        // The fraction is dropped before the comparison: a reference sum of 489 against a record
        // sum of 0 gives means 6 and 0, which still count as near.
        const int32_t referenceMean = referenceSum / (kBlockWidth * kBlockHeight);
        const int32_t recordMean = recordSum / (kBlockWidth * kBlockHeight);
        if (referenceMean >= recordMean - kNear && referenceMean <= recordMean + kNear)
            score += 25;
    }
    return score == 100 ? 300 : 0;
}
}  // namespace

CPatternFilter::CPatternFilter(int32_t categoryId)
    : categoryId(categoryId), grey(kGreyCells)
{
}

CPatternFilter::~CPatternFilter() = default;

bool CPatternFilter::AddReference(std::unique_ptr<ReferenceSignature> reference)
{
    if (!reference || int32_t(references.size()) >= kMaxReferences)
        return false;
    references.push_back(std::move(reference));
    return true;
}

int32_t CPatternFilter::CompareHitSignature(const CPictureRecord& record, const uint8_t* bytes,
                                            const uint16_t* values)
{
    const int32_t byteScore =
        bytes ? ChannelScore(bytes, [&](int32_t i) { return int32_t(record.GreySignature(i)); }) : 0;
    const int32_t valueScore =
        values ? ChannelScore(values, [&](int32_t i) { return int32_t(record.SignatureValue(i)); }) : 0;
    if (bytes && values)
        return (byteScore + valueScore) / 2;
    return bytes ? byteScore : valueScore;
}

bool CPatternFilter::MatchHitSignatures(const CPictureRecord& record, bool kind) const
{
    int32_t sum = 0;
    for (const auto& reference : references) {
        if (reference->Kind() != kind)
            continue;
        // Multiplying first keeps the integer division from losing the share: a score of 150, one
        // matching channel out of two, gives 50.
        const int32_t share = CompareHitSignature(record, reference->bytes, reference->values) * 100 / 300;
        if (share > 0)
            sum += share;
    }
    // A share is 0, 50 or 100, so one reference with one matching channel is enough.
    return sum > 2;
}

void CPatternFilter::SetClassifier(CPatternClassifier* newClassifier)
{
    // Destroys the classifier held before, so the new pointer must not be the one already held.
    // After a null, Matches refuses every picture.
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
    // Three bytes per pixel: a 30 x 30 picture needs at least 2,700.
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
