/*
 * Pins the behaviour of CStringObject with small, independent cases that share no objects. Each
 * test builds a text, edits it in place or asks for a derived object, and compares the outcome
 * through TextOf, which keeps a null text apart from an empty one. Derived strings and lists come
 * back as raw pointers, so the tests put them in a unique_ptr or compare them with nullptr. Tables
 * print a row's input beside a mismatch.
 */
#include "core/CObjectList.h"
#include "core/CStringObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using StringPtr = std::unique_ptr<CStringObject>;

// A null object and a null text give the same marker, because building a std::string from a null
// pointer is undefined. Tests that must tell the two apart check the pointer itself.
std::string TextOf(const CStringObject* s)
{
    return s != nullptr && s->CStr() != nullptr ? std::string(s->CStr()) : std::string("<null>");
}

// Copies the texts out, so the result does not depend on the list afterwards. Iterate(true) starts
// at the first entry and Iterate(false) steps on until it returns null. A null list looks like an
// empty one.
std::vector<std::string> Parts(CObjectList* list)
{
    std::vector<std::string> parts;
    if (list == nullptr)
        return parts;
    for (CRootObject* item = list->Iterate(true); item != nullptr; item = list->Iterate(false))
        parts.push_back(TextOf(static_cast<CStringObject*>(item)));
    return parts;
}

}  // namespace

TEST(CStringObject, TextConstructorCapsButAssignDoesNot)
{
    std::string longText(40000, 'x');
    // 32767 is the largest signed 16-bit value. The 40000 characters are cut to it here, while
    // Assign below keeps them all.
    CStringObject constructed(longText.c_str());
    EXPECT_EQ(constructed.Length(), 32767);

    CStringObject assigned;
    assigned.Assign(longText.c_str());
    EXPECT_EQ(assigned.Length(), 40000);

    StringPtr clone(assigned.Clone());
    EXPECT_EQ(clone->Length(), 32767);

    // Editing operations apply no cap either.
    assigned.Append("yz");
    EXPECT_EQ(assigned.Length(), 40002);
}

TEST(CStringObject, CapDoesNotSplitUtf8Characters)
{
    // 32766 ASCII bytes then a 2-byte character: the cut at 32767 would fall inside it.
    std::string text(32766, 'a');
    // The two bytes land at indexes 32766 and 32767. Keeping 32767 bytes would leave the first
    // without its partner, so the constructor stops at 32766.
    text += "\xC3\xA9tail";
    CStringObject s(text.c_str());
    EXPECT_EQ(s.Length(), 32766);
    // An explicit shorter length is copied as asked.
    CStringObject part("abcdef", 3);
    EXPECT_EQ(TextOf(&part), "abc");
}

TEST(CStringObject, NullAndEmptyStayDistinct)
{
    CStringObject null;
    EXPECT_EQ(null.CStr(), nullptr);
    EXPECT_EQ(null.Length(), 0);
    CStringObject empty("");
    ASSERT_NE(empty.CStr(), nullptr);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_FALSE(null.Equals(&empty));
    EXPECT_TRUE(empty.EqualsText(""));
    EXPECT_FALSE(null.EqualsText(""));

    // Concat leaves a null text null, whereas Append below turns it into a real text, even when it
    // appends nothing but an empty string.
    null.Concat("x");
    EXPECT_EQ(null.CStr(), nullptr);
    StringPtr nullClone(null.Clone());
    EXPECT_EQ(nullClone->CStr(), nullptr);

    CStringObject appended;
    appended.Append("x");
    EXPECT_EQ(TextOf(&appended), "x");
    CStringObject appendedEmpty;
    appendedEmpty.Append("");
    ASSERT_NE(appendedEmpty.CStr(), nullptr);
    EXPECT_EQ(appendedEmpty.Length(), 0);

    // Editing operations leave the null string null.
    CStringObject n2;
    n2.Prepend("a");
    n2.ToUpper();
    n2.TrimLeft(true);
    n2.ReplaceAll("a", "b");
    n2.AppendPath("x");
    EXPECT_EQ(n2.CStr(), nullptr);
    EXPECT_EQ(n2.FileName(), nullptr);
    EXPECT_EQ(n2.Split(','), nullptr);
}

