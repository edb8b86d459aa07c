// The scrollable background of the web server view's settings: a dark surface with three
// separator lines between the groups of settings (protocol and port, certificate and cipher,
// run state and cache, accounts).
#pragma once

#include "ui/UPanel.h"

class UHttpServerPanel : public UPanel
{
public:
    static constexpr int32_t kId = 13694;
    static constexpr int32_t kWidth = 410;
    static constexpr int32_t kHeight = 790;
    static constexpr COLORREF kBackground = kFormSurface;
    static constexpr COLORREF kLineColor = 0x565656;

    using UPanel::UPanel;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
};
