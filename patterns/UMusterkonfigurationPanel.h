// The panel behind the pattern configuration's controls: three framed boxes and four lines
// that group them.
#pragma once

#include "ui/UPanel.h"

class UMusterkonfigurationPanel : public UPanel
{
public:
    using UPanel::UPanel;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
};