TEST(CStringObject, Comparisons)
{
    CStringObject s("Photo.JPG");
    EXPECT_TRUE(s.EqualsNoCase("photo.jpg"));
    EXPECT_FALSE(s.EqualsNoCase("photo.jp"));
    EXPECT_FALSE(s.EqualsText("photo.jpg"));
    EXPECT_TRUE(s.StartsWithNoCase("PHO"));
    // An empty prefix matches but an empty suffix does not, so a possibly empty argument gets
    // different answers from the two calls.
    EXPECT_TRUE(s.StartsWithNoCase(""));
    EXPECT_FALSE(s.StartsWithNoCase("Photo.JPG.x"));
    EXPECT_TRUE(s.EndsWithNoCase(".jpg"));
    EXPECT_FALSE(s.EndsWithNoCase(""));
    EXPECT_FALSE(s.EndsWithNoCase("xPhoto.JPG"));
    CStringObject part("o.J");
    EXPECT_TRUE(s.Contains(&part));
    CStringObject lower("o.j");
    EXPECT_FALSE(s.Contains(&lower));
    EXPECT_EQ(s.FirstChar(), 'P');
    EXPECT_EQ(s.LastChar(), 'G');
    EXPECT_EQ(CStringObject("").LastChar(), '\0');
    // Case folding touches ASCII only; UTF-8 bytes pass unchanged.
    CStringObject umlaut("Ä-ä-AB");
    umlaut.ToLower();
    EXPECT_EQ(TextOf(&umlaut), "Ä-ä-ab");
}

TEST(CStringObject, RemoveSuffixCountsCharactersOrCutsAtLastStop)
{
    // Only the length of the argument counts: .jpeg has five characters, so five of the six in
    // ab.jpg go and a is left, although the text ends differently.
    CStringObject a("ab.jpg");
    EXPECT_TRUE(a.RemoveSuffix(".jpeg"));
    EXPECT_EQ(TextOf(&a), "a");
    CStringObject b("a.b.c");
    // A null argument cuts at the last full stop instead; without one, as in abc below, the call
    // returns false and changes nothing.
    EXPECT_TRUE(b.RemoveSuffix(nullptr));
    EXPECT_EQ(TextOf(&b), "a.b");
    CStringObject c("abc");
    EXPECT_FALSE(c.RemoveSuffix(nullptr));
    EXPECT_FALSE(c.RemoveSuffix(""));
    EXPECT_FALSE(c.RemoveSuffix("toolong"));
    EXPECT_EQ(TextOf(&c), "abc");
    CStringObject null;
    EXPECT_FALSE(null.RemoveSuffix("x"));
}

TEST(CStringObject, PathAndNameExtraction)
{
    struct Case { const char* text; const char* fileName; const char* directory; const char* extension; };
    // Both kinds of slash separate. Without a separator there is no file name and the directory
    // part is the whole text. The extension runs from the last full stop to the end without regard
    // to separators, so a.b\c gives B\C.
    const Case cases[] = {
        {"c:\\x\\y.jpg", "y.jpg", "c:\\x", "JPG"},
        {"y.jpg", "<null>", "y.jpg", "JPG"},
        {"c:\\x\\", "", "c:\\x", "<null>"},
        {"/home/u/p.Jpg", "p.Jpg", "/home/u", "JPG"},
        {"a.b\\c", "c", "a.b", "B\\C"},
        {"noext", "<null>", "noext", "<null>"},
    };
    for (const Case& c : cases) {
        CStringObject s(c.text);
        StringPtr name(s.FileName());
        StringPtr dir(s.DirectoryPart());
        StringPtr ext(s.ExtensionUpper());
        EXPECT_EQ(TextOf(name.get()), c.fileName) << c.text;
        EXPECT_EQ(TextOf(dir.get()), c.directory) << c.text;
        EXPECT_EQ(TextOf(ext.get()), c.extension) << c.text;
        EXPECT_EQ(TextOf(&s), c.text);
    }
    CStringObject empty("");
    EXPECT_EQ(empty.FileName(), nullptr);
    EXPECT_EQ(empty.DirectoryPart(), nullptr);
}

TEST(CStringObject, AppendPathJoinsWithOneBackslash)
{
    struct Case { const char* base; const char* name; const char* result; };
    // A separator is added only when neither side has one, and one is dropped when both do. An
    // empty base or an empty name leaves the base unchanged.
    const Case cases[] = {
        {"c:\\dir", "file", "c:\\dir\\file"},
        {"c:\\dir\\", "\\file", "c:\\dir\\file"},
        {"c:\\dir\\", "file", "c:\\dir\\file"},
        {"c:\\dir", "\\file", "c:\\dir\\file"},
        {"", "file", ""},
        {"c:", "", "c:"},
    };
    for (const Case& c : cases) {
        CStringObject s(c.base);
        s.AppendPath(c.name);
        EXPECT_EQ(TextOf(&s), c.result) << c.base << " + " << c.name;
    }
}

