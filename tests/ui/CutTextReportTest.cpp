// The report of texts drawn cut, which the program tests read: with TOVIX_CUT_TEXTS naming a
// file, a label or button whose text is wider than its box (or, wrapped, higher) adds a line to
// it, once per text and box width; a text drawn whole adds nothing.
#include "UiTestEnv.h"

#include "core/CStringObject.h"
#include "ui/UButton.h"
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
    struct Case {
        const char* text;
        int32_t width, height;
        bool button, wraps, cut;
    };
    const Case cases[] = {
        {"Whole", 200, 24, false, false, false},
        {"Transmission reference of a long label", 60, 24, false, false, true},
        {"Two words", 200, 40, false, true, false},
        {"Many words wrapped into a box far too low for all their lines", 80, 16, false, true, true},
        {"OK", 120, 28, true, false, false},
        {"A caption much wider than its button", 60, 28, true, false, true},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.button) {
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
