// The pair of picture-record lists: made on demand with their parameters, kept until reset.
#include "catalogue/CPictureRecordList.h"
#include "ui_catalogue/CPictureListPair.h"

#include <gtest/gtest.h>

TEST(PictureListPair, MakesKeepsAndResetsEachList)
{
    CPictureListPair pair;
    CPictureRecordList* first = pair.First(false, 16, 3);
    ASSERT_NE(nullptr, first);
    int32_t side = 0, second = 0;
    first->GetParameters(&side, &second);
    EXPECT_EQ(16, side);
    EXPECT_EQ(3, second);
    SYSTEMTIME made{};
    first->GetCreationTime(&made);
    EXPECT_GE(made.wYear, 2000);

    first->AddFolderStart("/a/", 1);
    EXPECT_EQ(first, pair.First(false, 99, 99));   // kept, parameters of the first call
    EXPECT_EQ(1, pair.First(false, 0, 0)->GetFolderRecordCount());
    CPictureRecordList* other = pair.Second(false, 8, 0);
    EXPECT_NE(first, other);
    EXPECT_EQ(other, pair.Second(false, 0, 0));

    CPictureRecordList* fresh = pair.First(true, 4, 5);
    EXPECT_EQ(0, fresh->GetFolderRecordCount());
    fresh->GetParameters(&side, &second);
    EXPECT_EQ(4, side);
    EXPECT_EQ(other, pair.Second(false, 0, 0));   // the other list stays
}
