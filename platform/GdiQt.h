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
// (top-down) bitmap. Pictures with alpha keep it in the fourth byte, premultiplied or straight
// as asked; others get 0 there.
HBITMAP BitmapFromImage(const QImage& image, bool dibSection, bool premultiplied = true);
// The pixels BitmapFromImage gives a bitmap of the picture (straight alpha), top-down, as a
// picture of their own: loaded once, they can be shown by many bitmaps (gdi::NewSharedBitmap).
QImage BitmapPixels(const QImage& image);
// A picture from the bytes of an embedded file. A PNG (every picture the program embeds) goes
// straight to Qt's own PNG reader: otherwise Qt asks each image-format plug-in whether it reads
// the bytes, which loads them all (and their libraries) before the first icon or splash.
QImage DecodeEmbeddedPicture(const uint8_t* data, size_t size);
// A bitmap from the bytes of a bitmap resource: a PNG or BMP file, or a bare DIB as resource
// compilers store it. Alpha stays straight, as a 32-bit bitmap file holds it.
HBITMAP BitmapFromResourceData(const void* data, size_t size, bool dibSection);
// A printer device context: the named printer, or PDF output when the name is empty or unknown.
HDC CreatePrinterDC(const QString& printerName);

}  // namespace platform
