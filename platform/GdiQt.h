// The drawing half as the rest of the platform layer sees it: Qt values behind GDI handles.
// Only for platform/ (the layers above never include Qt).
#pragma once

#include "platform/Gdi.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include <optional>

namespace platform {

// The region of a region handle (empty for an unknown handle).
QRegion RegionFromHandle(HRGN region);
// The colour of a solid brush, or of a system colour index + 1; none for a null brush.
std::optional<COLORREF> ColorOfBrush(HBRUSH brush);
// The Qt font of a font handle (the default font for an unknown handle).
QFont FontFromHandle(HFONT font);
// A top-down copy of a bitmap's picture; with alpha the fourth byte is kept as premultiplied alpha.
QImage ImageFromBitmap(HBITMAP bitmap, bool alpha = false);
// A new bitmap with the image's picture: a bottom-up 32-bit DIB section, or a compatible
// (top-down) bitmap. The fourth byte carries premultiplied alpha.
HBITMAP BitmapFromImage(const QImage& image, bool dibSection);
// A printer device context: the named printer, or PDF output when the name is empty or unknown.
HDC CreatePrinterDC(const QString& printerName);

}  // namespace platform
