// Internals of the drawing half shared by its source files: the objects behind the handles,
// the device context state and the surfaces that operations draw on.
#pragma once

#include "platform/Gdi.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QTransform>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QPainter;
class QPrinter;

namespace platform::gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    bool stock = false;
    int selections = 0;          // device contexts (and their saved states) holding it
    bool deletePending = false;  // DeleteObject while selected: freed when released
};

struct Pen final : Object {
    Pen() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct Brush final : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
};

QFont ResolveFont(const LOGFONTA& log);

struct Font final : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTA log{};
    // Resolved on first use (font lookups need the application object to exist).
    const QFont& Resolved() const
    {
        std::call_once(once, [this] { qfont = ResolveFont(log); });
        return qfont;
    }

private:
    mutable std::once_flag once;
    mutable QFont qfont;
};

// A 32-bit picture in one buffer. DIB sections keep Windows' row order (bottom-up unless
// created with a negative height); other bitmaps are top-down. Monochrome bitmaps are kept as
// 32-bit black and white pixels and only report one bit per pixel.
// Gives a bitmap's pixel block back to ReleasePixels (below) with the block's capacity.
struct PixelBlockRelease
{
    size_t capacity = 0;
    bool borrowed = false;   // shared pixels (Bitmap::sharedPixels owns them): nothing to release
    void operator()(uint8_t* bytes) const;
};

struct Bitmap final : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    bool bottomUp = false;
    bool dib = false;
    qsizetype stride = 0;
    // From AllocatePixels (zeroed), back through ReleasePixels with the block's capacity.
    std::unique_ptr<uint8_t[], PixelBlockRelease> bits;
    QImage image;   // view over bits (Format_RGB32), memory row order
    // Set when bits are the pixels of a picture that other bitmaps show too (a skin bitmap
    // loaded from the program's resources): read only, until OwnPixels gives this bitmap its
    // own copy. Everything that writes into a bitmap calls OwnPixels first.
    QImage sharedPixels;
};

struct Region final : Object {
    Region() : Object(Kind::Region) {}
    QRegion region;
};

// Registry of live handles: unknown or deleted handles are refused, never dereferenced.
HGDIOBJ Register(Object* object);
Object* Find(HGDIOBJ handle);
template <class T>
T* FindAs(HGDIOBJ handle, Kind kind)
{
    Object* object = Find(handle);
    return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
}
inline Bitmap* FindBitmap(HGDIOBJ h) { return FindAs<Bitmap>(h, Kind::Bitmap); }
inline Region* FindRegion(HGDIOBJ h) { return FindAs<Region>(h, Kind::Region); }
inline Font* FindFont(HGDIOBJ h) { return FindAs<Font>(h, Kind::Font); }
inline Brush* FindBrush(HGDIOBJ h) { return FindAs<Brush>(h, Kind::Brush); }
inline Pen* FindPen(HGDIOBJ h) { return FindAs<Pen>(h, Kind::Pen); }
// A bitmap's pixels are zeroed unless `cleared` is false: then the caller writes every byte.
Bitmap* NewBitmap(int width, int height, bool bottomUp, bool dib, size_t minimumBytes = 0, bool cleared = true);
// A top-down bitmap that shows `pixels` (Format_ARGB32 or Format_RGB32, rows without padding)
// without copying them; they are copied when something writes into the bitmap.
Bitmap* NewSharedBitmap(const QImage& pixels);
// Gives a bitmap with shared pixels its own copy (false when there is no memory for it).
bool OwnPixels(Bitmap* bitmap);
// Pixel memory of at least `size` bytes, zeroed when `cleared`; `capacity` receives the
// block's real size. Large blocks (a camera photo's full picture: tens of megabytes) that a
// bitmap gave back are handed out again: the allocator would map them fresh each time, and
// faulting in their pages costs several times the decode that fills them. Blocks of a
// thumbnail's size (8 to 512 KB) are cut from large mapped regions and handed out again by
// size; one block between those sizes stays with the thread that freed it for its next
// bitmap. Null when memory is short.
uint8_t* AllocatePixels(size_t size, size_t& capacity, bool cleared = true);
// Takes a block back from AllocatePixels; thumbnail-sized ones, the two newest large ones and
// a thread's newest one between them are kept for reuse.
void ReleasePixels(uint8_t* bytes, size_t capacity);

enum class DcKind { Memory, Window, Screen, Printer };

struct DcState {
    Pen* pen = nullptr;
    Brush* brush = nullptr;
    Font* font = nullptr;
    Bitmap* bitmap = nullptr;   // memory contexts only
    std::optional<QRegion> clip;  // device coordinates
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int stretchMode = BLACKONWHITE;
    int graphicsMode = GM_COMPATIBLE;
    QTransform world;
    QPoint position;
};

