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
    int32_t categoryId;
    uint8_t optionFlag1 = 0;
    uint8_t optionFlag2 = 0;
    uint8_t optionFlag3 = 1;
    int32_t sizeParameter = 70;
    // Holds 16,384 cells and grows for a larger picture instead of refusing it.
    std::vector<uint32_t> grey;
};
