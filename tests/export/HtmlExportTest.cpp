// The HTML gallery (pages, links, names, escaping, colours, template sources; pages checked with
// tidy and opened in headless Chromium) and the two HTML table writers.
#include "export/support/ExportFixture.h"

#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "export/CHtmlGallery.h"
#include "export/CHtmlTableExport.h"
#include "export/CHtmlTemplateText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{
// A file that can't be opened gives an empty string, so a missing page shows up as failed searches
// in the tests. Binary mode keeps "\r\n" as written, which the table tests compare exactly.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caller owns the returned list and deletes it when the gallery has been generated.
CObjectList* Paths(const std::vector<std::string>& paths)
{
    auto* list = new CObjectList();
    for (const std::string& path : paths)
        list->Add(new CStringObject(path.c_str()), 0, 0);
    return list;
}

// The expected sizes in the tests, 128x85 and 350x233, are worked out from this 600x400 picture.
std::string Picture() { return MakePicture("gallery-600x400.jpg", "-size 600x400 gradient:orange-navy"); }

// tidy's exit status: 0 clean, 1 warnings only, 2 errors.
int TidyErrors(const std::string& file, std::string* report)
{
    const std::string log = file + ".tidy";
    // Both output streams go to the log, so the report holds tidy's messages. The path stands
    // between single quotes in the shell command and so must not contain one itself.
    const int status = std::system(("tidy -errors -q '" + file + "' > '" + log + "' 2>&1").c_str());
    *report = ReadFile(log);
    fs::remove(log);
    // std::system returns a wait status, from which the exit code must be extracted. If tidy is
    // absent the shell exits with 127, which fails the callers' "less than 2" check just as errors
    // do.
    return WEXITSTATUS(status);
}
}  // namespace

class HtmlGalleryTest : public ExportTest
{
protected:
    std::string Generate(const std::vector<std::string>& files, std::function<void(CHtmlGallery&)> setUp = {})
    {
        // The folder is the same for each call within a test, so a second run writes over the
        // first one's files.
        const std::string out = scratch.string() + "/gallery";
        CHtmlGallery gallery(this);
        gallery.UseProgramResources();
        gallery.SetText(1, new CStringObject(out.c_str()));
        gallery.SetHeadline(new CStringObject("Summer & <friends>"));
        // The hook runs after the defaults are set, so a test can replace the headline or switch
        // options without repeating the rest.
        if (setUp)
            setUp(gallery);
        CObjectList* list = Paths(files);
        CBoundedCounter counter(0);
        EXPECT_TRUE(gallery.Generate(list, 350, 350, &counter));
        delete list;
        // The added slash lets tests append a relative name such as "index.html" directly.
        return out + "/";
    }
};

