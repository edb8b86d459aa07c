// The report of texts drawn cut, which the program tests read: with TOVIX_CUT_TEXTS naming a
// file, a label, button, list column title or list cell whose text is wider than its box (or,
// wrapped, higher) adds a line to it, once per text and box width; a text drawn whole adds
// nothing, nor does a list column widened to hold its texts.
#include "UiTestEnv.h"

#include "core/CStringObject.h"
#include "ui/CListViewAdapter.h"
#include "ui/UButton.h"
#include "ui/UListView.h"
#include "ui/ULabel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using uitest::Environment;

namespace {

// One row whose cells all read the same text.
class OneTextAdapter : public CListViewAdapter
{
public:
    explicit OneTextAdapter(const char* text) : text(text) { AddRow(new int(0)); }
    bool GetCellText(char* buffer, int32_t, int32_t) override
    {
        std::snprintf(buffer, 64, "%s", text);
        return true;
    }
    int32_t GetColumnCount() override { return 1; }

private:
    const char* text;
};

std::vector<std::string> Lines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Draws through `draw` into a memory picture of the size.
void DrawInto(int32_t width, int32_t height, const std::function<void(HDC)>& draw)
{
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(target, canvas);
    draw(target);
    SelectObject(target, old);
    DeleteObject(canvas);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
}

TEST(CutTextReport, TextsWiderOrHigherThanTheirBoxAreReportedOnce)
{
    Environment env;
    const std::filesystem::path report = env.folder / "cut.txt";
    std::filesystem::remove(report);
    // Read once by the program, at the first text drawn: set before any.
    ::setenv("TOVIX_CUT_TEXTS", report.c_str(), 1);
    enum Kind { kLabel, kButton, kList, kWidenedList };
    struct Case {
        const char* text;
        int32_t width, height;
        Kind kind;
        bool wraps, cut;
    };
    const Case cases[] = {
        {"Whole", 200, 24, kLabel, false, false},
        {"Transmission reference of a long label", 60, 24, kLabel, false, true},
        {"Two words", 200, 40, kLabel, true, false},
        {"Many words wrapped into a box far too low for all their lines", 80, 16, kLabel, true, true},
        {"OK", 120, 28, kButton, false, false},
        {"A caption much wider than its button", 60, 28, kButton, false, true},
        // A column's title and its cell: the same text in the same width, one line.
        {"Grabbed", 200, 100, kList, false, false},
        {"http://127.0.0.1:8080/grabbed/pictures/", 60, 100, kList, false, true},
        {"http://127.0.0.1:8080/widened/to/hold/it/", 60, 100, kWidenedList, false, false},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.kind == kList || c.kind == kWidenedList) {
            UListView list(nullptr, env.mainWindow, 78, 0, 0, 600, c.height, new OneTextAdapter(c.text), 0);
            list.SetColumnCount(1);
            list.SetColumnWidth(0, c.width);
            list.SetMaxColumnWidth(600);
            list.AddColumnTitle(0, new CStringObject(c.text));
            if (c.kind == kWidenedList) list.WidenColumnToHoldAll(0);
            ASSERT_TRUE(list.Render());
            ASSERT_TRUE(list.Render());   // once only
        } else if (c.kind == kButton) {
            UButton button(nullptr, env.mainWindow, 77, 0, 0, c.width, c.height, 0);
            button.SetText(new CStringObject(c.text));
            DrawInto(c.width, c.height, [&](HDC dc) { button.DrawItem(dc); });
            DrawInto(c.width, c.height, [&](HDC dc) { button.DrawItem(dc); });   // once only
        } else {
            ULabel label(nullptr, env.mainWindow, -1, 0, 0, c.width, c.height, new CStringObject(c.text));
            label.SetWordWrap(c.wraps);
            DrawInto(c.width, c.height, [&](HDC dc) { label.DrawItem(dc); });
            DrawInto(c.width, c.height, [&](HDC dc) { label.DrawItem(dc); });
        }
        if (c.cut) expected.push_back(c.text);
    }
    ::unsetenv("TOVIX_CUT_TEXTS");
    const std::vector<std::string> lines = Lines(report);
    ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        // "<needed>x<height> in <width>x<height>: <text>"
        EXPECT_EQ(lines[i].substr(lines[i].find(": ") + 2), expected[i]);
        EXPECT_NE(lines[i].find(" in "), std::string::npos);
    }
}

}  // namespace
