// The empty grid's text ("This folder holds no pictures", "No pictures" in the search results):
// centred, never under the grid's scroll bar (the 6 pixels at its right edge) and never cut,
// on more lines in a column too narrow for one.
#include "views/browse/grid/CFolderContentCellPainter.h"

#include "ui/SkinTestCanvas.h"
#include "ui/UiTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

// The columns (first, last) of the canvas that hold ink on its black, -1 when none does; rows
// likewise.
std::pair<int, int> Ink(const TestCanvas& canvas, int width, int height, bool columns)
{
    int first = -1, last = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (canvas.At(x, y) != 0) {
                const int at = columns ? x : y;
                if (first < 0 || at < first) first = at;
                last = std::max(last, at);
            }
    return {first, last};
}

TEST(EmptyGridText, StaysLeftOfTheScrollBarAndWrapsWhenTooLong)
{
    uitest::Environment env;
    CFolderContentCellPainter painter(nullptr);
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"This folder holds no pictures", 300},
        {"Dieser Ordner enth\xC3\xA4lt keine Bilder", 300},
        {"Dieser Ordner enth\xC3\xA4lt keine Bilder", 160},
        {"No pictures", 300},
    };
    for (const Case& c : cases) {
        TestCanvas canvas(c.width, 400, 0);
        painter.DrawMessage(canvas.dc, c.width, 400, c.text);
        const auto [left, right] = Ink(canvas, c.width, 400, true);
        const auto [top, bottom] = Ink(canvas, c.width, 400, false);
        ASSERT_GE(left, 0) << c.text << " " << c.width;
        EXPECT_LT(right, c.width - CFolderContentCellPainter::kScrollBarWidth) << c.text << " " << c.width;
        // Centred: about as much room left as right of it, above as below.
        const int room = c.width - CFolderContentCellPainter::kScrollBarWidth;
        EXPECT_NEAR(left, room - 1 - right, 12) << c.text << " " << c.width;
        EXPECT_NEAR(top, 400 - 1 - bottom, 12) << c.text << " " << c.width;
        EXPECT_GT(left, 3) << "cut at the left: " << c.text << " " << c.width;
    }
}

}  // namespace
