// The language store, the text loader and the UTF-8 converter behind them.
#include "core/CLanguageStore.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "core/CTextFileReader.h"
#include "core/CUtf8Converter.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a scratch folder of its own under the system's temporary directory. The process
// id and the test name are both part of the folder name, so test processes running side by side
// don't overwrite each other's lang.xml.
class TextFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("tovix-lang-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing a folder that isn't there is no error. One left behind by a run that never
        // reached TearDown is emptied here, so stale files can't leak into the test.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Binary mode keeps the bytes as given; a text-mode stream on Windows would turn "\n" into
    // "\r\n" and spoil the line-end tests. The temporary stream closes at the end of its
    // statement, so the file is complete before the path is handed on.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Sends text through a real file and the reader, then copies the resulting list into strings
    // that outlive it. The list is declared before the reader because the reader holds a pointer
    // to it.
    std::vector<std::string> Lines(const std::string& text) const
    {
        CObjectList list;
        CTextFileReader reader(&list);
        reader.SetFileName(CStringObject(Write("lines.txt", text).c_str()));
        EXPECT_TRUE(reader.Load());
        EXPECT_TRUE(reader.IsLoaded());
        std::vector<std::string> lines;
        // Iterate(true) starts from the first item, Iterate(false) goes on, and null ends the
        // walk. The cast relies on the reader putting nothing but CStringObject items into the
        // list.
        for (CRootObject* item = list.Iterate(true); item; item = list.Iterate(false))
            lines.push_back(static_cast<CStringObject*>(item)->CStr());
        return lines;
    }

    fs::path folder;
};

TEST_F(TextFiles, LinesEndWithCrLfCrOrLfAndReferencesAreDecoded)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Lines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(Lines("a\nb\n"), (V{"a", "b"}));
    // A lone CR ends "a", CR LF counts as one end, and the second CR LF directly after it yields
    // the empty third line.
    EXPECT_EQ(Lines("a\rb\r\n\r\nc"), (V{"a", "b", "", "c"})) << "a last line without an end is kept";
    // The CR and LF that come from references stay inside the text: the result is one line, not
    // two. <BR> turns into a space.
    EXPECT_EQ(Lines("&quot;Hi&quot;<BR>there&#13;&#10;x\r\n"), (V{"\"Hi\" there\r\nx"}));
    // &amp; is left as it stands, so the &quot; that decoding it would produce can't appear
    // either.
    EXPECT_EQ(Lines("&amp;quot;\r\n"), (V{"&amp;quot;"}));
    EXPECT_TRUE(Lines("").empty());
    EXPECT_EQ(Lines(std::string(9000, 'x') + "\n")[0].size(), size_t(CTextFileReader::kMaxLine));
}

// The order of the lines matters: number 3 comes before the languages are declared, and 7 comes
// twice. Number 9 mixes encodings within one line, German in code page 1252 and English in UTF-8,
// so the encoding has to be judged per text. The letter e is written \x65 because a plain e after
// \xdf would be read as another hex digit.
const char* const kLangFile =
    "<xml name=\"lang\">\r\n"
    "<string id=\"3\" de=\"zu früh\"/>\r\n"
    "<language key=\"de\">Deutsch</language>\r\n"
    "<language key=\"en\">English</language>\r\n"
    "<string id=\"5\" de=\"Nur deutsch\"/>\r\n"
    "<string id=\"6\" de=\"Leer\" en=\"\"/>\r\n"
    "<string id=\"7\" de=\"alt\" en=\"old\"/>\r\n"
    "<string id=\"7\" de=\"neu\" en=\"new\"/>\r\n"
    "<string id=\"8\" de=\"x\" en=\"&quot;Hello&quot;<BR>there\"/>\r\n"
    "<string id=\"9\" de=\"Gr\xfc\xdf\x65\" en=\"Gr\xc3\xbc\xc3\x9f\x65\"/>\r\n"
    "<string id=\"2400\" de=\"zu gross\"/>\r\n"
    "<string id=\"-1\" de=\"negativ\"/>\r\n"
    "</xml>\r\n";

