/*
 * Runs the standard Windows colour dialog with a palette of custom colours that is rebuilt for
 * each call, so the user's changes to those slots last only until the dialog closes.
 */
#include "ui/CColorChooser.h"

void CColorChooser::FillCustomColors(COLORREF (&colors)[kCustomColors])
{
    // The ramp fills every entry; most are then replaced by the program's fixed colours.
    for (int i = 0; i < kCustomColors; ++i) {
        // Entry 6 gives red 96, green 144, blue 72. Entries 6, 7, 14 and 15 keep their ramp
        // colour.
        const COLORREF red = static_cast<uint8_t>(16 * i);
        const COLORREF green = static_cast<uint8_t>(240 - 16 * i);
        const COLORREF blue = static_cast<uint8_t>(120 - 8 * i);
        colors[i] = red | (green << 8) | (blue << 16);
    }
    static constexpr struct { int index; COLORREF color; } kFixed[] = {
        {0, 0xF8F1EB}, {1, 0xCFDEF3}, {2, 0xE6E6E6}, {3, 0xF0E6E1}, {4, 0x80FFE6}, {5, 0x4B4B4B},
        {8, 0xEDC1A2}, {9, 0x83A4E7}, {10, 0xADADAD}, {11, 0xB7ADA8}, {12, 0x02AC57}, {13, 0x292929},
    };
    for (const auto& entry : kFixed) colors[entry.index] = entry.color;
}

bool CColorChooser::Choose(HWND owner, COLORREF* color)
{
    if (!color) return false;
    COLORREF custom[kCustomColors];
    FillCustomColors(custom);
    CHOOSECOLORA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.rgbResult = *color;
    dialog.lpCustColors = custom;
    dialog.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    // On cancel or failure the caller's colour stays unchanged.
    if (!ChooseColorA(&dialog)) return false;
    *color = dialog.rgbResult;
    return true;
}
