// The address list's measuring: one width per address, that of its first name, in row order,
// in the given device context or one of the adapter's own; the sum returned.
#include "mail/CAddressBookListAdapter.h"

#include "catalogue/AddressBookEntry.h"
#include "core/CPtrList.h"
#include "ui/MeasuredRowTexts.h"
#include "ui/UiTestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(AddressBookListAdapter, MeasureColumnsTakesTheWidthOfEveryFirstName)
{
    uitest::Environment env;
    CAddressBookListAdapter adapter;
    EXPECT_EQ(0, adapter.MeasureColumns(nullptr, nullptr));   // no rows yet
    const char* names[][2] = {{"Eva", "a-much-longer-last-name-than-the-first"}, {"Maximilian", "Li"}};
    auto* rows = new CPtrList(true);
    for (const auto& name : names) {
        auto* entry = new AddressBookEntry{};
        std::snprintf(entry->firstName, sizeof entry->firstName, "%s", name[0]);
        std::snprintf(entry->lastName, sizeof entry->lastName, "%s", name[1]);
        rows->Add(entry);
    }
    adapter.SetRows(rows);
    ExpectMeasuredRowTexts(adapter, {names[0][0], names[1][0]});
}
