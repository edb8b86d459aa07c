// The picture filter that runs a loaded pattern classifier over a picture's RGB pixels and,
// when the pattern is found, stores the hit rectangles in the picture record.
//
// Calling order: construct with the category id; create a CPatternClassifier(25, 25, true),
// LoadStages with the category's model and hand it over with SetClassifier; for each picture
// fill a CPictureRecord (width, height, pixels and their byte count) and call Matches; read the
// record's hits when it returns true.
#pragma once

#include "patterns/CPictureFilter.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPatternClassifier;
struct ReferenceSignature;

class CPatternFilter : public CPictureFilter
{
public:
    static constexpr int32_t kGreyCells = 16384;

    explicit CPatternFilter(int32_t categoryId);
    ~CPatternFilter() override;

    // False without pixels, without a classifier, for a picture under 25 x 25 and when the
    // pattern is not found (the record's hits are then left as they were).
    bool Matches(CPictureRecord* record) override;

    virtual void SetOptionFlag1(bool value) { optionFlag1 = value ? 1 : 0; }
    virtual void SetOptionFlag2(bool value) { optionFlag2 = value ? 1 : 0; }
    virtual void SetOptionFlag3(bool value) { optionFlag3 = value ? 1 : 0; }
    // Takes ownership.
    virtual void SetClassifier(CPatternClassifier* newClassifier);
    virtual void SetSizeParameter(int32_t value) { sizeParameter = value; }

    // Reference signatures (owned, at most kMaxReferences; false beyond). Nothing in the
    // program adds any, so MatchHitSignatures finds nothing there.
    static constexpr int32_t kMaxReferences = 200;
    bool AddReference(std::unique_ptr<ReferenceSignature> reference);
    // Compares the record's two signatures with a reference's grey bytes and 16-bit values
    // (either may be null), block by block over the four 10 x 7 quarters of the 20 x 14 grid:
    // a channel scores 300 when every quarter's mean lies within 6 of the record's, else 0.
    // Both channels give their mean, one its own score, none 0.
    static int32_t CompareHitSignature(const CPictureRecord& record, const uint8_t* bytes, const uint16_t* values);
    // True when the references of the given kind, each counted as its score in hundredths of
    // 300, add up to more than 2.
    bool MatchHitSignatures(const CPictureRecord& record, bool kind) const;

    int32_t CategoryId() const { return categoryId; }
    CPatternClassifier* Classifier() const { return classifier.get(); }

    // The grey value the filter gives an RGB pixel: each product in single precision,
    // truncated by itself.
    static uint8_t GreyOf(const uint8_t* pixel)
    {
        return uint8_t(int32_t(0.11f * pixel[0]) + int32_t(0.59f * pixel[1]) + int32_t(0.3f * pixel[2]));
    }

private:
    std::unique_ptr<CPatternClassifier> classifier;
    std::vector<std::unique_ptr<ReferenceSignature>> references;
    int32_t categoryId;
    uint8_t optionFlag1 = 0;
    uint8_t optionFlag2 = 0;
    uint8_t optionFlag3 = 1;
    int32_t sizeParameter = 70;
    // Holds 16,384 cells and grows for a larger picture instead of refusing it.
    std::vector<uint32_t> grey;
};
