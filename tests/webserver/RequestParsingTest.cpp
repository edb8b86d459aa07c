// Request parsing: header lines, parameters with percent-decoding, and the normalisation that
// keeps every served path under the document root.
#include "webserver/core/CDocumentRoot.h"
#include "webserver/core/CHttpHeaderParser.h"
#include "webserver/core/CHttpQueryParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Literal text goes straight into the parsers here, with no server running. The header parser
// hands back a fresh list from each call, while the query parser holds its parameters between
// calls, so the order of the calls on it matters. A malformed header line or parameter is dropped
// and its neighbours survive, but a malformed or escaping path is refused whole.
TEST(RequestParsingTest, HeaderLinesBecomeNameValueTuples)
{
    const char text[] = "Host: example\r\n  Cookie: a=1; PHPSESSID=abc\r\nX-Test:value\r\nno colon here\r\n\r\n";
    auto list = CHttpHeaderParser().Parse(text, static_cast<int32_t>(std::strlen(text)));
    ASSERT_TRUE(list);
    // Four lines give three tuples, because the one without a colon is dropped.
    ASSERT_EQ(3, list->Count());
    EXPECT_STREQ("Host", list->GetAt(0)->GetText1());
    EXPECT_STREQ("example", list->GetAt(0)->GetText2());
    EXPECT_STREQ("Cookie", list->GetAt(1)->GetText1());
    EXPECT_STREQ("a=1; PHPSESSID=abc", list->GetAt(1)->GetText2());
    EXPECT_STREQ("value", list->GetAt(2)->GetText2());
    EXPECT_FALSE(CHttpHeaderParser().Parse(nullptr, 4));
    EXPECT_FALSE(CHttpHeaderParser().Parse(text, 0));

    const std::string longLine = "X-Long: " + std::string(5000, 'a') + "\r\n";
    list = CHttpHeaderParser().Parse(longLine.c_str(), static_cast<int32_t>(longLine.size()));
    ASSERT_EQ(1, list->Count());
    // The limit covers the whole line, so the 8 characters of "X-Long: " leave kMaxLine - 8 for
    // the value: an overlong line is cut, not refused.
    EXPECT_EQ(CHttpHeaderParser::kMaxLine - 8, std::strlen(list->GetAt(0)->GetText2()));
}

TEST(RequestParsingTest, ParametersAreDecodedAndMalformedPiecesSkipped)
{
    CHttpQueryParser parser;
    parser.Parse("/?action=getrootfolder&x&a=b=c&Name=J%C3%BCrgen+M&bad=%zz HTTP/1.1");
    EXPECT_STREQ("getrootfolder", parser.GetParam("action", "0"));
    // A piece without "=", one with a second "=" and one with a bad escape all count as not sent,
    // so the caller gets its own default back, which may be null.
    EXPECT_STREQ("0", parser.GetParam("x", "0"));
    EXPECT_STREQ("0", parser.GetParam("a", "0"));
    EXPECT_STREQ("J\xc3\xbcrgen M", parser.GetParam("name", "0"));   // names without regard to case
    EXPECT_STREQ("0", parser.GetParam("bad", "0"));
    EXPECT_EQ(nullptr, parser.GetParam("folderid", nullptr));

    parser.Parse("/a.jpg?filesid=12%2034");
    EXPECT_STREQ("12 34", parser.GetParam("filesid", "0"));
    EXPECT_STREQ("0", parser.GetParam("action", "0"));   // the previous request's are gone
    const char body[] = "name=anna&password=p%26ss%3Dw+rd&token=t";
    // The body is split at "&" and "=" before it is decoded: p%26ss%3Dw+rd stays one value, where
    // decoding first would end it at "p".
    parser.AddForm(body, std::strlen(body));
    EXPECT_STREQ("p&ss=w rd", parser.GetParam("password", "0"));

    std::string decoded;
    // An encoded zero byte is refused, since it would end the text early for code that reads C
    // strings.
    EXPECT_FALSE(CHttpQueryParser::Decode("a%00b", decoded, false));
    EXPECT_FALSE(CHttpQueryParser::Decode("a%4", decoded, false));
    // With false as the last argument a plus stays a plus, unlike in the parameters above; %2b
    // becomes one either way.
    EXPECT_TRUE(CHttpQueryParser::Decode("a+b%2b", decoded, false));
    EXPECT_EQ("a+b+", decoded);
}

// Checks are made on the decoded path, so %2e%2e and %5c fare no better than their plain forms.
// Any ".." is refused rather than resolved, even in /a/../b, which would stay inside the root.
TEST(RequestParsingTest, PathsStayUnderTheDocumentRoot)
{
    using R = CDocumentRoot::PathResult;
    struct Case
    {
        const char* raw;
        R result;
        const char* relative;
    } cases[] = {
        {"/", R::Ok, "index.html"},
        {"/login.html", R::Ok, "login.html"},
        {"/sub/", R::Ok, "sub/index.html"},
        {"/./a//b.css", R::Ok, "a/b.css"},
        {"/%7e%61.js", R::Ok, "~a.js"},
        {"/../../etc/passwd", R::Forbidden, ""},
        {"/%2e%2e/", R::Forbidden, ""},
        {"/%2E%2E%2Fetc%2Fpasswd", R::Forbidden, ""},
        {"/a/../b", R::Forbidden, ""},
        {"//etc/passwd", R::Forbidden, ""},
        {"/%2fetc/passwd", R::Forbidden, ""},
        {"/a\\..\\b", R::Forbidden, ""},
        {"/a%5c..%5cb", R::Forbidden, ""},
        {"/a%00.html", R::Invalid, ""},
        {"/a%zz", R::Invalid, ""},
        {"etc/passwd", R::Invalid, ""},
        {"http://host/x", R::Invalid, ""},
    };
    for (const Case& c : cases) {
        std::string relative;
        EXPECT_EQ(c.result, CDocumentRoot::Normalise(c.raw, relative)) << c.raw;
        // The path is compared only for accepted rows; the empty strings in the others assert
        // nothing.
        if (c.result == R::Ok)
            EXPECT_EQ(c.relative, relative) << c.raw;
    }
    struct Extension
    {
        const char* path;
        const char* extension;
    } extensions[] = {{"a.CSS", "css"}, {"x.json", "json"}, {"a.js/b", ""}, {"dir.x/file", ""}, {"noext", ""}};
    // Only a dot in the last segment counts, so dir.x/file has no extension, and a.CSS comes back
    // in lower case.
    for (const Extension& e : extensions)
        EXPECT_EQ(e.extension, CDocumentRoot::Extension(e.path)) << e.path;
}
