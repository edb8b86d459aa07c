// The picture filter of a search by similarity: given a reference picture, it passes the
// picture records whose stored signatures agree with the reference's in at least a given
// percentage of their first 192 entries. Which signatures are compared (the 16-bit values,
// the grey bytes, or both must agree) and the threshold come from value sources that the
// caller keeps (their current values are read at every test).
#pragma once

#include "patterns/CPictureFilter.h"

#include <cstdint>
#include <memory>

class CBoundedCounter;
class CPictureRecordHolder;
class CRasterImage;
struct CPictureRecord;

class CSignatureFilter : public CPictureFilter
{
public:
    static constexpr int32_t kComparedEntries = 192;
    static constexpr int32_t kRasterWidth = 128;
    static constexpr int32_t kRasterHeight = 96;

    // Keeps a deep copy of the reference (the caller keeps its holder).
    explicit CSignatureFilter(CPictureRecordHolder* reference);
    ~CSignatureFilter() override;
    CSignatureFilter(const CSignatureFilter&) = delete;
    CSignatureFilter& operator=(const CSignatureFilter&) = delete;

    // False for a record without its picture and without a reference; else whether the share
    // of agreeing entries (percent, rounded down) reaches the threshold (1 without a source).
    // With neither signature switched on only a threshold of 0 or less passes.
    bool Matches(CPictureRecord* record) override;

    // The sources are not owned; a switch is on when its value is 1.
    virtual void SetThresholdSource(const CBoundedCounter* source) { threshold = source; }
    virtual void SetAuxiliarySource(const CBoundedCounter* source) { auxiliary = source; }
    virtual void SetAuxiliaryValue(int32_t value) { auxiliaryValue = value; }
    virtual void SetMode(int32_t value) { mode = value; }
    virtual void SetWideSignatureSwitch(const CBoundedCounter* source) { wideSwitch = source; }
    virtual void SetGreySignatureSwitch(const CBoundedCounter* source) { greySwitch = source; }

    // The percentage of the first 192 entries in which the two records agree.
    static int32_t AgreementPercent(const CPictureRecord& reference, const CPictureRecord& record, bool wide,
                                    bool grey);

private:
    std::unique_ptr<CPictureRecordHolder> referenceHolder;
    const CBoundedCounter* threshold = nullptr;
    const CBoundedCounter* auxiliary = nullptr;   // kept for the caller; the test does not use it
    int32_t auxiliaryValue = 0;
    const CBoundedCounter* wideSwitch = nullptr;
    const CBoundedCounter* greySwitch = nullptr;
    std::unique_ptr<CRasterImage> raster;   // the analysis raster of the reference's size
    CPictureRecord* reference = nullptr;    // the copy's record, owned by referenceHolder
    int32_t mode = 1;
};
