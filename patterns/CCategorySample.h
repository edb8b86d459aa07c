// The records in which the category database hands out its rows: a sample with its pictures
// (CCategorySample), a category for the list by id (CategoryRecord) and by name
// (CategoryListEntry), and one sample of a category's sample list (SampleEntry).
#pragma once

#include "core/CObjectDeleter.h"
#include "core/CStringObject.h"

#include <cstdint>

class CCategorySample
{
public:
    static constexpr int32_t kWidth = 128;
    static constexpr int32_t kHeight = 96;
    static constexpr int32_t kColorBytes = kWidth * kHeight * 3;   // 36,864
    static constexpr int32_t kGreyBytes = kWidth * kHeight;        // 12,288
    static constexpr uint32_t kCounterExample = 0x80000000u;

    CCategorySample() = default;
    CCategorySample(const CCategorySample&) = delete;
    CCategorySample& operator=(const CCategorySample&) = delete;
    virtual ~CCategorySample()
    {
        delete name;
        delete fileName;
        delete[] greyPixels;
    }

    int32_t identifier = 1;
    int32_t inUse = 0;          // 1 for a positive sample
    uint32_t stateBits = 0;     // kCounterExample for a counter-example
    int32_t width = 0;
    int32_t height = 0;
    CStringObject* name = nullptr;
    CStringObject* fileName = nullptr;
    uint8_t colorPixels[kColorBytes] = {};   // 128 x 96, red, green, blue
    int32_t greyByteCount = 0;
    uint8_t* greyPixels = nullptr;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct CategoryRecord
{
    int32_t identifier = 0;
    char name[128] = {};
    uint8_t active = 0;
    int32_t sampleCount = 0;
    int32_t counterExampleCount = 0;
    int32_t trained = 0;
    int32_t stageCount = 0;
    int32_t featureCount = 0;
    int32_t locked = 0;
    int32_t trainingTime = 0;
    char trainingDate[36] = {};
};

struct CategoryListEntry
{
    int64_t identifier = 0;
    char name[256] = {};
    int32_t active = 0;
    int32_t sampleCount = 0;
    int32_t counterExampleCount = 0;
    int32_t trained = 0;
    int32_t stageCount = 0;
    int32_t featureCount = 0;
    int32_t locked = 0;
    int32_t trainingTime = 0;
    char trainingDate[36] = {};
};

struct SampleEntry
{
    char name[280] = {};
    char fileName[280] = {};
    int64_t categoryId = 0;
    int64_t sampleId = 0;
    int32_t ignored = 0;
    int32_t width = 0, height = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Deleter for the owning lists of the records above.
template <typename Record>
class CRecordDeleter : public CObjectDeleter
{
public:
    void DeleteItem(void* item) override { delete static_cast<Record*>(item); }
};
