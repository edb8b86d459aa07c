// A folder's path laid out on a label's lines: broken after its separators where a line is full,
// its middle replaced by "..." only when the lines cannot hold it whole.
#include "SkinTestCanvas.h"
#include "UiTestEnv.h"

#include "ui/CGdiFont.h"
#include "ui/PathLines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The line breaks are dropped, so joining the lines again gives the text without them. An empty
// text gives no lines at all, which the test rules out before it uses the first and last line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(PathLines, ThePathShowsWholeWhereItFitsAndKeepsItsStartAndEndWhereItDoesNot)
{
    uitest::Environment env;
    // Nothing is drawn on it; it only supplies a device context for measuring text.
    TestCanvas canvas(10, 10);
    CGdiFont font(13, new CStringObject("Tahoma"), false);
    // PathOnLines and the width function below measure in this context, so both use this font.
    HGDIOBJ previous = SelectObject(canvas.dc, font.GetHandle());
    const auto width = [&](const std::string& text) {
        SIZE size{};
        GetTextExtentPoint32A(canvas.dc, text.c_str(), int(text.size()), &size);
        return int(size.cx);
    };
    const std::string folders = "/media/photos/photos_from_the_summer_holiday_2019/portugal_algarve_coast_and_lisbon";
    struct Case {
        const char* name;
        std::string path;
        int lines;
        bool shortened;
        std::string start;   // what the first line starts with
        std::string end;     // what the last line ends with
    };
    const Case cases[] = {
        {"short", "/some/folder", 2, false, "/some/folder", "/some/folder"},
        {"on two lines", folders, 2, false, "/media/photos/", "portugal_algarve_coast_and_lisbon"},
        {"too long for two", folders + "/day_one_at_the_beach/evening_pictures_by_the_sea/after_sunset", 2, true,
         "/media/photos/", "/after_sunset"},
        {"too long for one", folders, 1, true, "...", "/portugal_algarve_coast_and_lisbon"},
        {"a last folder wider than a line", "/media/" + std::string(80, 'x') + "_the_end", 2, true, "/media/", "x_the_end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& path = c.path;
        // Starts as the opposite of the expected value, so a call that leaves it unset fails the
        // check.
        bool shortened = !c.shortened;
        const std::string text = ui::PathOnLines(canvas.dc, path, 314, c.lines, &shortened);
        EXPECT_EQ(c.shortened, shortened) << text;
        const std::vector<std::string> lines = Lines(text);
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(int(lines.size()), c.lines) << text;
        for (const std::string& line : lines) EXPECT_LE(width(line), 314) << line;
        // Searching backwards from position 0 can only match at the very start, so this tests how
        // the line begins.
        EXPECT_EQ(0u, lines.front().rfind(c.start, 0)) << text;
        EXPECT_GE(lines.back().size(), c.end.size());
        EXPECT_EQ(c.end, lines.back().substr(lines.back().size() - c.end.size())) << text;
        // A path that was not shortened must come back complete, with nothing added but the line
        // breaks.
        std::string joined;
        for (const std::string& line : lines) joined += line;
        if (!c.shortened) {
            EXPECT_EQ(path, joined);
            // Every line but the last ends after a separator.
            for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ('/', lines[i].back()) << text;
        } else {
            // The dots belong on the last line. With a single line that is also the first, which
            // is why that case starts with "...".
            EXPECT_NE(std::string::npos, lines.back().find("...")) << text;
        }
    }
    // A folder name of many two-byte letters is cut between whole letters.
    std::string wide = "/m\xC3\xA9" "dia/";
    // The name is 80 letters of two bytes each, without a separator to break after.
    for (int i = 0; i < 80; ++i) wide += "\xC3\xA9";
    const std::string text = ui::PathOnLines(canvas.dc, wide, 314, 2);
    const std::string last = Lines(text).back();
    ASSERT_GT(last.size(), 3u);
    EXPECT_EQ("...", last.substr(0, 3));
    // After the three dots an odd number of bytes would mean that half a letter was left over.
    EXPECT_EQ(0u, (last.size() - 3) % 2) << last;
    for (size_t i = 3; i < last.size(); i += 2) EXPECT_EQ("\xC3\xA9", last.substr(i, 2));
    // The font is destroyed before the canvas, and GDI does not delete a font that is still
    // selected, so the earlier one goes back first.
    SelectObject(canvas.dc, previous);
}

}  // namespace