// Pages are numbered by the pictures that could be decoded, not by their place in the input.
// Inputs 1 and 3 become pages 1 and 2, and neither a link nor the total "1 / 2" counts the picture
// between them.
TEST_F(HtmlGalleryTest, UndecodablePictureLeavesNoGapInPagesOrLinks)
{
    const std::string out = Generate({Picture(), Undecodable("second.jpg"), Picture()},
                                     [](CHtmlGallery& g) { g.SetUseSourceNames(0); });
    EXPECT_TRUE(fs::exists(out + "enlarged1.html"));
    EXPECT_TRUE(fs::exists(out + "enlarged2.html"));
    EXPECT_FALSE(fs::exists(out + "enlarged3.html"));
    EXPECT_TRUE(fs::exists(out + "thumbnails/1.jpg"));
    EXPECT_TRUE(fs::exists(out + "thumbnails/2.jpg"));
    EXPECT_TRUE(fs::exists(out + "images/2.jpg"));
    // Sizes keep the 3:2 shape and drop the fraction: 400 * 128 / 600 = 85.33 gives 85, and 400 *
    // 350 / 600 = 233.33 gives 233.
    EXPECT_EQ(PictureSize(out + "thumbnails/1.jpg"), std::make_pair(128, 85));
    EXPECT_EQ(PictureSize(out + "images/1.jpg"), std::make_pair(350, 233));

    const std::string index = ReadFile(out + "index.html");
    EXPECT_NE(index.find("href=\"enlarged1.html\""), std::string::npos);
    EXPECT_NE(index.find("href=\"enlarged2.html\""), std::string::npos);
    EXPECT_NE(index.find("src=\"thumbnails/2.jpg\""), std::string::npos);
    EXPECT_NE(index.find("<h1>Summer &amp; &lt;friends&gt;</h1>"), std::string::npos);

    const std::string first = ReadFile(out + "enlarged1.html");
    // A page without a neighbour keeps the link but points it to "#", so the row of links looks
    // the same on each page.
    EXPECT_NE(first.find("<a href=\"#\">&lt;</a>"), std::string::npos);
    EXPECT_NE(first.find("<a href=\"enlarged2.html\">&gt;</a>"), std::string::npos);
    EXPECT_NE(first.find("<h2>1 / 2</h2>"), std::string::npos);
    const std::string second = ReadFile(out + "enlarged2.html");
    EXPECT_NE(second.find("<a href=\"enlarged1.html\">&lt;</a>"), std::string::npos);
    EXPECT_NE(second.find("<a href=\"#\">&gt;</a>"), std::string::npos);
    // The link to the last picture keeps its real target even on the last page, where it leads to
    // the page itself.
    EXPECT_NE(second.find("<a href=\"enlarged2.html\">&gt;|</a>"), std::string::npos);
    EXPECT_NE(second.find("src=\"images/2.jpg\""), std::string::npos);
    // The expression is 1 as soon as a "[" occurs anywhere in the page. Placeholders are written
    // in square brackets, so none may remain after the replacement.
    EXPECT_NE(second.find("[") == std::string::npos ? 0 : 1, 1) << "a placeholder is left";

    EXPECT_TRUE(fs::exists(out + "css/styles.css"));
    // file_size throws for a missing file, so an absent script ends the test here, while an empty
    // one fails the comparison.
    for (const char* script : {"js/effects.js", "js/prototype.js", "js/scriptaculous.js"})
        EXPECT_GT(fs::file_size(out + script), 0u) << script;

    // "|| true" lets the shell command succeed when tidy is absent, so empty output is what tells
    // that it isn't installed. The test then fails instead of being skipped.
    if (RunCommand("command -v tidy || true").empty())
        FAIL() << "tidy is needed (scripts/install-deps.sh installs it)";
    for (const char* page : {"index.html", "enlarged1.html", "enlarged2.html"}) {
        std::string report;
        // Status 1, warnings only, still passes.
        EXPECT_LT(TidyErrors(out + page, &report), 2) << page << "\n" << report;
    }
}

TEST_F(HtmlGalleryTest, PagesOpenInHeadlessBrowser)
{
    const std::string browser = RunCommand("command -v chromium || true");
    if (browser.empty())
        FAIL() << "chromium is needed (scripts/install-deps.sh installs it)";
    const std::string out = Generate({Picture(), Picture()}, [](CHtmlGallery& g) {
        g.SetColor(0, RGB(0x20, 0x20, 0x20));
        g.SetColor(1, RGB(0xF0, 0xF0, 0xF0));
        g.SetColor(2, RGB(0x80, 0x80, 0x80));
        g.SetColor(3, RGB(0x40, 0x40, 0x60));
    });
    // The browser gets a profile of its own in the scratch folder and doesn't touch the user's.
    const std::string profile = scratch.string() + "/browser-profile";
    const std::string artefacts = std::string(TOVIX_BINARY_DIR) + "/test-artefacts";
    fs::create_directories(artefacts);
    for (const char* page : {"index.html", "enlarged1.html"}) {
        const std::string shot = artefacts + "/gallery-" + std::string(page) + ".png";
        // A screenshot left by an earlier run would satisfy the existence check below even if the
        // browser produced nothing this time.
        fs::remove(shot);
        // The virtual time budget lets the page's scripts and timers advance by 3 seconds before
        // the shot, so a picture that fades in has appeared. The browser's exit status is
        // discarded, which leaves the screenshot file as the sign of success; "timeout 60" ends a
        // browser that hangs.
        RunCommand("timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run "
                   "--disable-background-networking --disable-component-update --disable-sync --user-data-dir='" +
                   profile + "' --virtual-time-budget=3000 --window-size=800,600 --screenshot='" + shot + "' 'file://" + out + page +
                   "' > /dev/null 2>&1 || true");
        ASSERT_TRUE(fs::exists(shot)) << page;
        EXPECT_EQ(PictureSize(shot), std::make_pair(800, 600));
        // Not a blank page: the thumbnails or the faded-in picture show colours.
        EXPECT_NE(RunCommand("convert '" + shot + "' -format '%[fx:standard_deviation>0.02]' info:"), "0") << page;
    }
}