struct PrinterJob;

struct DeviceContext {
    DeviceContext();
    ~DeviceContext();
    DcKind kind = DcKind::Memory;
    HWND hwnd = nullptr;
    bool paintContext = false;          // from BeginPaint
    std::optional<QRegion> systemClip;  // BeginPaint's update region
    DcState state;
    std::vector<DcState> saved;
    QRect dirty;                         // window area drawn since the last flush
    std::unique_ptr<PrinterJob> printer;
};

DeviceContext* FindDC(HDC hdc);
HDC RegisterDC(DeviceContext* dc);
void UnregisterDC(DeviceContext* dc);   // releases the selected objects and frees it
void InitDefaultState(DcState& state);

// Where an operation draws or reads: raw 32-bit rows plus, for painter work, an image or a
// printer painter. Holds the window surface lock while alive.
// A window's image may hold only part of its client area: its pixels cover Area(), from
// `origin` on, in device coordinates. Rows and pixels are addressed in device coordinates;
// only what lies within Area() may be touched (EffectiveClip keeps drawing there).
struct Surface {
    uint8_t* bits = nullptr;
    qsizetype stride = 0;
    int width = 0;
    int height = 0;
    bool bottomUp = false;
    QPoint origin;   // windows only; bitmaps' rows start at (0, 0)
    QImage* image = nullptr;
    QPainter* painter = nullptr;   // printers: the page painter
    std::unique_lock<std::recursive_mutex> lock;

    bool HasPixels() const { return bits != nullptr && width > 0 && height > 0; }
    bool CanPaint() const { return image != nullptr || painter != nullptr; }
    QRect Area() const { return QRect(origin, QSize(width, height)); }
    // The row of device line y, indexed by device column.
    uint8_t* Row(int y) const
    {
        return bits + qsizetype(bottomUp ? height - 1 - y : y - origin.y()) * stride - qsizetype(origin.x()) * 4;
    }
    uint32_t* Pixel(int x, int y) const { return reinterpret_cast<uint32_t*>(Row(y)) + x; }
};

// Read: the surface is only read from (a blit's source, a pixel query); Write: it is drawn
// into, so a bitmap with shared pixels first gets its own.
enum class Access { Read, Write };
bool AcquireSurface(DeviceContext* dc, Surface& surface, Access access = Access::Write);
// A surface over a caller's DIB buffer (32 bits per pixel only).
bool SurfaceFromDib(const BITMAPINFO* info, const void* bits, Surface& surface);

// Device-space area an operation may touch: the surface, BeginPaint's region, the clip region.
QRegion EffectiveClip(const DeviceContext* dc, const Surface& surface);
// True when logical coordinates are device coordinates (no world transform in effect).
bool IsIdentity(const DeviceContext* dc);
// Runs fn with a painter set up for the context: clipped, flipped for bottom-up rows,
// transformed by the world transform. Coordinates given to fn are logical.
void Paint(DeviceContext* dc, Surface& surface, const std::function<void(QPainter&)>& fn);
void MarkDirty(DeviceContext* dc, const QRect& deviceArea);
QRect DeviceBounds(const DeviceContext* dc, const QRect& logical);

inline uint32_t PixelFromColor(COLORREF c)
{
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}
inline COLORREF ColorFromPixel(uint32_t p)
{
    return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
}
QColor ToQColor(COLORREF c);
// FillRect accepts system colour indexes + 1 in place of a brush.
std::optional<COLORREF> BrushColor(HBRUSH brush);
COLORREF SysColor(int index);
// The colour of the context's selected brush (which may already be marked for deletion).
inline std::optional<COLORREF> DcBrushColor(const DeviceContext* dc)
{
    const Brush* b = dc->state.brush;
    if (!b || b->style == BS_NULL) return std::nullopt;
    return b->color;
}

// Hooks to the window half, installed by GetDC/BeginPaint (so that programs without windows
// need not link it).
struct WindowHooks {
    QImage* (*image)(HWND, QPoint* origin);
    std::recursive_mutex& (*mutex)(HWND);
    void (*changed)(HWND, const RECT*);
};
void SetWindowHooks(const WindowHooks* hooks);
const WindowHooks* GetWindowHooks();
void FlushWindow(DeviceContext* dc);

// Printing: the page being printed (no pixels; drawing between pages does nothing).
bool AcquirePrinterSurface(DeviceContext* dc, Surface& surface);
void DestroyPrinterJob(DeviceContext* dc);
int PrinterCaps(DeviceContext* dc, int index);

}  // namespace platform::gdi