TEST_F(TextFiles, LanguageStoreFallsBackAndReportsMissingTexts)
{
    CLanguageStore store(nullptr);
    // The string object is handed over: the test keeps no pointer to it and doesn't delete it.
    ASSERT_TRUE(store.Load(new CStringObject(Write("lang.xml", kLangFile).c_str())));
    EXPECT_EQ(store.GetLanguageCount(), 2);
    // The caller owns the returned object, as with GetTextObject below; GetText returns a plain
    // pointer that isn't freed here.
    std::unique_ptr<CStringObject> name(store.GetLanguageName(1));
    EXPECT_STREQ(name->CStr(), "English");
    EXPECT_EQ(store.GetLanguageKey(2), nullptr);

    // The key is matched regardless of case: the file says "en".
    EXPECT_TRUE(store.SelectLanguageByKey("EN"));
    EXPECT_EQ(store.GetSelected(), 1);
    EXPECT_STREQ(store.GetText(5), "Nur deutsch") << "language 0 stands in";
    EXPECT_STREQ(store.GetText(6), "") << "an empty text is a text";
    EXPECT_STREQ(store.GetText(7), "new") << "the later line wins";
    EXPECT_STREQ(store.GetText(8), "\"Hello\" there");
    EXPECT_STREQ(store.GetText(9), "Gr\xc3\xbc\xc3\x9f\x65");
    EXPECT_STREQ(store.GetText(3), CLanguageStore::kMissing) << "a line before the languages gets no texts";
    for (int id : {2400, -1, 4})
        EXPECT_STREQ(store.GetText(id), "lang.xml entries missing") << id;
    std::unique_ptr<CStringObject> missing(store.GetTextObject(2400));
    EXPECT_STREQ(missing->CStr(), "lang.xml entries missing");
    // The list depends on the calls above: 3 was asked for first, then 2400, -1 and 4, and the
    // second request for 2400 through GetTextObject adds nothing. Numbers 5 and 6 aren't in it,
    // since a fallback and an empty text both count as found.
    EXPECT_EQ(store.GetMissingNumbers(), (std::vector<int32_t>{3, 2400, -1, 4}))
        << "each number without a text is noted once, in the order first asked for";

    EXPECT_TRUE(store.SelectLanguage(0));
    EXPECT_STREQ(store.GetText(9), "Gr\xc3\xbc\xc3\x9f\x65") << "code page 1252 becomes UTF-8";
    // A refused selection, by index or by key, leaves the previous one in place, which is why
    // language 0 is still selected at the end.
    EXPECT_FALSE(store.SelectLanguage(2));
    EXPECT_FALSE(store.SelectLanguageByKey(""));
    EXPECT_FALSE(store.SelectLanguageByKey("fr"));
    EXPECT_EQ(store.GetSelected(), 0);
}

TEST_F(TextFiles, LangXmlWithLfLineEndsLoadsLikeCrLf)
{
    std::string lf = kLangFile;
    // Erases just the CR of each pair and searches again; every pass removes one pair, so the loop
    // ends with bare LF line ends.
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;)
        lf.erase(at, 1);
    CLanguageStore store(nullptr);
    ASSERT_TRUE(store.Load(new CStringObject(Write("lang.xml", lf).c_str())));
    store.SelectLanguageByKey("en");
    EXPECT_STREQ(store.GetText(7), "new");
    EXPECT_STREQ(store.GetText(5), "Nur deutsch");

    // A store whose file couldn't be opened still answers with the missing text instead of a null
    // pointer.
    CLanguageStore none(nullptr);
    EXPECT_FALSE(none.Load(new CStringObject((folder / "absent.xml").c_str())));
    EXPECT_STREQ(none.GetText(0), "lang.xml entries missing");
}