// Two pictures share a name but come from different folders, and the third has characters that are
// special in both URLs and HTML. The second of the equal names gets "_2" before the extension.
TEST_F(HtmlGalleryTest, SourceNamesAreEncodedEscapedAndKeptApart)
{
    const std::string a = Folder("a") + "/IMG_0001.png";
    const std::string b = Folder("b") + "/IMG_0001.png";
    const std::string odd = Folder("a") + "/Tom & Ann <1>.png";
    for (const std::string& path : {a, b, odd})
        fs::copy_file(MakePicture("gallery-200x150.png", "-size 200x150 gradient:white-black"), path);
    const std::string out = Generate({a, b, odd});
    EXPECT_TRUE(fs::exists(out + "thumbnails/IMG_0001.jpg"));
    EXPECT_TRUE(fs::exists(out + "thumbnails/IMG_0001_2.jpg"));
    // On disk the name stays as it is; only the references to it in the pages are encoded.
    EXPECT_TRUE(fs::exists(out + "images/Tom & Ann <1>.jpg"));
    const std::string index = ReadFile(out + "index.html");
    EXPECT_NE(index.find("src=\"thumbnails/IMG_0001.jpg\" alt=\"IMG_0001.jpg\""), std::string::npos);
    EXPECT_NE(index.find("src=\"thumbnails/IMG_0001_2.jpg\""), std::string::npos);
    // In a URL the characters are percent-encoded (space %20, & %26, < %3C, > %3E), while the
    // caption below uses HTML entities for the same name.
    EXPECT_NE(index.find("src=\"thumbnails/Tom%20%26%20Ann%20%3C1%3E.jpg\""), std::string::npos) << index;
    EXPECT_NE(index.find("<div class=\"txt\">Tom &amp; Ann &lt;1&gt;.jpg</div>"), std::string::npos);
    EXPECT_NE(ReadFile(out + "enlarged3.html").find("src=\"images/Tom%20%26%20Ann%20%3C1%3E.jpg\""),
              std::string::npos);
}

TEST_F(HtmlGalleryTest, ThumbnailKeepsCornersAndColours)
{
    // "+append" joins side by side and "-append" stacks, giving red and lime above blue and white.
    // Four different corners reveal a mirrored picture as well as swapped colour channels.
    const std::string source = MakePicture(
        "gallery-quadrants.png",
        "\\( -size 200x100 xc:red -size 200x100 xc:lime +append \\) \\( -size 200x100 xc:blue -size 200x100 xc:white "
        "+append \\) -append +repage -type TrueColor PNG24:");
    const std::string out = Generate({source}, [](CHtmlGallery& g) { g.SetUseSourceNames(0); });
    // The samples lie 4 pixels inside the edges, and int(x + 0.5) rounds each channel to 0 or 1,
    // so small JPEG deviations don't matter. A picture turned upside down would read "001 111
    // 100", and swapped red and blue "001 010 100".
    const std::string corners = RunCommand(
        "convert '" + out + "thumbnails/1.jpg' -format "
        "'%[fx:int(p{4,4}.r+0.5)]%[fx:int(p{4,4}.g+0.5)]%[fx:int(p{4,4}.b+0.5)] "
        "%[fx:int(p{w-5,4}.r+0.5)]%[fx:int(p{w-5,4}.g+0.5)]%[fx:int(p{w-5,4}.b+0.5)] "
        "%[fx:int(p{4,h-5}.r+0.5)]%[fx:int(p{4,h-5}.g+0.5)]%[fx:int(p{4,h-5}.b+0.5)]' info:");
    EXPECT_EQ(corners, "100 010 001");   // red, lime, blue
}