TEST(CStringObject, Cutting)
{
    CStringObject url("http://a/b/c.html");
    url.CutAfterLastSlash();
    EXPECT_EQ(TextOf(&url), "http://a/b/");

    CStringObject s("a-b-c");
    // The result is the index of the last match, and the match itself is kept: index 3 leaves the
    // four characters a-b-. A miss returns -1 and cuts nothing.
    EXPECT_EQ(s.CutAfterLastChar('-'), 3);
    EXPECT_EQ(TextOf(&s), "a-b-");
    EXPECT_EQ(s.CutAfterLastChar('z'), -1);
    EXPECT_EQ(TextOf(&s), "a-b-");

    struct Nth { const char* text; int n; const char* result; };
    // Counting starts at the left: in c:\a\b\c the second backslash is at index 4, so five
    // characters stay. With 0 the cut falls one character before the first backslash. A text that
    // begins with it stays whole, as does one with too few backslashes.
    const Nth nth[] = {
        {"c:\\a\\b\\c", 2, "c:\\a\\"},
        {"c:\\a\\b\\c", 1, "c:\\"},
        {"c:\\a", 0, "c"},
        {"\\a", 0, "\\a"},
        {"c:\\a", 3, "c:\\a"},
    };
    for (const Nth& c : nth) {
        CStringObject t(c.text);
        t.CutAfterNthBackslash(c.n);
        EXPECT_EQ(TextOf(&t), c.result) << c.text << " " << c.n;
    }

    CStringObject t("abcdef");
    t.Truncate(10);
    EXPECT_EQ(TextOf(&t), "abcdef");
    t.Truncate(3);
    EXPECT_EQ(TextOf(&t), "abc");
    t.DropLastChar();
    EXPECT_EQ(TextOf(&t), "ab");
    t.TruncateAndAppend(1, "xyz");
    EXPECT_EQ(TextOf(&t), "axyz");
    t.Truncate(0);
    ASSERT_NE(t.CStr(), nullptr);
    EXPECT_EQ(t.Length(), 0);
    t.DropLastChar();
    EXPECT_EQ(t.Length(), 0);
}

TEST(CStringObject, FilteringAndTrimming)
{
    CStringObject trim("  a b \r\n");
    // The flag extends the trim to the right end. With false the trailing spaces stay, yet line
    // breaks go even from the middle of the text.
    trim.TrimLeft(true);
    EXPECT_EQ(TextOf(&trim), "a b");
    CStringObject middle("  a\r\nb  ");
    middle.TrimLeft(false);
    EXPECT_EQ(TextOf(&middle), "ab  ");
    CStringObject right("  a\nb  ");
    right.TrimRight();
    EXPECT_EQ(TextOf(&right), "  ab");

    CStringObject safe("12:30.5x");
    safe.MakeSafeName(5);
    EXPECT_EQ(TextOf(&safe), "12-30");

    CStringObject mixed("Ab1.2-c 3");
    StringPtr letters(mixed.LettersOnly());
    StringPtr digits(mixed.DigitsAndDotsOnly());
    EXPECT_EQ(TextOf(letters.get()), "Abc");
    EXPECT_EQ(TextOf(digits.get()), "1.23");
    CStringObject none("---");
    StringPtr noLetters(none.LettersOnly());
    // When nothing survives the filter, the caller still gets an object, but its text is null.
    ASSERT_NE(noLetters, nullptr);
    EXPECT_EQ(noLetters->CStr(), nullptr);

    CStringObject ws(" a \r\nb ");
    ws.RemoveWhitespace();
    EXPECT_EQ(TextOf(&ws), "ab");
    CStringObject chars("a'b'c");
    chars.RemoveChar('\'');
    EXPECT_EQ(TextOf(&chars), "abc");
    chars.ReplaceChar('b', '/');
    EXPECT_EQ(TextOf(&chars), "a/c");
}

