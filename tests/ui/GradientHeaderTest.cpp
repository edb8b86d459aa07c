// The gradient header bar under a dialog: theme elements, hover and caption.
#include "SkinTestCanvas.h"
#include "WindowedApplication.h"

#include "core/CStringObject.h"
#include "ui/UDialog.h"
#include "ui/UGradientHeader.h"

#include <gtest/gtest.h>

namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Compares pixel by pixel over the size of `a`, so `b` must be at least as large; the first
// unequal pixel settles it.
bool Differ(const TestCanvas& a, const TestCanvas& b)
{
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y)) return true;
    return false;
}

TEST(GradientHeader, DrawsTheThemeElementOfItsHoverStateAndTheCaption)
{
    WindowedApplication app(PlainProc, "GradientHeaderTestMain");
    UDialog dialog(nullptr, app.GetMainWindow());
    UDialog::SetCurrentDialog(&dialog);
    ASSERT_EQ(dialog.Run(2000, false), 1);
    {
        // The inner scope ends the header's life before its parent dialog's window is destroyed
        // below.
        UGradientHeader header(&dialog, 5, 0, 0, 200, 21);
        header.Subclass(&header);
        ASSERT_NE(header.GetFaceBitmap(), nullptr);   // a copy of the theme's element 4
        // All three start out green, so a pixel at (100, 10) that is no longer green proves the
        // header painted there.
        TestCanvas plain(200, 21, 0x00FF00), hovered(200, 21, 0x00FF00), captioned(200, 21, 0x00FF00);
        header.DrawItem(plain.dc);
        EXPECT_NE(plain.At(100, 10), 0x00FF00u);
        SendMessageA(header.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        EXPECT_TRUE(header.IsHovered());
        header.DrawItem(hovered.dc);
        EXPECT_TRUE(Differ(plain, hovered));
        // Hover has to end before the caption is drawn: `captioned` is compared with `plain`, so
        // the caption must be the only change between them.
        SendMessageA(header.GetHwnd(), WM_MOUSELEAVE, 0, 0);
        EXPECT_FALSE(header.IsHovered());
        header.SetCaption(new CStringObject("Keywords"));
        header.DrawItem(captioned.dc);
        EXPECT_TRUE(Differ(plain, captioned));
        EXPECT_FALSE(header.OnLButtonDown(MK_LBUTTON, 0));
    }
    DestroyWindow(dialog.GetHwnd());
    // The dialog is a local; clearing the pointer keeps it from outliving the object.
    UDialog::SetCurrentDialog(nullptr);
}

}  // namespace