TEST(CUtf8Converter, WellFormedUtf8)
{
    CUtf8Converter converter;
    struct Case {
        const char* text;
        bool valid;
    };
    // The byte sequences sit on both sides of the limits: e0 9f bf is an overlong form while e0 a0
    // 80 is U+0800; ed 9f bf is U+D7FF while ed a0 80 would be a surrogate; f4 8f bf bf is
    // U+10FFFF and f4 90 80 80 lies beyond it. Control characters other than tab, CR and LF are
    // refused too, although they are legal UTF-8.
    const Case cases[] = {
        {"", true},           {"plain\t\r\n", true},       {"\x7f", false},           {"\x01", false},
        {"\xc3\xa4", true},   {"\xc0\x80", false},         {"\xc2", false},           {"\xe0\xa0\x80", true},
        {"\xe0\x9f\xbf", false}, {"\xed\x9f\xbf", true},  {"\xed\xa0\x80", false},    {"\xf4\x8f\xbf\xbf", true},
        {"\xf4\x90\x80\x80", false}, {"\xf0\x90\x80\x80", true}, {"\xf5\x80\x80\x80", false}, {"Gr\xfc\xdf\x65", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(converter.IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(std::string(c.text));
}

TEST(CUtf8Converter, ConversionsStayInsideTheBuffer)
{
    CUtf8Converter converter;
    char out[64];
    // The capacity leaves out the terminator, hence 63 for 64 bytes. The result leaves it out as
    // well: G, r and e take one byte each, ü and ß two, which makes 7.
    EXPECT_EQ(converter.FromUtf8("Gr\xfc\xdf\x65", out, 63), 7) << "code page 1252 text becomes UTF-8";
    EXPECT_STREQ(out, "Gr\xc3\xbc\xc3\x9f\x65");
    EXPECT_EQ(converter.FromUtf8("Gr\xc3\xbc\xc3\x9f\x65", out, 63), 7);
    EXPECT_STREQ(out, "Gr\xc3\xbc\xc3\x9f\x65");
    // Unlike FromUtf8, ToUtf8 counts the terminator in its result: two bytes for ä plus one give
    // 3, and the three-byte euro sign gives 4.
    EXPECT_EQ(converter.ToUtf8("\xe4", out, 63), 3);
    EXPECT_STREQ(out, "\xc3\xa4");
    EXPECT_EQ(converter.ToUtf8("\x80", out, 63), 4);
    EXPECT_STREQ(out, "\xe2\x82\xac") << "the euro sign of code page 1252";

    // A capacity cut never splits a character and never writes past capacity + 1 bytes.
    std::vector<char> guarded(16, '#');
    // After "ab" one byte of the capacity is left, but ä needs two, so the output stops at 2.
    // Capacity 3 allows writing to indexes 0 to 3, and index 4 must keep its '#'.
    EXPECT_EQ(converter.FromUtf8("ab\xc3\xa4\xc3\xa4", guarded.data(), 3), 2);
    EXPECT_STREQ(guarded.data(), "ab");
    EXPECT_EQ(guarded[4], '#');
    const std::string longText(3000, '\xe4');
    std::vector<char> big(1024 + 8, '#');
    // The odd capacity forces a cut inside a character: 511 characters of two bytes make 1022, and
    // the last free byte can't hold half of the next.
    converter.ToUtf8(longText.c_str(), big.data(), 1023);
    EXPECT_EQ(std::strlen(big.data()), 1022u);
    EXPECT_EQ(big[1024], '#');
    EXPECT_EQ(converter.FromUtf8("", out, 63), 0);
}

}  // namespace

// The program's own texts: texts are looked up by number, so a number given twice (two features
// that picked the same one) would show one feature the other's words.
TEST(ShippedTexts, EveryNumberOnceWithEnglishAndGerman)
{
    std::ifstream file(std::string(TOVIX_SOURCE_DIR) + "/resources/lang.xml");
    ASSERT_TRUE(file.good());
    std::map<long, int> seen;
    std::string line;
    while (std::getline(file, line)) {
        // rfind with position 0 tests the start of the line alone, so this is a prefix check.
        if (line.rfind("<string id=\"", 0) != 0)
            continue;
        // 12 is the length of the prefix matched above; strtol stops at the closing quote.
        const long id = std::strtol(line.c_str() + 12, nullptr, 10);
        EXPECT_EQ(++seen[id], 1) << "text " << id << " is given more than once";
        EXPECT_NE(line.find(" en=\""), std::string::npos) << line;
        EXPECT_NE(line.find(" de=\""), std::string::npos) << line;
    }
    // Without this, a file in which no line matched the prefix would pass with nothing checked.
    EXPECT_FALSE(seen.empty());
}

TEST(LanguageFormats, ConversionsNameTheArgumentEachTakes)
{
    // The expected strings hold one code per argument, in the order printf takes them. Length
    // prefixes are kept, so "%ld %lld %zu %x %c" gives li, lli, zu, u, i. A '*' takes an int of
    // its own before the value: "%.*s" is "is" and "%*d" is "ii". Flags and fixed widths leave no
    // trace. Positional, cut-off or unknown conversions turn the whole result into "?".
    const std::pair<const char*, const char*> cases[] = {
        {"no conversion, 100%% sure", ""},
        {"%d of %s", "is"},
        {"%5d Bilder, %-10s", "is"},
        {"%.*s and %*d", "isii"},
        {"%ld %lld %zu %x %c", "lillizuui"},
        {"%f %5.2g", "dd"},
        {"%p %n", "pn"},
        {"%2$s %1$d", "?"},
        {"cut at %", "?"},
        {"%y", "?"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CLanguageStore::Conversions(text), expected) << text;
}

TEST_F(TextFiles, ADamagedFileHasEveryTextAgainFromTheBuiltInCopy)
{
    std::ifstream in(std::string(TOVIX_SOURCE_DIR) + "/resources/lang.xml", std::ios::binary);
    const std::string shipped((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(shipped.empty());
    CLanguageStore builtIn(nullptr);
    ASSERT_TRUE(builtIn.LoadText(shipped.data(), shipped.size()));
    std::string scrambled = shipped;
    // Overwrites 4096 bytes from one third of the file on, which needs a shipped file of at least
    // about 6 KB. The values run from 0x80 to 0xbc, so no line end, quote or angle bracket
    // survives there and the lines hit run together.
    for (size_t at = scrambled.size() / 3; at < scrambled.size() / 3 + 4096; ++at)
        scrambled[at] = char(0x80 + at % 61);
    struct Case
    {
        const char* name;
        std::string text;
        bool damaged;
    };
    const Case cases[] = {
        {"whole", shipped, false},
        {"cut in the middle", shipped.substr(0, shipped.size() / 2), true},
        {"4 KB of garbage inside", scrambled, true},
        {"garbage only", std::string(5000, '\x9c'), true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLanguageStore store(nullptr);
        const bool closed = store.Load(new CStringObject(Write("lang.xml", c.text).c_str()));
        const int32_t filled = store.FillMissingFrom(builtIn);
        // Damage may show in either of two ways: Load returns false, or texts had to be filled in.
        // The whole file must show neither.
        EXPECT_EQ(c.damaged, !closed || filled > 0) << filled;
        // Every number the program carries has its text in both languages again; only the
        // lines the garbage ran through may keep a garbled text.
        for (const char* key : {"en", "de"}) {
            // For the garbage-only and empty cases the file declares no language, so these keys
            // can exist only because FillMissingFrom brought the languages along. Both stores must
            // have the same language selected for the comparison below.
            ASSERT_TRUE(store.SelectLanguageByKey(key));
            ASSERT_TRUE(builtIn.SelectLanguageByKey(key));
            int32_t garbled = 0;
            for (int32_t id = 0; id < CLanguageStore::kTextCount; ++id) {
                const std::string reference = builtIn.GetText(id);
                // Skips numbers the built-in copy lacks before the store is asked for them; asking
                // would put them on the store's missing list, which must be empty at the end.
                if (reference == CLanguageStore::kMissing)
                    continue;
                const std::string text = store.GetText(id);
                ASSERT_NE(CLanguageStore::kMissing, text) << key << " " << id;
                garbled += text != reference ? 1 : 0;
            }
            EXPECT_LE(garbled, 2) << key;
        }
        EXPECT_TRUE(store.GetMissingNumbers().empty());
    }
}

TEST_F(TextFiles, TextsWithOtherConversionsThanTheBuiltInOnesFallBack)
{
    const std::string builtInText = "<xml>\r\n<language key=\"de\">Deutsch</language>\r\n"
                                    "<language key=\"en\">English</language>\r\n"
                                    "<string id=\"1\" de=\"%d Bilder in %s\" en=\"%d pictures in %s\"/>\r\n"
                                    "<string id=\"2\" de=\"Fertig\" en=\"Done\"/>\r\n"
                                    "<string id=\"3\" de=\"%s kopiert\" en=\"%s copied\"/>\r\n"
                                    "</xml>\r\n";
    CLanguageStore builtIn(nullptr);
    ASSERT_TRUE(builtIn.LoadText(builtInText.data(), builtInText.size()));
    // A translation in English, French and German with mistakes in some formats.
    const std::string file = "<xml>\r\n<language key=\"en\">English</language>\r\n"
                             "<language key=\"fr\">Fran\xc3\xa7" "ais</language>\r\n"
                             "<language key=\"de\">Deutsch</language>\r\n"
                             "<string id=\"1\" en=\"%s pictures in %d\" fr=\"%5d images dans %s\" de=\"%d Bilder\"/>\r\n"
                             "<string id=\"2\" en=\"Done %s\" fr=\"Fini\" de=\"100%% fertig\"/>\r\n"
                             "<string id=\"3\" en=\"%n copied\" fr=\"%s copi\xc3\xa9\" de=\"%s kopiert\"/>\r\n"
                             "<string id=\"4\" en=\"%s unknown to the program\"/>\r\n"
                             "</xml>\r\n";
    CLanguageStore store(nullptr);
    ASSERT_TRUE(store.Load(new CStringObject(Write("lang.xml", file).c_str())));
    // The four replaced texts are English 1, 2 and 3 and German 1. In English 1, for example, the
    // conversions are "si" where the built-in text has "is".
    EXPECT_EQ(store.KeepFormatsOf(builtIn), 4);
    struct Expect
    {
        const char* language;
        int id;
        const char* text;
    };
    const Expect expected[] = {
        {"en", 1, "%d pictures in %s"},   // swapped arguments
        {"fr", 1, "%5d images dans %s"},  // same arguments, other width: kept
        {"de", 1, "%d Bilder in %s"},     // an argument missing
        {"en", 2, "Done"},                // an argument too many
        {"de", 2, "100%% fertig"},        // a percent sign is no argument
        {"en", 3, "%s copied"},           // %n is never the program's
        {"fr", 3, "%s copi\xc3\xa9"},
        {"en", 4, "%s unknown to the program"},   // not used by the program: left alone
    };
    for (const Expect& e : expected) {
        ASSERT_TRUE(store.SelectLanguageByKey(e.language));
        EXPECT_STREQ(store.GetText(e.id), e.text) << e.language << " " << e.id;
    }
}
