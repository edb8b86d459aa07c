// Global memory blocks and the clipboard (text and DIB pictures) over Qt's clipboard.
#include "platform/Shell.h"

#include "platform/Gdi.h"
#include "platform/WindowInternal.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

// ---- Global memory ---------------------------------------------------------------------------------

namespace {

// A block: this header, then the bytes. A fixed block's handle is the bytes' address (as on
// Windows, where callers use it directly); a movable block's handle is the header's.
struct alignas(16) BlockHeader {
    SIZE_T size;
    int locks;
    bool fixed;
};

// Guards both handle sets and the lock counts in the headers. headerOf does not take it, so its
// callers must already hold it.
std::mutex g_globalMutex;
std::set<void*>& fixedBlocks() {
    static auto* s = new std::set<void*>;
    return *s;
}
std::set<void*>& movableBlocks() {
    static auto* s = new std::set<void*>;
    return *s;
}

// Looks the handle up before reading any memory through it, so a pointer found in neither set
// gives null and is not dereferenced. The set that holds it tells whether the header is at the
// handle or just before it.
BlockHeader* headerOf(HGLOBAL memory) {
    if (!memory) return nullptr;
    if (movableBlocks().count(memory)) return static_cast<BlockHeader*>(memory);
    if (fixedBlocks().count(memory)) return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(memory) - sizeof(BlockHeader));
    return nullptr;
}

// The header's 16-byte alignment makes its size a multiple of 16, so the bytes after it are
// aligned to 16 as well.
unsigned char* bytesOf(BlockHeader* h) { return reinterpret_cast<unsigned char*>(h) + sizeof(BlockHeader); }

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (bytes > (SIZE_T(1) << 31)) return nullptr;
    // A request for zero bytes still gets one byte of storage, while the recorded size stays 0.
    auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + (bytes ? bytes : 1)));
    if (!h) return nullptr;
    h->size = bytes;
    h->locks = 0;
    h->fixed = !(flags & GMEM_MOVEABLE);
    if (flags & GMEM_ZEROINIT) std::memset(bytesOf(h), 0, bytes ? bytes : 1);
    std::lock_guard lock(g_globalMutex);
    if (h->fixed) {
        fixedBlocks().insert(bytesOf(h));
        return bytesOf(h);
    }
    movableBlocks().insert(h);
    return h;
}

LPVOID GlobalLock(HGLOBAL memory) {
    std::lock_guard lock(g_globalMutex);
    BlockHeader* h = headerOf(memory);
    if (!h) return nullptr;
    ++h->locks;
    return bytesOf(h);
}

// TRUE means that locks remain. After two GlobalLock calls the first unlock goes from 2 to 1 and
// gives TRUE, the second reaches 0 and gives FALSE; a further one gives FALSE and leaves the count
// at 0.
BOOL GlobalUnlock(HGLOBAL memory) {
    std::lock_guard lock(g_globalMutex);
    BlockHeader* h = headerOf(memory);
    if (!h || h->locks == 0) return FALSE;
    return --h->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    std::lock_guard lock(g_globalMutex);
    BlockHeader* h = headerOf(memory);
    return h ? h->size : 0;
}

// Null means the memory was released, or there was none; getting the handle back means it was not
// recognised.
HGLOBAL GlobalFree(HGLOBAL memory) {
    if (!memory) return nullptr;
    {
        std::lock_guard lock(g_globalMutex);
        BlockHeader* h = headerOf(memory);
        if (h) {
            fixedBlocks().erase(memory);
            movableBlocks().erase(memory);
            std::free(h);
            return nullptr;
        }
    }
    // A drop handle given out as a CF_HDROP medium.
    if (DragQueryFileA(reinterpret_cast<HDROP>(memory), 0xFFFFFFFFu, nullptr, 0) > 0) {
        DragFinish(reinterpret_cast<HDROP>(memory));
        return nullptr;
    }
    return memory;
}

// ---- Clipboard -------------------------------------------------------------------------------------

namespace {

std::mutex g_clipMutex;
bool g_open = false;
HWND g_openedBy = nullptr;
std::vector<HGLOBAL> g_given;  // blocks handed to SetClipboardData or out by GetClipboardData

// Callers hold g_clipMutex and GlobalFree then takes g_globalMutex. Code that took the two in the
// opposite order could deadlock.
void freeGiven() {
    for (HGLOBAL h : g_given) GlobalFree(h);
    g_given.clear();
}

QClipboard* clipboard() {
    platform::detail::ensureGui();
    return QGuiApplication::clipboard();
}

// Reads a packed DIB, the header followed directly by the pixels, and gives a null image for
// anything but uncompressed 24- or 32-bit data that fits in size bytes.
QImage imageFromDib(const unsigned char* data, SIZE_T size) {
    if (size < sizeof(BITMAPINFOHEADER)) return {};
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    // The height is bounded before its sign is dropped below: the most negative 32-bit value has
    // no positive counterpart.
    if (h.biSize < sizeof h || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65535 || h.biHeight > 65535 ||
        h.biHeight < -65535 || (h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB)
        return {};
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // DIB rows are padded to four bytes: 5 pixels at 24 bits take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    size_t stride = (size_t(width) * h.biBitCount / 8 + 3) & ~size_t(3);
    size_t offset = h.biSize;
    if (offset + stride * size_t(height) > size) return {};  // checked against the block's size
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // A positive height means the bottom row is stored first: with 3 rows, y = 0 reads stored
        // row 2. A negative height means top-down storage, read as it lies.
        const unsigned char* row = data + offset + stride * size_t(h.biHeight < 0 ? y : height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + size_t(x) * (h.biBitCount / 8);
            // Pixels are stored blue, green, red; a fourth byte is ignored and qRgb makes the
            // pixel opaque.
            out[x] = qRgb(p[2], p[1], p[0]);
        }
    }
    return image;
}

// Gives an unlocked movable block that the caller must free or hand on, or null on failure. At
// four bytes a pixel the rows need no padding.
HGLOBAL dibFromImage(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return nullptr;
    size_t stride = size_t(image.width()) * 4;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + stride * size_t(image.height()));
    if (!block) return nullptr;
    auto* data = static_cast<unsigned char*>(GlobalLock(block));
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = image.width();
    h.biHeight = image.height();  // bottom-up
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(stride * size_t(image.height()));
    std::memcpy(data, &h, sizeof h);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(data + sizeof h + stride * size_t(image.height() - 1 - y), image.constScanLine(y), stride);
    GlobalUnlock(block);
    return block;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    std::lock_guard lock(g_clipMutex);
    if (g_open) return FALSE;
    g_open = true;
    g_openedBy = owner;
    return TRUE;
}

