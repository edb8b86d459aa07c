// The check of a list adapter's MeasureColumns for adapters that measure one text per row: in
// a given device context and in one of the adapter's own, one CBoundedCounter per row in row
// order holding that text's pixel width, and their sum returned.
#pragma once

#include "core/CBoundedCounter.h"
#include "core/CPtrList.h"
#include "platform/Gdi.h"
#include "ui/CListViewAdapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

inline void ExpectMeasuredRowTexts(CListViewAdapter& adapter, const std::vector<std::string>& texts)
{
    HDC dc = CreateCompatibleDC(nullptr);
    for (HDC given : {dc, HDC(nullptr)}) {
        SCOPED_TRACE(given ? "the caller's device context" : "the adapter's own");
        CPtrList widths(true);
        const int32_t sum = adapter.MeasureColumns(&widths, given);
        ASSERT_EQ(int32_t(texts.size()), widths.Count());
        int32_t total = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            SIZE size{};
            GetTextExtentPoint32A(dc, texts[i].c_str(), int(texts[i].size()), &size);
            EXPECT_GT(size.cx, 0) << texts[i];
            EXPECT_EQ(size.cx, static_cast<CBoundedCounter*>(widths.GetAt(int32_t(i)))->Get()) << texts[i];
            total += size.cx;
        }
        EXPECT_EQ(total, sum);
    }
    DeleteDC(dc);
}
