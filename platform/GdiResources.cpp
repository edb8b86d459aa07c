// Bitmaps from the program's embedded resources (PNG, BMP files or bare DIBs).
#include "platform/GdiPrivate.h"
#include "platform/GdiQt.h"
#include "platform/Kernel.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

QImage DecodeBitmapResource(const uint8_t* data, size_t size)
{
    QImage image;
    if (size >= 40 && data[0] != 'B') {
        // A bare DIB (as resource compilers store bitmaps): give it a file header.
        uint32_t headerSize = 0;
        std::memcpy(&headerSize, data, 4);
        if (headerSize >= 40 && headerSize < size) {
            QByteArray file(14, '\0');
            file[0] = 'B';
            file[1] = 'M';
            const uint32_t total = uint32_t(size + 14);
            std::memcpy(file.data() + 2, &total, 4);
            uint16_t bitCount = 0;
            uint32_t colorsUsed = 0;
            std::memcpy(&bitCount, data + 14, 2);
            std::memcpy(&colorsUsed, data + 32, 4);
            const uint32_t colors = colorsUsed ? colorsUsed : (bitCount <= 8 ? (1u << bitCount) : 0u);
            const uint32_t offset = 14 + headerSize + colors * 4;
            std::memcpy(file.data() + 10, &offset, 4);
            file.append(reinterpret_cast<const char*>(data), qsizetype(size));
            if (image.loadFromData(file, "BMP")) return image;
        }
    }
    return platform::DecodeEmbeddedPicture(data, size);
}

// An embedded bitmap resource decoded, and the pixels a bitmap of it holds.
struct ResourcePicture {
    QImage decoded;
    QImage bitmapPixels;   // made when first asked for
};

// The views load the same skin bitmaps again and again (scroll bars, buttons, frames, about a
// thousand bitmaps of a hundred resources at start): each embedded resource is decoded once,
// and its bitmaps show one copy of its pixels until one of them is drawn into. The pictures
// are shared until someone writes.
template <class Use>
auto WithResourcePicture(HINSTANCE instance, LPCSTR name, Use use)
{
    static std::mutex lock;
    static std::unordered_map<const uint8_t*, ResourcePicture> pictures;
    static ResourcePicture none;
    HRSRC resource = FindResourceA(instance, name, RT_BITMAP);
    HGLOBAL handle = resource ? LoadResource(instance, resource) : nullptr;
    const auto* data = static_cast<const uint8_t*>(LockResource(handle));
    const DWORD size = resource ? SizeofResource(instance, resource) : 0;
    std::lock_guard guard(lock);
    if (!data || size == 0) return use(none);
    auto known = pictures.find(data);
    if (known == pictures.end()) known = pictures.emplace(data, ResourcePicture{DecodeBitmapResource(data, size), {}}).first;
    return use(known->second);
}

QImage LoadResourceImage(HINSTANCE instance, LPCSTR name)
{
    return WithResourcePicture(instance, name, [](ResourcePicture& picture) { return picture.decoded; });
}

}  // namespace

QImage platform::DecodeEmbeddedPicture(const uint8_t* data, size_t size)
{
    static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    QImage image;
    if (!data || size == 0) return image;
    if (size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0) {
        image.loadFromData(data, qsizetype(size));
        return image;
    }
    // Even with the format named, a reader that may detect formats asks every plug-in first.
    QBuffer bytes;
    bytes.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    bytes.open(QIODevice::ReadOnly);
    QImageReader reader(&bytes, "png");
    reader.setAutoDetectImageFormat(false);
    reader.read(&image);
    return image;
}

HBITMAP platform::BitmapFromResourceData(const void* data, size_t size, bool dibSection)
{
    if (!data || size == 0) return nullptr;
    return BitmapFromImage(DecodeBitmapResource(static_cast<const uint8_t*>(data), size), dibSection, false);
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    // Alpha stays straight: the skin code premultiplies where it blends per pixel.
    const QImage pixels = WithResourcePicture(instance, name, [](ResourcePicture& picture) {
        if (picture.bitmapPixels.isNull()) picture.bitmapPixels = platform::BitmapPixels(picture.decoded);
        return picture.bitmapPixels;
    });
    return pixels.isNull() ? nullptr : platform::gdi::NewSharedBitmap(pixels);
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags)
{
    if (type != IMAGE_BITMAP) return nullptr;   // icons and cursors come from the window half
    QImage image = LoadResourceImage(instance, name);
    if (image.isNull()) return nullptr;
    if ((width > 0 || height > 0) && !(flags & LR_DEFAULTSIZE)) {
        image = image.scaled(width > 0 ? width : image.width(), height > 0 ? height : image.height(),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return platform::BitmapFromImage(image, (flags & LR_CREATEDIBSECTION) != 0, false);
}
