/*
 * Decides whether a picture record resembles a reference by counting equal signature entries. The
 * constructor clones the caller's holder once and keeps a pointer to the clone's record. Each test
 * then reads the threshold and both switches afresh and leaves the counting to the static
 * AgreementPercent.
 */
#include "search/CSignatureFilter.h"

#include "catalogue/CPictureRecord.h"
#include "core/CBoundedCounter.h"
#include "imaging/CRasterImage.h"

namespace {

bool IsOn(const CBoundedCounter* source) { return source && source->Get() == 1; }

}  // namespace

CSignatureFilter::CSignatureFilter(CPictureRecordHolder* source)
    : referenceHolder(source ? source->Clone() : nullptr),
      raster(std::make_unique<CRasterImage>(kRasterWidth, kRasterHeight, 4))
{
    enabled = 1;
    secondFlag = 0;
    reference = referenceHolder ? referenceHolder->GetRecord() : nullptr;
}

CSignatureFilter::~CSignatureFilter() = default;

int32_t CSignatureFilter::AgreementPercent(const CPictureRecord& reference, const CPictureRecord& record, bool wide,
                                           bool grey)
{
    int32_t agreeing = 0;
    for (int32_t i = 0; i < kComparedEntries; ++i) {
        const bool valueAgrees = reference.SignatureValue(i) == record.SignatureValue(i);
        const bool greyAgrees = reference.GreySignature(i) == record.GreySignature(i);
        if ((wide && grey) ? (valueAgrees && greyAgrees) : wide ? valueAgrees : grey && greyAgrees)
            ++agreeing;
    }
    // Rounding down means 191 of 192 gives 99, so a threshold of 100 demands full agreement.
    return agreeing * 100 / kComparedEntries;
}

bool CSignatureFilter::Matches(CPictureRecord* record)
{
    if (!record || !record->CarriesPicture())
        return false;
    if (!reference)
        return false;
    // The fallback of 1 percent takes two equal entries: 1 * 100 / 192 is 0, 2 * 100 / 192 is 1.
    const int32_t least = threshold ? threshold->Get() : 1;
    if (!raster)
        return least <= 0;
    const bool wide = IsOn(wideSwitch);
    const bool grey = IsOn(greySwitch);
    if (!wide && !grey)
        return least <= 0;
    return AgreementPercent(*reference, *record, wide, grey) >= least;
}
