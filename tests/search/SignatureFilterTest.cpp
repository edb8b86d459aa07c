// The signature filter: the share of the first 192 signature entries in which a picture agrees
// with the reference, by 16-bit values, grey bytes or both, against the threshold; records
// without their picture never pass.
#include "search/CSignatureFilter.h"

#include "catalogue/CPictureRecord.h"
#include "core/CBoundedCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A picture record with a small pixel buffer and signatures of its own.
struct Picture {
    explicit Picture(bool withPixels = true) : bytes(withPixels ? 48 : 0, 0x80)
    {
        record.width = 4;
        record.height = 4;
        record.pixels = bytes.empty() ? nullptr : bytes.data();
        record.pixelBytes = uint32_t(bytes.size());
        for (int32_t i = 0; i < CPictureRecord::kSignatureEntries; ++i) {
            record.SetSignatureValue(i, uint16_t(1000 + 7 * i));
            record.SetGreySignature(i, uint8_t(i));
        }
    }
    // The first `agreeing` entries keep the reference's values, the others differ.
    void Differ(int32_t agreeing, bool values, bool grey)
    {
        for (int32_t i = agreeing; i < CPictureRecord::kSignatureEntries; ++i) {
            if (values) record.SetSignatureValue(i, uint16_t(record.SignatureValue(i) + 1));
            if (grey) record.SetGreySignature(i, uint8_t(record.GreySignature(i) + 1));
        }
    }
    std::vector<uint8_t> bytes;
    CPictureRecord record;
};

struct Switches {
    CBoundedCounter threshold{50};
    CBoundedCounter wide{0};
    CBoundedCounter grey{0};
};

std::unique_ptr<CSignatureFilter> FilterFor(const Picture& reference, Switches& s)
{
    CPictureRecordHolder holder(&reference.record);
    auto filter = std::make_unique<CSignatureFilter>(&holder);   // keeps its own copy
    filter->SetThresholdSource(&s.threshold);
    filter->SetWideSignatureSwitch(&s.wide);
    filter->SetGreySignatureSwitch(&s.grey);
    return filter;
}

}  // namespace

TEST(SignatureFilter, PassesByTheShareOfAgreeingEntries)
{
    struct Case {
        int32_t agreeing;       // leading entries equal to the reference
        bool differValues, differGrey;
        int32_t wide, grey;     // switch values
        int32_t threshold;
        bool passes;
    };
    const Case cases[] = {
        {96, true, false, 1, 0, 50, true},     // 96 of 192: exactly 50
        {95, true, false, 1, 0, 50, false},    // 49
        {96, false, true, 0, 1, 50, true},     // grey bytes alone
        {95, false, true, 0, 1, 50, false},
        {96, true, false, 0, 1, 100, true},    // the values differ, the grey bytes all agree
        {96, true, false, 1, 1, 50, true},     // both: each entry needs both
        {96, true, false, 1, 1, 51, false},
        {192, true, true, 1, 1, 100, true},    // entries past 192 do not count
        {192, true, true, 1, 0, 100, true},
        {0, true, true, 1, 1, 1, false},
        {0, true, true, 1, 1, 0, true},
        {192, true, true, 2, 0, 1, false},     // a switch is on only at 1
        {192, true, true, 0, 0, 1, false},     // neither switch
        {0, true, true, 0, 0, 0, true},
    };
    Picture reference;
    for (const Case& c : cases) {
        Switches s;
        s.threshold.Set(c.threshold);
        s.wide.Set(c.wide);
        s.grey.Set(c.grey);
        auto filter = FilterFor(reference, s);
        Picture candidate;
        candidate.Differ(c.agreeing, c.differValues, c.differGrey);
        EXPECT_EQ(filter->Matches(&candidate.record), c.passes)
            << c.agreeing << " agreeing, switches " << c.wide << "/" << c.grey << ", threshold " << c.threshold;
    }
}

TEST(SignatureFilter, NinetySixOfOneHundredNinetyTwoIsFifty)
{
    Picture reference, half, lessThanHalf;
    half.Differ(96, true, true);
    EXPECT_EQ(CSignatureFilter::AgreementPercent(reference.record, half.record, true, false), 50);
    lessThanHalf.Differ(95, true, true);
    EXPECT_EQ(CSignatureFilter::AgreementPercent(reference.record, lessThanHalf.record, false, true), 49);
}

TEST(SignatureFilter, WithoutSourcesNothingPasses)
{
    Picture reference, same;
    CPictureRecordHolder holder(&reference.record);
    CSignatureFilter filter(&holder);
    EXPECT_TRUE(filter.IsEnabled());
    EXPECT_FALSE(filter.GetSecondFlag());
    EXPECT_FALSE(filter.Matches(&same.record));   // threshold 1, no switch
}

TEST(SignatureFilter, RecordsWithoutTheirPictureNeverPass)
{
    Picture reference;
    Switches s;
    s.threshold.Set(0);
    s.wide.Set(1);
    auto filter = FilterFor(reference, s);
    Picture bare(false);
    EXPECT_FALSE(filter->Matches(&bare.record));
    EXPECT_FALSE(filter->Matches(nullptr));
    // Without a reference nothing passes either.
    CSignatureFilter empty(nullptr);
    empty.SetThresholdSource(&s.threshold);
    Picture same;
    EXPECT_FALSE(empty.Matches(&same.record));
}

TEST(SignatureFilter, KeepsItsOwnCopyOfTheReference)
{
    auto reference = std::make_unique<Picture>();
    Switches s;
    s.threshold.Set(100);
    s.wide.Set(1);
    auto filter = FilterFor(*reference, s);
    reference->Differ(0, true, true);   // the caller's record changes afterwards
    reference.reset();
    Picture same;
    EXPECT_TRUE(filter->Matches(&same.record));
}
