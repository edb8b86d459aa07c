// Draws every skin picture the way the controls draw it onto one dark panel, writes the panel
// as skin-panel.png into the build folder (for a person to look at) and checks that each
// picture landed in its own cell and nothing strayed outside.
#include "ui/CApplicationBase.h"

#include "ui/CSkinBitmap.h"
#include "ui/CTheme.h"

#include "SkinTestCanvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kPanel = 0x444444;
const HINSTANCE kProgram = nullptr;

struct Cell {
    std::string label;
    RECT area;   // where the picture may draw
};

class Panel
{
public:
    Panel() : canvas(1100, 1500, kPanel) {}

    // Places a w x h item in the flow, draws it with draw(x, y) and labels it below.
    void Place(const std::string& label, int w, int h, const std::function<void(HDC, int, int)>& draw)
    {
        if (x + w > canvas.width - 10) {
            x = 10;
            y += rowHeight + 8;
            rowHeight = 0;
        }
        draw(canvas.dc, x, y);
        cells.push_back({label, RECT{x, y, x + w, y + h}});
        RECT text{x, y + h + 2, x + std::max(w, 70), y + h + 16};
        SetBkMode(canvas.dc, TRANSPARENT);
        SetTextColor(canvas.dc, 0xB4B4B4);
        std::string copy = label;
        DrawTextA(canvas.dc, copy.data(), -1, &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS);
        labels.push_back(text);
        rowHeight = std::max(rowHeight, h + 18);
        x += std::max(w, 70) + 14;
    }

    TestCanvas canvas;
    std::vector<Cell> cells;
    std::vector<RECT> labels;

private:
    int x = 10;
    int y = 10;
    int rowHeight = 0;
};

std::unique_ptr<CSkinBitmap> Load(int id, bool premultiply)
{
    return std::make_unique<CSkinBitmap>(kProgram, id, 0, premultiply);
}

// A strip of `states` stacked pictures, shown side by side with per-pixel alpha.
void PlaceStrip(Panel& panel, int id, int states, bool premultiply)
{
    auto skin = Load(id, premultiply);
    ASSERT_GT(skin->GetWidth(), 0) << id;
    const int w = skin->GetWidth();
    const int h = skin->GetHeight() / states;
    panel.Place(std::to_string(id), states * (w + 4) - 4, h, [&](HDC dc, int x, int y) {
        for (int s = 0; s < states; ++s) skin->AlphaDraw(dc, x + s * (w + 4), y, w, h, 0, s * h, w, h);
    });
}