TEST(CStringObject, Building)
{
    CStringObject s("b");
    EXPECT_TRUE(s.Prepend("a"));
    s.Append("c")->Append(nullptr);
    s.AppendChar('d');
    s.AppendChar('\0');
    s.Concat("e");
    EXPECT_EQ(TextOf(&s), "abcde");
    CStringObject empty("");
    // On an empty text Prepend reports success and yet adds nothing.
    EXPECT_TRUE(empty.Prepend("x"));
    EXPECT_EQ(TextOf(&empty), "");

    // Copies own their text.
    CStringObject copy(s);
    s.Assign("other");
    EXPECT_EQ(TextOf(&copy), "abcde");
    copy = s;
    EXPECT_EQ(TextOf(&copy), "other");
    CStringObject moved(std::move(copy));
    EXPECT_EQ(TextOf(&moved), "other");
}

TEST(CStringObject, ReplaceAll)
{
    struct Case { const char* text; const char* pattern; const char* replacement; const char* result; };
    // In the abb row the shorter replacement forms a new match: abb becomes ab, then a. An empty
    // pattern changes nothing.
    const Case cases[] = {
        {"aabb", "ab", "x", "axb"},
        {"it's", "'", "-", "it-s"},
        // A shorter replacement is searched again from the start: runs collapse.
        {"a    b", "  ", " ", "a b"},
        {"abb", "ab", "a", "a"},
        // A replacement that contains the pattern ends: each occurrence once.
        {"a'b'c", "'", "''", "a''b''c"},
        {"&&", "&", "&amp;", "&amp;&amp;"},
        {"xx", "x", "xx", "xxxx"},
        {"abc", "zz", "y", "abc"},
        {"abc", "", "y", "abc"},
        {"abcabc", "abc", "", ""},
    };
    for (const Case& c : cases) {
        CStringObject s(c.text);
        s.ReplaceAll(c.pattern, c.replacement);
        EXPECT_EQ(TextOf(&s), c.result) << c.text << " / " << c.pattern << " / " << c.replacement;
    }
    // Many occurrences in a long text stay fast (one pass, not one pass per occurrence).
    std::string big;
    for (int i = 0; i < 100000; ++i)
        big += "a\\\\";
    CStringObject large(big.c_str(), 0);
    // Assign brings in all 300000 characters, which the text constructor would cap at 32767. Each
    // group of three shrinks to two, hence 200000 below.
    large.Assign(big.c_str());
    large.ReplaceAll("\\\\", "\\");
    EXPECT_EQ(large.Length(), 200000);
}

TEST(CStringObject, Split)
{
    CStringObject s(",a,,b,");
    std::unique_ptr<CObjectList> parts(s.Split(','));
    ASSERT_NE(parts, nullptr);
    // A leading or doubled separator gives an empty part, but a trailing one does not.
    EXPECT_EQ(Parts(parts.get()), (std::vector<std::string>{"", "a", "", "b"}));
    // Fresh lists number their entries by position.
    EXPECT_EQ(TextOf(static_cast<CStringObject*>(parts->GetBySequence(1))), "a");

    CStringObject one("abc");
    std::unique_ptr<CObjectList> single(one.Split(','));
    EXPECT_EQ(Parts(single.get()), (std::vector<std::string>{"abc"}));
    CStringObject empty("");
    EXPECT_EQ(empty.Split(','), nullptr);
    // A lone separator yields one empty part.
    CStringObject sep(",");
    std::unique_ptr<CObjectList> lone(sep.Split(','));
    EXPECT_EQ(Parts(lone.get()), (std::vector<std::string>{""}));
}

TEST(CStringObject, JoinUrl)
{
    CStringObject link("/img/a.jpg");
    CStringObject page("http://example.org/img/page.html");
    // The link's first folder, /img/, also occurs in the page address, so the two are joined
    // there. Success shortens the page object itself to the part before it; a failed join leaves
    // it alone, as page2 shows.
    StringPtr joined(link.JoinUrl(&page));
    EXPECT_EQ(TextOf(joined.get()), "http://example.org/img/a.jpg");
    EXPECT_EQ(TextOf(&page), "http://example.org");

    CStringObject other("/pics/a.jpg");
    CStringObject page2("http://example.org/img/page.html");
    EXPECT_EQ(other.JoinUrl(&page2), nullptr);
    EXPECT_EQ(TextOf(&page2), "http://example.org/img/page.html");

    CStringObject tooShort("/");
    EXPECT_EQ(tooShort.JoinUrl(&page2), nullptr);
    CStringObject emptyPage("");
    EXPECT_EQ(link.JoinUrl(&emptyPage), nullptr);
    EXPECT_EQ(link.JoinUrl(nullptr), nullptr);
}
