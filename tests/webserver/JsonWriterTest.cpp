// The JSON writer: member order, arrays of objects, empty arrays left out, and escaping of
// every text so that names from requests or files cannot break the answer.
#include "webserver/core/CJsonArray.h"
#include "webserver/core/CJsonObject.h"

#include <gtest/gtest.h>

// Numbers are written in quotes like texts, and members appear in the order they were added.
// Arrays and objects made with new are handed over to their parent, which is why nothing is
// deleted here.
TEST(JsonWriterTest, WritesMembersArraysAndObjectsAsStrings)
{
    CJsonObject root;
    root.AddInt("num", 2);
    root.AddString("apiversion", "1.0");
    auto* media = new CJsonArray("rootfolder");
    for (int i = 1; i <= 2; ++i) {
        auto* medium = new CJsonObject;
        medium->AddString("name", i == 1 ? "C:/Bilder" : "D:/");
        // The ids exceed 32 bits, so a narrowing anywhere on the way to the text would change the
        // digits.
        medium->AddInt("medienid", 10000000000LL + i);
        // The name "e" does not show up in the expected text: objects inside an array are written
        // without one.
        media->AddObject("e", medium);
    }
    EXPECT_TRUE(root.AddArray(media));
    // A null array is refused and leaves no trace in the output.
    EXPECT_FALSE(root.AddArray(nullptr));
    root.AddArray(new CJsonArray("empty"));   // left out
    auto* names = new CJsonArray("names");
    names->AddString("a");
    names->AddString("b");
    root.AddArray(names);
    EXPECT_EQ("{\"num\":\"2\",\"apiversion\":\"1.0\",\"rootfolder\":[{\"name\":\"C:/Bilder\",\"medienid\":"
              "\"10000000001\"},{\"name\":\"D:/\",\"medienid\":\"10000000002\"}],\"names\":[\"a\",\"b\"]}",
              root.ToString());
    EXPECT_EQ("{}", CJsonObject().ToString());
}

TEST(JsonWriterTest, EscapesEveryText)
{
    struct Case
    {
        // Used as member name and as value, so both go through the same escaping.
        const char* text;
        const char* written;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\x", "\"C:\\\\x\""},
        {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"</script>", "\"</script>\""},
        {"Gr\xc3\xbc\xc3\x9f" "e", "\"Gr\xc3\xbc\xc3\x9f" "e\""},   // UTF-8 passes as it is
    };
    for (const Case& c : cases) {
        CJsonObject object;
        object.AddString(c.text, c.text);
        EXPECT_EQ(std::string("{") + c.written + ":" + c.written + "}", object.ToString()) << c.text;
    }
}

TEST(JsonWriterTest, ReadsBackWhatWasAdded)
{
    CJsonArray array("items");
    array.AddString("first");
    auto* inner = new CJsonObject;
    inner->AddInt("id", 7);
    array.AddObject("e", inner);
    // A null name is accepted and reads back as an empty string, not as null.
    array.AddObject(nullptr, new CJsonObject);

    struct Case
    {
        int32_t index;
        const char* text;   // null: no such element
        // 1 for a text, 2 for an object, -1 where the index is out of range on either side.
        int32_t kind;
    } cases[] = {{0, "first", 1}, {1, "e", 2}, {2, "", 2}, {3, nullptr, -1}, {-1, nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        int32_t kind = -1;
        const char* text = array.GetAtTyped(c.index, &kind);
        EXPECT_EQ(c.kind, kind);
        if (!c.text) {
            EXPECT_EQ(nullptr, text);
            EXPECT_EQ(nullptr, array.GetAt(c.index));
            continue;
        }
        ASSERT_NE(nullptr, text);
        EXPECT_STREQ(c.text, text);
        // GetAt gives the address of the array's own entry, not of a copy.
        EXPECT_EQ(&array.GetEntries()[size_t(c.index)], array.GetAt(c.index));
    }
    // The object is kept by pointer, so the one read back is the very one that was added.
    EXPECT_EQ(inner, array.GetAt(1)->object.get());

    CJsonObject root;
    root.AddString("name", "x");
    // An empty array still counts as a member here, although ToString leaves it out: the omission
    // happens on writing, so an array may be attached first and filled later.
    auto* list = new CJsonArray("list");
    root.AddArray(list);
    const auto& members = root.GetEntries();
    ASSERT_EQ(2u, members.size());
    EXPECT_EQ("name", members[0].name);
    EXPECT_EQ("x", members[0].value);
    EXPECT_EQ(nullptr, members[0].array);
    EXPECT_EQ("list", members[1].name);
    EXPECT_EQ(list, members[1].array.get());
}