// A push button of any width from a four-state skin, as the button draws it: two-pixel edges
// kept, the middle stretched.
void DrawButton(HDC dc, CSkinBitmap& skin, int x, int y, int width, int state, const char* caption)
{
    const int h = skin.GetHeight() / 4;
    const int sy = state * h;
    const int sw = skin.GetWidth();
    if (width == sw) {
        skin.AlphaDraw(dc, x, y, width, h, 0, sy, sw, h);
    } else {
        skin.AlphaDraw(dc, x, y, 2, h, 0, sy, 2, h);
        skin.AlphaDraw(dc, x + 2, y, width - 4, h, 2, sy, sw - 4, h);
        skin.AlphaDraw(dc, x + width - 2, y, 2, h, sw - 2, sy, 2, h);
    }
    if (!caption) return;
    RECT text{x, y, x + width, y + h};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, state == 0 ? 0xB4B4B4 : 0xF0F0F0);
    std::string copy = caption;
    DrawTextA(dc, copy.data(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// The vertical scroll bar as the scroll bar paints it (stretched pieces), thumb at p, length l.
void DrawVerticalBar(HDC dc, int x, int y, int h, int p, int l, bool hover, int first)
{
    auto up = Load(first, false), down = Load(first + 2, false), thumb = Load(first + 4, false), track = Load(first + 6, false);
    const int aw = track->GetWidth(), ah = up->GetHeight() / 3, o = hover ? 221 : 0;
    track->StretchDraw(dc, RECT{x, y, x + aw, y + h}, RECT{0, 0, track->GetWidth(), track->GetHeight()});
    up->DrawPart(dc, x, y, 0, 0, aw, ah);
    down->DrawPart(dc, x, y + h - ah, 0, 0, aw, ah);
    thumb->StretchDraw(dc, RECT{x, y + p + 15, x + aw, y + p + 15 + l}, RECT{0, o + 30, aw, o + 40});
    thumb->DrawPart(dc, x, y + p + 15, 0, o, aw, 15);
    thumb->DrawPart(dc, x, y + p + ah + l - 11, 0, o + 210, aw, 11);
    thumb->DrawPart(dc, x, y + p + ah + l / 2 - 5, 0, o + 106, aw, 10);
}

void DrawHorizontalBar(HDC dc, int x, int y, int w, int p, int l, bool hover, int first)
{
    auto right = Load(first + 1, false), left = Load(first + 3, false), thumb = Load(first + 5, false),
         track = Load(first + 7, false);
    const int th = track->GetHeight(), aw = left->GetWidth(), ah = left->GetHeight() / 3, o = hover ? th : 0;
    const int h = 6;   // the program's horizontal bars are six pixels high
    HRGN clip = CreateRectRgn(x, y, x + w, y + h);
    SelectClipRgn(dc, clip);
    track->StretchDraw(dc, RECT{x, y, x + w, y + h}, RECT{0, 0, track->GetWidth(), th});
    left->DrawPart(dc, x, y, 0, 0, aw, ah);
    right->DrawPart(dc, x + w - aw, y, 0, 0, aw, ah);
    thumb->StretchDraw(dc, RECT{x + p + 16, y, x + p + 16 + l, y + th}, RECT{25, o, 131, o + th});
    thumb->DrawPart(dc, x + p + 16, y, 0, o, 11, 15);
    thumb->DrawPart(dc, x + p + l + 5, y, 289, o, 11, 15);
    thumb->DrawPart(dc, x + p + l / 2 + 8, y, 142, o, 16, 15);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
}

bool Inside(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

TEST(SkinPanelScreenshotTest, EverySkinPictureShowsInItsCell)
{
    CApplicationBase app(kProgram);
    CTheme& theme = *app.GetTheme();
    // Text needs the GUI running, which the first window class starts.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TOVIXSKINPANEL";
    RegisterClassA(&wc);
    Panel panel;

    // Buttons: each state of the push button and the small button, with captions.
    {
        auto button = Load(9048, true);
        panel.Place("9048", 4 * 143 - 4, 28, [&](HDC dc, int x, int y) {
            const char* captions[4] = {"Greyed", "Import", "Hover", "Pressed"};
            for (int s = 0; s < 4; ++s) DrawButton(dc, *button, x + s * 143, y, 139, s, captions[s]);
        });
        auto small = Load(9064, true);
        panel.Place("9064", 4 * 104 - 4, 22, [&](HDC dc, int x, int y) {
            for (int s = 0; s < 4; ++s) DrawButton(dc, *small, x + s * 104, y, 100, s, "Search");
        });
    }
    // A caption bar with its icon and buttons whose face is taken from the bar.
    for (int caption : {9049, 9055}) {
        auto bar = Load(caption, true);
        auto icon = Load(9054, true);
        panel.Place(std::to_string(caption) + " + 9054, 9050, 9069, 9081", 300, 26, [&](HDC dc, int x, int y) {
            DrawButton(dc, *bar, x, y, 300, 0, nullptr);
            icon->AlphaDraw(dc, x + 19, y + 7, icon->GetWidth(), icon->GetHeight(), 0, 0, icon->GetWidth(), icon->GetHeight());
            RECT text{x + 40, y, x + 200, y + 26};
            SetTextColor(dc, 0xDCDCDC);
            SetBkMode(dc, TRANSPARENT);
            char title[] = "Catalogue";
            DrawTextA(dc, title, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            int bx = x + 300 - 26;
            int state = 1;
            for (int id : {9050, 9069, 9081}) {
                auto skin = Load(id, true);
                const int w = skin->GetWidth(), h = skin->GetHeight() / 4, by = y + 13 - h / 2;
                bar->DrawPart(dc, bx, by, 2, 5, w, h);   // the face
                skin->AlphaDraw(dc, bx, by, w, h, 0, state * h, w, h);
                bx -= 24;
                state = state == 1 ? 2 : 3;
            }
        });
    }
    // State strips drawn with per-pixel alpha.
    const struct {
        int id, states;
        bool premultiply;
    } strips[] = {
        {9050, 4, true}, {9057, 4, false}, {9065, 4, true}, {9066, 4, true}, {9069, 4, true}, {9081, 4, true},
        {9082, 4, true}, {9074, 4, true}, {9075, 4, true}, {9076, 4, true}, {9077, 4, true}, {9078, 4, true},
        {9079, 4, true}, {9026, 4, true}, {9010, 2, true}, {9010, 2, false}, {9023, 2, false}, {9070, 3, false},
        {9073, 2, true}, {9000, 3, false}, {9001, 3, false}, {9002, 3, false}, {9003, 3, false},
    };
    for (const auto& s : strips) PlaceStrip(panel, s.id, s.states, s.premultiply);
    // Single icons and marks.
    for (int id : {9036, 9028, 9067, 9068, 9071, 9080, 9056, 9054, 9053, 9062, 9063, 9072, 9037, 9038, 9039})
        PlaceStrip(panel, id, 1, false);
    // Busy animation: eight of its 32 frames.
    {
        auto busy = Load(9021, false);
        const int w = busy->GetWidth(), h = busy->GetHeight() / 32;
        panel.Place("9021", 8 * (w + 4) - 4, h, [&](HDC dc, int x, int y) {
            for (int f = 0; f < 8; ++f) busy->AlphaDraw(dc, x + f * (w + 4), y, w, h, 0, f * 4 * h, w, h);
        });
    }
    // Scroll bars, both sets, normal and with the thumb under the mouse.
    for (int first : {9000, 9040}) {
        panel.Place(std::to_string(first) + "-" + std::to_string(first + 7), 260, 200, [&](HDC dc, int x, int y) {
            DrawVerticalBar(dc, x, y, 200, 20, 60, false, first);
            DrawVerticalBar(dc, x + 14, y, 200, 90, 80, true, first);
            DrawHorizontalBar(dc, x + 30, y + 40, 230, 30, 80, false, first);
            DrawHorizontalBar(dc, x + 30, y + 60, 230, 110, 60, true, first);
        });
    }
    // Opaque pictures copied plainly.
    {
        auto progress = Load(8009, false);
        panel.Place("8009", 300, 12, [&](HDC dc, int x, int y) {
            progress->DrawPart(dc, x, y, 0, 0, 300, 6);
            progress->DrawPart(dc, x, y + 6, 0, 6, 180, 6);   // a bar six high, 60 per cent full
            progress->DrawPart(dc, x + 180, y + 6, 180, 0, 120, 6);
        });
        auto menu = Load(8005, false);
        panel.Place("8005", 200, 24, [&](HDC dc, int x, int y) {
            menu->DrawPart(dc, x, y, 0, 0, 190, 24);
            menu->DrawPart(dc, x + 190, y, menu->GetWidth() - 10, 0, 10, 24);
        });
        auto edgeLeft = Load(9051, false), edgeRight = Load(9052, false);
        panel.Place("9051, 9052", 260, 60, [&](HDC dc, int x, int y) {
            CPainter().FillRect(dc, 0x777777, CRectangle(x, y, x + 260, y + 60));
            edgeLeft->AlphaDraw(dc, x, y, 90, 60, 0, 0, 32, 60);
            edgeRight->AlphaDraw(dc, x + 170, y, 90, 60, 0, 0, 32, 60);
        });
        auto view = Load(8000, false);
        panel.Place("8000", 128, 128, [&](HDC dc, int x, int y) { view->DrawPart(dc, x, y, 0, 0, 128, 128); });
        auto splash = Load(8006, false);
        auto sprite = Load(9011, false);
        panel.Place("8006 + 9011", 600, 400, [&](HDC dc, int x, int y) {
            splash->Draw(dc, x, y);
            sprite->DrawPart(dc, x + 600 - 96, y + 400 - 192, 0, 3 * 208, 96, 192);
        });
    }
    // The theme's drawn elements (in the built-in colours) and its resource elements.
    panel.Place("theme 1, 2", 300, 148, [&](HDC dc, int x, int y) {
        theme.GetElementBitmap(1)->Draw(dc, x, y);
        theme.GetElementBitmap(2)->Draw(dc, x + 152, y);
    });
    panel.Place("theme 4, 5, 7", 300, 92, [&](HDC dc, int x, int y) {
        theme.GetElementBitmap(4)->DrawPart(dc, x, y, 0, 0, 300, 21);
        theme.GetElementBitmap(5)->DrawPart(dc, x, y + 25, 0, 0, 300, 21);
        theme.GetElementBitmap(7)->DrawPart(dc, x, y + 50, 0, 0, 80, 42);
        theme.GetElementBitmap(7)->DrawPart(dc, x + 90, y + 50, 0, 92, 80, 42);
    });
    panel.Place("theme 0, 10-13", 90, 32, [&](HDC dc, int x, int y) {
        int at = x;
        for (int e : {0, 10, 11, 12, 13}) {
            CSkinBitmap* skin = theme.GetElementBitmap(e);
            skin->AlphaDraw(dc, at, y, skin->GetWidth(), skin->GetHeight(), 0, 0, skin->GetWidth(), skin->GetHeight());
            at += skin->GetWidth() + 3;
        }
    });

    for (const Cell& cell : panel.cells)
        ASSERT_LE(cell.area.bottom + 16, panel.canvas.height) << "the panel is too small for " << cell.label;

    // The picture for a person to look at: written as PPM, turned into PNG by ImageMagick.
    ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0) << "ImageMagick's convert is not installed";
    const std::string base = std::string(TOVIX_BINARY_DIR) + "/skin-panel";
    {
        std::ofstream ppm(base + ".ppm", std::ios::binary);
        ppm << "P6\n" << panel.canvas.width << " " << panel.canvas.height << "\n255\n";
        for (int i = 0; i < panel.canvas.width * panel.canvas.height; ++i) {
            const uint32_t p = panel.canvas.bits[i];
            const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
            ppm.write(rgb, 3);
        }
    }
    const std::string convert = "convert '" + base + ".ppm' '" + base + ".png'";
    EXPECT_EQ(std::system(convert.c_str()), 0) << convert;
    std::filesystem::remove(base + ".ppm");

    // Every cell shows something of its picture, and nothing is drawn outside the cells and labels.
    const uint32_t background = TestCanvas::Pixel(kPanel);
    for (const Cell& cell : panel.cells) {
        int drawn = 0;
        for (int y = cell.area.top; y < cell.area.bottom; ++y)
            for (int x = cell.area.left; x < cell.area.right; ++x)
                if ((panel.canvas.bits[y * panel.canvas.width + x] & 0xFFFFFF) != background) ++drawn;
        const int area = (cell.area.right - cell.area.left) * (cell.area.bottom - cell.area.top);
        EXPECT_GE(drawn, std::max(4, area / 40)) << cell.label;
    }
    int stray = 0;
    for (int y = 0; y < panel.canvas.height; ++y) {
        for (int x = 0; x < panel.canvas.width; ++x) {
            if ((panel.canvas.bits[y * panel.canvas.width + x] & 0xFFFFFF) == background) continue;
            bool placed = false;
            for (const Cell& cell : panel.cells) placed = placed || Inside(cell.area, x, y);
            for (const RECT& label : panel.labels) placed = placed || Inside(label, x, y);
            if (!placed) ++stray;
        }
    }
    EXPECT_EQ(stray, 0);
}

}  // namespace