TEST_F(HtmlGalleryTest, TextsColoursAndFontSize)
{
    const std::string out = Generate({Picture()}, [](CHtmlGallery& g) {
        g.SetShowTexts(0);
        // RGB() keeps red in the lowest byte, so this value is 0x563412 as a number. The
        // stylesheet has to put the bytes back into the order #123456.
        g.SetColor(0, RGB(0x12, 0x34, 0x56));
        g.SetColor(5, RGB(0xAB, 0xCD, 0xEF));   // index modulo 4: the text colour
        g.SetFontSize(21);
    });
    const std::string index = ReadFile(out + "index.html");
    // With the texts off the headings stay in the page but hold a non-breaking space; an empty
    // headline with the texts on gives a truly empty <h1>, as checked further down.
    EXPECT_NE(index.find("<h1>&nbsp;</h1>"), std::string::npos);
    EXPECT_NE(index.find("<h2>&nbsp;</h2>"), std::string::npos);
    const std::string page = ReadFile(out + "enlarged1.html");
    EXPECT_NE(page.find("<h1>&nbsp;</h1>"), std::string::npos);
    EXPECT_NE(page.find("<h2>&nbsp;</h2>"), std::string::npos);
    EXPECT_NE(page.find("font-size: 21px"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"#\">&lt;</a>"), std::string::npos);   // one picture: no previous
    EXPECT_NE(page.find("<a href=\"#\">&gt;</a>"), std::string::npos);   // and no next
    const std::string styles = ReadFile(out + "css/styles.css");
    EXPECT_NE(styles.find("background-color: #123456;"), std::string::npos);
    EXPECT_NE(styles.find("color: #abcdef;"), std::string::npos);
    EXPECT_NE(styles.find("h1 { font-size: 21px;"), std::string::npos);

    // An empty headline with the texts on leaves the headings empty; a second, shorter run
    // leaves nothing of the first behind.
    const std::string again = Generate({Picture()}, [](CHtmlGallery& g) { g.SetHeadline(new CStringObject("")); });
    const std::string shorter = ReadFile(again + "index.html");
    EXPECT_NE(shorter.find("<h1></h1>"), std::string::npos);
    // The first run's page had no headline text either, since its texts were off, so this mainly
    // guards against the default headline that Generate sets before the hook replaces it.
    EXPECT_EQ(shorter.find("friends"), std::string::npos);
    // "</html>\n" is 8 characters long. Had the old file not been cut, its tail would follow here.
    // A page shorter than 8 characters makes substr throw.
    EXPECT_EQ(shorter.substr(shorter.size() - 8), "</html>\n");
}

// Text 0 names the template folder and text 1 the output folder. Pictures, stylesheet and scripts
// are still produced when the page templates are absent.
TEST_F(HtmlGalleryTest, TemplateFolderWithoutOverviewWritesNoPages)
{
    const std::string templates = Folder("templates");
    fs::create_directories(templates + "/css");
    fs::create_directories(templates + "/js");
    // Each temporary stream closes at the end of its statement, so the templates are complete on
    // disk before the gallery reads them. No text colour is set in this test, so the placeholder
    // becomes 000000.
    std::ofstream(templates + "/css/styles.css") << "body { color: #[textcolor]; }";
    for (const char* script : {"/js/effects.js", "/js/prototype.js", "/js/scriptaculous.js"})
        std::ofstream(templates + script) << "// " << script;
    const std::string out = scratch.string() + "/gallery";
    CHtmlGallery gallery(this);
    gallery.SetText(0, new CStringObject(templates.c_str()));
    gallery.SetText(1, new CStringObject(out.c_str()));
    CObjectList* list = Paths({Picture()});
    // Generation has to work without a progress counter too. The return value isn't checked, only
    // the files.
    gallery.Generate(list, 350, 350, nullptr);
    delete list;
    EXPECT_TRUE(fs::exists(out + "/thumbnails/gallery-600x400.jpg"));
    EXPECT_TRUE(fs::exists(out + "/images/gallery-600x400.jpg"));
    EXPECT_EQ(ReadFile(out + "/css/styles.css"), "body { color: #000000; }");
    // Scripts are copied unchanged: the text is "// " followed by the relative path.
    EXPECT_EQ(ReadFile(out + "/js/prototype.js"), "// /js/prototype.js");
    EXPECT_FALSE(fs::exists(out + "/index.html"));
    EXPECT_FALSE(fs::exists(out + "/enlarged1.html"));
}

