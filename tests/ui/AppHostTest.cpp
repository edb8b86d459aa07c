// The column drag that views share: the screen point becomes a width of at least 160, and
// only a change is stored and asks the main window to lay out again.
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"

#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CodeRecorder : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        codes.push_back(code);
        return true;
    }
    std::vector<int32_t> codes;
};

int32_t Point(int32_t x, int32_t y) { return int32_t(uint32_t(uint16_t(y)) << 16 | uint16_t(x)); }

TEST(AppHost, ColumnDragStoresChangedWidthsAndAsksForALayout)
{
    CControler controler;
    CodeRecorder recorder;
    controler.AddListener(&recorder);
    g_controler = &controler;
    CBoundedCounter column(300);
    column.SetUpper(5000);

    struct Case { int32_t x; int32_t width; bool changed; };
    // The desktop's client coordinates are the screen's, so x is the width asked for.
    const Case cases[] = {
        {420, 420, true},   // a wider column
        {420, 420, false},  // the same width: nothing stored, no layout
        {100, 160, true},   // never narrower than 160
        {65500, 160, false},// left of the screen's origin: still 160, unchanged
        {161, 161, true},
    };
    for (const Case& c : cases) {
        recorder.codes.clear();
        EXPECT_EQ(c.changed, CAppHost::DragColumnWidth(&column, GetDesktopWindow(), Point(c.x, 7))) << c.x;
        while (controler.HasPending()) controler.DispatchOne();
        EXPECT_EQ(c.width, column.Get()) << c.x;
        EXPECT_EQ(c.changed ? std::vector<int32_t>{bus::kRelayout} : std::vector<int32_t>{},
                  recorder.codes) << c.x;
    }
    EXPECT_FALSE(CAppHost::DragColumnWidth(nullptr, GetDesktopWindow(), Point(400, 0)));

    controler.RemoveListener(&recorder);
    g_controler = nullptr;
}

} // namespace