// Blocks from GetClipboardData are released here, so their pointers must not be used after
// closing. The content stays available, because Qt's clipboard was given its own text or image.
BOOL CloseClipboard() {
    std::lock_guard lock(g_clipMutex);
    if (!g_open) return FALSE;
    g_open = false;
    g_openedBy = nullptr;
    freeGiven();
    return TRUE;
}

namespace {
// The clipboard's own lock is never held while the GUI thread works for us: the GUI thread
// may itself be waiting for that lock.
bool isOpen() {
    std::lock_guard lock(g_clipMutex);
    return g_open;
}

void keepGiven(HGLOBAL block) {
    std::lock_guard lock(g_clipMutex);
    g_given.push_back(block);
}
}  // namespace

BOOL EmptyClipboard() {
    {
        std::lock_guard lock(g_clipMutex);
        if (!g_open) return FALSE;
        freeGiven();
    }
    platform::detail::runOnGui([] {
        clipboard()->clear();
        return LRESULT(0);
    });
    return TRUE;
}

// On success the block passes to the clipboard and is freed at the next EmptyClipboard or
// CloseClipboard, so the caller must not free it; on null it remains the caller's.
HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (!isOpen() || !data) return nullptr;
    SIZE_T size = GlobalSize(data);
    auto* bytes = static_cast<const unsigned char*>(GlobalLock(data));
    if (!bytes) return nullptr;
    bool ok = false;
    if (format == CF_TEXT) {
        // strnlen stops at the block's size, so text without a terminator is not read past its
        // end.
        QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(strnlen(reinterpret_cast<const char*>(bytes), size)));
        ok = platform::detail::runOnGui([&] {
            clipboard()->setText(text);
            return LRESULT(1);
        });
    } else if (format == CF_DIB) {
        QImage image = imageFromDib(bytes, size);
        if (!image.isNull())
            ok = platform::detail::runOnGui([&] {
                clipboard()->setImage(image);
                return LRESULT(1);
            });
    }
    GlobalUnlock(data);
    if (!ok) return nullptr;
    keepGiven(data);  // the clipboard owns it now
    return data;
}

HANDLE GetClipboardData(UINT format) {
    if (!isOpen()) return nullptr;
    HGLOBAL block = nullptr;
    if (format == CF_TEXT) {
        QByteArray text;
        bool has = platform::detail::runOnGui([&] {
            const QMimeData* mime = clipboard()->mimeData();
            if (!mime || !mime->hasText()) return LRESULT(0);
            text = mime->text().toUtf8();
            return LRESULT(1);
        });
        if (!has) return nullptr;
        block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(text.size()) + 1);
        if (!block) return nullptr;
        auto* p = static_cast<char*>(GlobalLock(block));
        // QByteArray keeps a zero after its data, so the extra byte copied is the terminator:
        // "abc" fills a 4-byte block.
        std::memcpy(p, text.constData(), size_t(text.size()) + 1);
        GlobalUnlock(block);
    } else if (format == CF_DIB) {
        QImage image;
        platform::detail::runOnGui([&] {
            image = clipboard()->image();
            return LRESULT(0);
        });
        if (image.isNull()) return nullptr;
        block = dibFromImage(image);
    }
    // Recorded so that closing or emptying frees it; a format other than the two above arrives
    // here as null.
    if (block) keepGiven(block);
    return block;
}

// Works whether or not the clipboard is open, and only asks what kind of content is there without
// converting it.
BOOL IsClipboardFormatAvailable(UINT format) {
    return BOOL(platform::detail::runOnGui([format] {
        const QMimeData* mime = clipboard()->mimeData();
        if (!mime) return LRESULT(0);
        if (format == CF_TEXT || format == CF_UNICODETEXT) return LRESULT(mime->hasText());
        if (format == CF_DIB || format == CF_BITMAP) return LRESULT(mime->hasImage());
        if (format == CF_HDROP) return LRESULT(mime->hasUrls());
        return LRESULT(0);
    }));
}
