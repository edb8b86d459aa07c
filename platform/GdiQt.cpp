// The Qt bridge of the drawing half.
#include "platform/GdiQt.h"
#include "platform/GdiPrivate.h"

#include <cstring>

using namespace platform::gdi;

// Turns GDI handles into Qt values and copies pictures between bitmaps and QImage. Handles are
// looked up in the registry, so an unknown one yields a default value instead of being
// dereferenced. Both functions that produce bitmap pixels go through BitmapFormat and
// CopyBitmapRow, so a bitmap filled directly and a picture meant for sharing hold the same values.
QRegion platform::RegionFromHandle(HRGN region)
{
    Region* r = FindRegion(region);
    return r ? r->region : QRegion();
}

std::optional<COLORREF> platform::ColorOfBrush(HBRUSH brush)
{
    return BrushColor(brush);
}

QFont platform::FontFromHandle(HFONT font)
{
    Font* f = FindFont(font);
    // Resolved() looks the font up on first use and keeps it for later calls.
    return f ? f->Resolved() : QFont(QStringLiteral("DejaVu Sans"));
}

QImage platform::ImageFromBitmap(HBITMAP handle, bool alpha)
{
    Bitmap* bitmap = FindBitmap(handle);
    if (!bitmap) return QImage();
    // The format only labels the bytes, as the copy below converts nothing: ask for alpha only
    // when the bitmap's colours are already premultiplied.
    QImage image(bitmap->width, bitmap->height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < bitmap->height; ++y) {
        const int row = bitmap->bottomUp ? bitmap->height - 1 - y : y;
        std::memcpy(image.scanLine(y), bitmap->bits.get() + qsizetype(row) * bitmap->stride, size_t(bitmap->width) * 4);
    }
    return image;
}

namespace {

// One row of a bitmap from one row of its picture: a picture without alpha leaves the alpha
// byte clear, as bitmaps made by drawing have it.
void CopyBitmapRow(uint32_t* out, const uint32_t* in, int width, bool keepAlpha)
{
    // Format_RGB32 pixels carry 0xFF in the top byte, so without the mask 0xFF336699 would not
    // become 0x00336699.
    if (keepAlpha)
        std::memcpy(out, in, size_t(width) * 4);
    else
        for (int x = 0; x < width; ++x) out[x] = in[x] & 0x00FFFFFFu;
}

QImage BitmapFormat(const QImage& source, bool premultiplied)
{
    const QImage::Format alphaFormat = premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
    // Opaque pictures become Format_RGB32, so callers can ask the result's hasAlphaChannel()
    // whether to keep the fourth byte.
    return source.convertToFormat(source.hasAlphaChannel() ? alphaFormat : QImage::Format_RGB32);
}

}  // namespace

HBITMAP platform::BitmapFromImage(const QImage& source, bool dibSection, bool premultiplied)
{
    if (source.isNull()) return nullptr;
    const QImage image = BitmapFormat(source, premultiplied);
    // Every row is written in full below: the pixels need no clearing first.
    Bitmap* bitmap = NewBitmap(image.width(), image.height(), dibSection, dibSection, 0, false);
    if (!bitmap) return nullptr;
    for (int y = 0; y < image.height(); ++y) {
        // A DIB section is stored bottom-up, so the top line goes into the last row.
        const int row = dibSection ? image.height() - 1 - y : y;
        CopyBitmapRow(reinterpret_cast<uint32_t*>(bitmap->bits.get() + qsizetype(row) * bitmap->stride),
                      reinterpret_cast<const uint32_t*>(image.constScanLine(y)), image.width(), image.hasAlphaChannel());
    }
    return bitmap;
}

QImage platform::BitmapPixels(const QImage& source)
{
    if (source.isNull()) return QImage();
    const QImage image = BitmapFormat(source, false);
    // A new 32-bit QImage has rows of exactly width * 4 bytes, the unpadded layout NewSharedBitmap
    // requires.
    QImage pixels(image.width(), image.height(), image.format());
    for (int y = 0; y < image.height(); ++y)
        CopyBitmapRow(reinterpret_cast<uint32_t*>(pixels.scanLine(y)), reinterpret_cast<const uint32_t*>(image.constScanLine(y)),
                      image.width(), image.hasAlphaChannel());
    return pixels;
}
