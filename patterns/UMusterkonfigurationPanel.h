// The panel behind the pattern configuration's controls: three framed boxes and four lines
// that group them, in a column that scrolls when the view is smaller than the controls.
#pragma once

#include "ui/UScrollColumn.h"

class UMusterkonfigurationPanel : public UScrollColumn
{
public:
    using UScrollColumn::UScrollColumn;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
};
