// The JSON writer: member order, arrays of objects, empty arrays left out, and escaping of
// every text so that names from requests or files cannot break the answer.
#include "webserver/core/CJsonArray.h"
#include "webserver/core/CJsonObject.h"

#include <gtest/gtest.h>

TEST(JsonWriterTest, WritesMembersArraysAndObjectsAsStrings)
{
    CJsonObject root;
    root.AddInt("num", 2);
    root.AddString("apiversion", "1.0");
    auto* media = new CJsonArray("rootfolder");
    for (int i = 1; i <= 2; ++i) {
        auto* medium = new CJsonObject;
        medium->AddString("name", i == 1 ? "C:/Bilder" : "D:/");
        medium->AddInt("medienid", 10000000000LL + i);
        media->AddObject(medium);
    }
    EXPECT_TRUE(root.AddArray(media));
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