TEST(HtmlTemplateTextTest, ReplaceAndSplit)
{
    CHtmlTemplateText text("a[x]b[x]c", 9);
    // The value contains the search text itself. Searching from the start again after each
    // replacement would never end.
    text.ReplaceAll("[x]", "[x][x]");   // scanning goes on behind each inserted value
    EXPECT_STREQ(text.GetData(), "a[x][x]b[x][x]c");
    text.ReplaceAll("[x]", "");
    EXPECT_STREQ(text.GetData(), "abc");

    CHtmlTemplateText page("<ul><li>item</li></ul>", 22);
    // Between keeps both markers, while Before and After leave them out, so head, item and tail
    // together give the whole page again. The caller owns the returned texts.
    std::unique_ptr<CHtmlTemplateText> item(page.Between("<li>", "</li>"));
    std::unique_ptr<CHtmlTemplateText> head(page.Before("<li>"));
    std::unique_ptr<CHtmlTemplateText> tail(page.After("</li>"));
    ASSERT_TRUE(item && head && tail);
    EXPECT_STREQ(item->GetData(), "<li>item</li>");
    EXPECT_STREQ(head->GetData(), "<ul>");
    EXPECT_STREQ(tail->GetData(), "</ul>");
    // A part that would be empty is returned as null, not as an empty text, so callers must check
    // before using it. A missing end marker gives null as well.
    EXPECT_EQ(page.Before("<ul>"), nullptr);        // at the very start
    EXPECT_EQ(page.After("</ul>"), nullptr);        // nothing follows
    EXPECT_EQ(page.Between("<li>", "<p>"), nullptr);
}

class HtmlTableExportTest : public ::testing::Test
{
protected:
    std::string WriteWith(bool xhtml, const std::vector<std::string>& rows, bool* result)
    {
        // The process id keeps test processes that run at the same time from sharing a file.
        const std::string path = (fs::temp_directory_path() / ("tovix-table-" + std::to_string(getpid()) +
                                                              (xhtml ? ".xhtml" : ".html")))
                                     .string();
        CObjectList list;
        for (const std::string& row : rows)
            list.Add(new CStringObject(row.c_str()), 0, 0);
        {
            // The inner block destroys the file object before ReadFile opens the same path, so
            // everything written has reached the file by then.
            CBinaryFile file(path.c_str(), 2, nullptr);
            if (xhtml)
                *result = CXhtmlTableExport(&list).Write(&file);
            else
                *result = CHtmlTableExport(&list).Write(&file);
        }
        std::string text = ReadFile(path);
        fs::remove(path);
        return text;
    }
};

TEST_F(HtmlTableExportTest, RowsBetweenHeadAndTail)
{
    for (bool xhtml : {false, true}) {
        // Starting from true proves that the false checked below comes from Write. An empty list
        // writes nothing, not even head and tail.
        bool result = true;
        EXPECT_EQ(WriteWith(xhtml, {}, &result), "");
        EXPECT_FALSE(result);
        EXPECT_FALSE(CHtmlTableExport(nullptr).Write(nullptr));

        const std::string text = WriteWith(xhtml, {"a", "b"}, &result);
        EXPECT_TRUE(result);
        // Rows are written back to back without separators, "a" and "b" giving "ab", so a row has
        // to bring its own markup and line end.
        const std::string table = xhtml ? " <table>\r\nab </table>\r\n" : "collapse'>\r\nab</table>\r\n";
        EXPECT_NE(text.find(table), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 9), "</html>\r\n");
    }
    bool result = false;
    const std::string office = WriteWith(false, {"<tr><td>1</td></tr>\r\n"}, &result);
    // rfind with position 0 can match only at the very start, which makes this a prefix check.
    EXPECT_EQ(office.rfind("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n", 0), 0u);
    EXPECT_NE(office.find("x:publishsource=\"Excel\""), std::string::npos);
}

TEST_F(HtmlTableExportTest, XhtmlPagePassesValidator)
{
    if (RunCommand("command -v tidy || true").empty())
        FAIL() << "tidy is needed (scripts/install-deps.sh installs it)";
    bool result = false;
    const std::string text = WriteWith(
        true, {"<tr><td class=\"col1\">1</td><td class=\"col2\">x</td><td class=\"col3\">Größe</td></tr>\r\n"},
        &result);
    ASSERT_TRUE(result);
    const std::string path = (fs::temp_directory_path() / ("tovix-table-check-" + std::to_string(getpid()) + ".html"))
                                 .string();
    // The temporary stream closes at the end of the statement, so tidy reads a complete file.
    std::ofstream(path, std::ios::binary) << text;
    std::string report;
    EXPECT_LT(TidyErrors(path, &report), 2) << report;
    fs::remove(path);
}
