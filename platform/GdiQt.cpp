// The Qt bridge of the drawing half.
#include "platform/GdiQt.h"
#include "platform/GdiPrivate.h"

#include <cstring>

using namespace platform::gdi;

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
    return f ? f->Resolved() : QFont(QStringLiteral("DejaVu Sans"));
}

QImage platform::ImageFromBitmap(HBITMAP handle, bool alpha)
{
    Bitmap* bitmap = FindBitmap(handle);
    if (!bitmap) return QImage();
    QImage image(bitmap->width, bitmap->height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < bitmap->height; ++y) {
        const int row = bitmap->bottomUp ? bitmap->height - 1 - y : y;
        std::memcpy(image.scanLine(y), bitmap->bits.get() + qsizetype(row) * bitmap->stride, size_t(bitmap->width) * 4);
    }
    return image;
}

HBITMAP platform::BitmapFromImage(const QImage& source, bool dibSection, bool premultiplied)
{
    if (source.isNull()) return nullptr;
    const QImage::Format alphaFormat = premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
    const QImage image = source.convertToFormat(source.hasAlphaChannel() ? alphaFormat : QImage::Format_RGB32);
    // Every row is written in full below: the pixels need no clearing first.
    Bitmap* bitmap = NewBitmap(image.width(), image.height(), dibSection, dibSection, 0, false);
    if (!bitmap) return nullptr;
    const bool keepAlpha = image.hasAlphaChannel();
    const size_t rowBytes = size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        const int row = dibSection ? image.height() - 1 - y : y;
        auto* out = reinterpret_cast<uint32_t*>(bitmap->bits.get() + qsizetype(row) * bitmap->stride);
        const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        // Every skin bitmap of every control comes through here while the program starts.
        if (keepAlpha)
            std::memcpy(out, in, rowBytes);
        else
            for (int x = 0; x < image.width(); ++x) out[x] = in[x] & 0x00FFFFFFu;
    }
    return bitmap;
}
