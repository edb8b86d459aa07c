// Text tuples and their list: null texts, case rules of the two lookups, joining and unlinking.
#include "webserver/core/CTextTupleList.h"

#include <gtest/gtest.h>

#include <cstdio>

// Tuples are tested first alone and then in a list, which takes ownership of each raw pointer
// given to Add and gives it up again in Remove.
TEST(TextTupleTest, NullTextsStayNullAndLeaveBuffersAlone)
{
    CTextTuple tuple("name", nullptr, "three");
    EXPECT_STREQ("name", tuple.GetText1());
    EXPECT_EQ(nullptr, tuple.GetText2());
    EXPECT_EQ(nullptr, tuple.GetText4());
    // Both buffers have the same size because GetTexts takes a single size for the two; "keep"
    // shows that a null text writes nothing, not even a terminator.
    char two[8] = "keep", three[8] = "";
    EXPECT_STREQ("name", tuple.GetTexts(two, three, sizeof two));
    EXPECT_STREQ("keep", two);
    EXPECT_STREQ("three", three);
    tuple.SetText2(nullptr);
    EXPECT_EQ(nullptr, tuple.GetText2());
    tuple.SetText2("v");
    EXPECT_STREQ("v", tuple.GetText2());
}

TEST(TextTupleTest, Text1EqualsIgnoresCaseButFindByText1DoesNot)
{
    CTextTupleList list;
    auto* cookie = new CTextTuple("COOKIE", "a=1");
    ASSERT_TRUE(list.Add(cookie));
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_TRUE(cookie->Text1Equals("Cookie"));
    EXPECT_FALSE(cookie->Text1Equals(nullptr));
    // The lookup compares exactly, so a caller must ask with the case the tuple was stored in.
    EXPECT_EQ(nullptr, list.FindByText1("Cookie"));
    EXPECT_EQ(cookie, list.FindByText1("COOKIE"));
}

TEST(TextTupleTest, JoinTextsConcatenatesInOrderAndRemoveHandsTheTupleBack)
{
    CTextTupleList list;
    char status[64];
    std::snprintf(status, sizeof status, "%s 200 OK\n", "HTTP/1.1");
    list.Add(new CTextTuple(status));
    auto* type = new CTextTuple("Content Type: ", "test/html\n\n");
    list.Add(type);
    EXPECT_EQ("HTTP/1.1 200 OK\nContent Type: test/html\n\n", list.JoinTexts());
    // 16 characters of status line, 14 of name and 11 of value: nothing is put between the texts.
    EXPECT_EQ(41u, list.JoinTexts().size());

    ASSERT_EQ(2u, list.GetList().size());
    EXPECT_EQ(type, list.GetList()[1].get());
    EXPECT_TRUE(list.Remove(type));
    // The second call finds nothing to unlink and says so.
    EXPECT_FALSE(list.Remove(type));
    EXPECT_STREQ("Content Type: ", type->GetText1());   // still alive: the caller owns it
    // Only right after Remove: a tuple still in the list would be deleted a second time with it.
    delete type;
    EXPECT_EQ(1, list.Count());
    ASSERT_EQ(1u, list.GetList().size());
    EXPECT_STREQ(status, list.GetList()[0]->GetText1());
    EXPECT_EQ("", CTextTupleList().JoinTexts());
}
