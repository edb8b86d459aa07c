// GDI objects, their handles, device contexts and their state.
#include "platform/GdiPrivate.h"
#include "platform/PixelMemory.h"

#include <QPainter>
#include <QPainterPath>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#include <QPolygon>

#include <sys/mman.h>

#include <array>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::gdi {
namespace {

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::unordered_set<Object*>& Objects()
{
    static std::unordered_set<Object*> objects;
    return objects;
}
std::unordered_set<DeviceContext*>& Contexts()
{
    static std::unordered_set<DeviceContext*> contexts;
    return contexts;
}

std::atomic<const WindowHooks*> windowHooks{nullptr};

// Selection counts keep selected objects alive; call with the registry locked.
void RetainLocked(Object* object)
{
    if (object) ++object->selections;
}
void ReleaseLocked(Object* object)
{
    if (!object) return;
    --object->selections;
    if (object->selections <= 0 && object->deletePending && !object->stock) {
        Objects().erase(object);
        delete object;
    }
}
void RetainState(const DcState& s)
{
    RetainLocked(s.pen);
    RetainLocked(s.brush);
    RetainLocked(s.font);
    RetainLocked(s.bitmap);
}
void ReleaseState(const DcState& s)
{
    ReleaseLocked(s.pen);
    ReleaseLocked(s.brush);
    ReleaseLocked(s.font);
    ReleaseLocked(s.bitmap);
}

template <class T>
T* MakeStock(T* object)
{
    object->stock = true;
    std::lock_guard lock(RegistryMutex());
    Objects().insert(object);
    return object;
}

struct StockTable {
    HGDIOBJ objects[20] = {};
    Bitmap* monoBitmap = nullptr;
    StockTable()
    {
        auto brush = [](COLORREF c, UINT style = BS_SOLID) {
            auto* b = new Brush;
            b->color = c;
            b->style = style;
            return MakeStock(b);
        };
        auto pen = [](COLORREF c, int style = PS_SOLID) {
            auto* p = new Pen;
            p->color = c;
            p->style = style;
            return MakeStock(p);
        };
        auto font = [](const char* face, LONG height, bool fixed) {
            auto* f = new Font;
            f->log.lfHeight = height;
            f->log.lfWeight = FW_NORMAL;
            f->log.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
            std::strncpy(f->log.lfFaceName, face, LF_FACESIZE - 1);
            return MakeStock(f);
        };
        objects[WHITE_BRUSH] = brush(RGB(255, 255, 255));
        objects[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
        objects[GRAY_BRUSH] = brush(RGB(128, 128, 128));
        objects[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
        objects[BLACK_BRUSH] = brush(RGB(0, 0, 0));
        objects[NULL_BRUSH] = brush(0, BS_NULL);
        objects[WHITE_PEN] = pen(RGB(255, 255, 255));
        objects[BLACK_PEN] = pen(RGB(0, 0, 0));
        objects[NULL_PEN] = pen(0, PS_NULL);
        objects[OEM_FIXED_FONT] = font("Liberation Mono", 16, true);
        objects[ANSI_FIXED_FONT] = font("Liberation Mono", 16, true);
        objects[ANSI_VAR_FONT] = font("MS Sans Serif", 16, false);
        objects[SYSTEM_FONT] = font("MS Sans Serif", 16, false);
        objects[DEVICE_DEFAULT_FONT] = font("MS Sans Serif", 16, false);
        objects[DEFAULT_GUI_FONT] = font("MS Sans Serif", -11, false);
        objects[DC_BRUSH] = brush(RGB(255, 255, 255));
        objects[DC_PEN] = pen(RGB(0, 0, 0));
        monoBitmap = NewBitmap(1, 1, false, false);
        monoBitmap->bitsPerPixel = 1;
        monoBitmap->stock = true;
    }
};

StockTable& Stock()
{
    static StockTable table;
    return table;
}

}  // namespace


namespace {

// Blocks from this size on are kept when freed, at most kKeptBlocks of them (the newest).
constexpr size_t kKeptFrom = size_t(8) << 20;
constexpr size_t kKeptBlocks = 2;

struct KeptBlocks {
    std::mutex lock;
    std::vector<std::pair<uint8_t*, size_t>> blocks;   // block, capacity; oldest first
};

KeptBlocks& Kept()
{
    static KeptBlocks* kept = new KeptBlocks;   // never destroyed: frees may come at exit
    return *kept;
}

// Blocks of a thumbnail's size, in whole pages, are cut from large mapped regions, and a freed
// one goes to the list of its page count for the next block of that size. A grid keeps every
// thumbnail it decoded, so its memory grows by a screen at a time: from the C allocator every
// block was fresh heap of the decoding thread, grown by an mprotect, which waits for the
// process's memory-map lock that an import's readers take all the time (on a busy machine a
// reader holding it waits long for a processor). A region is one mapping for some 350
// thumbnails, and the first touch of its pages takes no lock of the whole map. The memory
// stays with the program until it ends, bounded by the most such bitmaps alive at once.
constexpr size_t kPage = 4096;
constexpr size_t kSmallFrom = size_t(8) << 10;
constexpr size_t kSmallTo = size_t(512) << 10;   // included
constexpr size_t kRegionBytes = size_t(32) << 20;

struct SmallBlocks {
    std::mutex lock;
    std::array<std::vector<uint8_t*>, kSmallTo / kPage + 1> freed;   // by page count
    uint8_t* region = nullptr;   // the unused end of the newest region
    size_t left = 0;
};

SmallBlocks& Small()
{
    static SmallBlocks* small = new SmallBlocks;   // never destroyed: frees may come at exit
    return *small;
}

bool IsSmallBlock(size_t capacity)
{
    return capacity >= kSmallFrom && capacity <= kSmallTo && capacity % kPage == 0;
}

// Marks memory that no bitmap owns, so that AddressSanitizer reports a bitmap that writes past
// its block the way it reports one that writes past a heap block.
void Poison(uint8_t* bytes, size_t size, bool poisoned)
{
#if defined(__SANITIZE_ADDRESS__)
    if (poisoned)
        __asan_poison_memory_region(bytes, size);
    else
        __asan_unpoison_memory_region(bytes, size);
#else
    (void)bytes;
    (void)size;
    (void)poisoned;
#endif
}

// Hands the unused end of the newest region to the lists, in blocks of at most the largest
// size, so that a new region can take its place. Under the lock.
void KeepRegionEnd(SmallBlocks& small)
{
    while (small.left >= kPage) {
        const size_t pages = std::min(small.left / kPage, kSmallTo / kPage);
        small.freed[pages].push_back(small.region);
        small.region += pages * kPage;
        small.left -= pages * kPage;
    }
}

// A new region, or null when memory is short. Mapped without the lock held: the mapping
// waits for the memory-map lock, and a thread preempted meanwhile must not hold up the others'
// blocks.
uint8_t* MapRegion()
{
    void* mapped = mmap(nullptr, kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    // Pages one at a time: with transparent huge pages the first small bitmap of a region had
    // the kernel clear two megabytes, and a start, which makes a few bitmaps in each of its
    // regions, spent a tenth of its time clearing memory it never drew into.
    madvise(mapped, kRegionBytes, MADV_NOHUGEPAGE);
    Poison(static_cast<uint8_t*>(mapped), kRegionBytes, true);
    return static_cast<uint8_t*>(mapped);
}

// Makes a mapped region the newest. Under the lock.
void InstallRegion(SmallBlocks& small, uint8_t* region)
{
    KeepRegionEnd(small);
    small.region = region;
    small.left = kRegionBytes;
}

// A block of `pages` never used, cut from the newest region (a new one when it is full); null
// when memory is short.
uint8_t* TakeFreshSmallBlock(SmallBlocks& small, size_t pages)
{
    const size_t bytes = pages * kPage;
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            std::lock_guard guard(small.lock);
            if (small.left >= bytes) {
                uint8_t* block = small.region;
                small.region += bytes;
                small.left -= bytes;
                return block;
            }
        }
        uint8_t* mapped = MapRegion();
        if (!mapped) return nullptr;
        std::lock_guard guard(small.lock);
        InstallRegion(small, mapped);
    }
    return nullptr;
}

// A block of `pages` pages; `fresh` when its pages were never used (so they are zero).
uint8_t* TakeSmallBlock(size_t pages, bool& fresh)
{
    SmallBlocks& small = Small();
    const size_t bytes = pages * kPage;
    auto take = [&]() -> uint8_t* {
        std::vector<uint8_t*>& freed = small.freed[pages];
        if (!freed.empty()) {
            uint8_t* block = freed.back();
            freed.pop_back();
            fresh = false;
            return block;
        }
        if (small.left < bytes) return nullptr;
        uint8_t* block = small.region;
        small.region += bytes;
        small.left -= bytes;
        fresh = true;
        return block;
    };
    {
        std::lock_guard guard(small.lock);
        if (uint8_t* block = take()) return block;
    }
    uint8_t* mapped = MapRegion();
    if (!mapped) return nullptr;
    std::lock_guard guard(small.lock);
    InstallRegion(small, mapped);
    return take();
}

// A block between a thumbnail's size and a kept large one (a reduced decode of a camera
// photo: one or two megabytes) stays with the thread that freed it and serves that thread's
// next one: the import's readers and the grids' workers make one such bitmap per file, and
// the allocator hands each of them fresh pages (on a busy machine those faults cost more than
// the decode). One block a thread, all threads' together bounded.
constexpr size_t kShelvedTotal = size_t(64) << 20;
std::atomic<size_t> shelvedBytes{0};

// Trivially destructible, so that it can still be asked after the thread's guard below is gone
// (a bitmap freed while the program ends).
struct ThreadShelf {
    uint8_t* block = nullptr;
    size_t capacity = 0;
    bool closed = false;   // the thread ends: nothing is shelved any more
};
thread_local ThreadShelf t_shelf;

void DropShelved(ThreadShelf& shelf)
{
    if (!shelf.block) return;
    Poison(shelf.block, shelf.capacity, false);
    std::free(shelf.block);
    shelvedBytes.fetch_sub(shelf.capacity, std::memory_order_relaxed);
    shelf.block = nullptr;
    shelf.capacity = 0;
}

struct ThreadShelfGuard {
    ~ThreadShelfGuard()
    {
        DropShelved(t_shelf);
        t_shelf.closed = true;
    }
};

bool IsShelvedSize(size_t capacity) { return capacity > kSmallTo && capacity < kKeptFrom; }

// The thread's block when it holds `size` without wasting half of itself.
uint8_t* TakeShelved(size_t size, size_t& capacity)
{
    ThreadShelf& shelf = t_shelf;
    if (!shelf.block || shelf.capacity < size || shelf.capacity / 2 > size) return nullptr;
    uint8_t* block = std::exchange(shelf.block, nullptr);
    capacity = std::exchange(shelf.capacity, 0);
    shelvedBytes.fetch_sub(capacity, std::memory_order_relaxed);
    Poison(block, capacity, false);
    return block;
}

bool Shelve(uint8_t* bytes, size_t capacity)
{
    ThreadShelf& shelf = t_shelf;
    if (shelf.closed) return false;
    // Made with the thread's first block shelved: it frees the block when the thread ends.
    thread_local ThreadShelfGuard guard;
    (void)guard;
    DropShelved(shelf);   // the newest block serves best: the thread's files are alike
    if (shelvedBytes.fetch_add(capacity, std::memory_order_relaxed) + capacity > kShelvedTotal) {
        shelvedBytes.fetch_sub(capacity, std::memory_order_relaxed);
        return false;
    }
    Poison(bytes, capacity, true);
    shelf.block = bytes;
    shelf.capacity = capacity;
    return true;
}

}  // namespace

uint8_t* AllocatePixels(size_t size, size_t& capacity, bool cleared)
{
    if (IsShelvedSize(size)) {
        if (uint8_t* block = TakeShelved(size, capacity)) {
            if (cleared)
                std::memset(block, 0, size);   // warm memory: far cheaper than fresh pages
            return block;
        }
    }
    if (size > 0 && IsSmallBlock((size + kPage - 1) / kPage * kPage)) {
        const size_t pages = (size + kPage - 1) / kPage;
        bool fresh = false;
        uint8_t* block = TakeSmallBlock(pages, fresh);
        if (!block) return nullptr;
        capacity = pages * kPage;
        Poison(block, size, false);
        if (cleared && !fresh) std::memset(block, 0, size);
        return block;
    }
    if (size >= kKeptFrom) {
        KeptBlocks& kept = Kept();
        uint8_t* block = nullptr;
        {
            std::lock_guard guard(kept.lock);
            // The smallest kept block that holds the picture without wasting half of itself.
            auto best = kept.blocks.end();
            for (auto it = kept.blocks.begin(); it != kept.blocks.end(); ++it)
                if (it->second >= size && it->second / 2 <= size && (best == kept.blocks.end() || it->second < best->second))
                    best = it;
            if (best != kept.blocks.end()) {
                block = best->first;
                capacity = best->second;
                kept.blocks.erase(best);
            }
        }
        if (block) {
            if (cleared)
                std::memset(block, 0, size);   // warm memory: far cheaper than fresh pages
            return block;
        }
    }
    capacity = size;
    return static_cast<uint8_t*>(cleared ? std::calloc(size, 1) : std::malloc(size));
}

void ReleasePixels(uint8_t* bytes, size_t capacity)
{
    if (!bytes) return;
    if (IsSmallBlock(capacity)) {
        Poison(bytes, capacity, true);
        SmallBlocks& small = Small();
        std::lock_guard guard(small.lock);
        small.freed[capacity / kPage].push_back(bytes);
        return;
    }
    if (capacity < kKeptFrom) {
        if (!IsShelvedSize(capacity) || !Shelve(bytes, capacity))
            std::free(bytes);
        return;
    }
    uint8_t* dropped = nullptr;
    {
        KeptBlocks& kept = Kept();
        std::lock_guard guard(kept.lock);
        kept.blocks.emplace_back(bytes, capacity);
        if (kept.blocks.size() > kKeptBlocks) {
            dropped = kept.blocks.front().first;
            kept.blocks.erase(kept.blocks.begin());
        }
    }
    std::free(dropped);
}

void PixelBlockRelease::operator()(uint8_t* bytes) const
{
    if (!borrowed) ReleasePixels(bytes, capacity);
}

HGDIOBJ Register(Object* object)
{
    std::lock_guard lock(RegistryMutex());
    Objects().insert(object);
    return object;
}

Object* Find(HGDIOBJ handle)
{
    if (!handle) return nullptr;
    std::lock_guard lock(RegistryMutex());
    auto* object = static_cast<Object*>(handle);
    if (!Objects().count(object) || object->deletePending) return nullptr;
    return object;
}

Bitmap* NewBitmap(int width, int height, bool bottomUp, bool dib, size_t minimumBytes, bool cleared)
{
    // 32-bit rows never need padding; refuse sizes whose buffer size overflows.
    if (width <= 0 || height <= 0) return nullptr;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    if (bytes > uint64_t(std::numeric_limits<int32_t>::max())) return nullptr;
    const size_t size = std::max<size_t>(size_t(bytes), minimumBytes);
    auto bitmap = std::make_unique<Bitmap>();
    size_t capacity = 0;
    bitmap->bits.reset(AllocatePixels(size, capacity, cleared));
    if (!bitmap->bits) return nullptr;
    bitmap->bits.get_deleter().capacity = capacity;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bottomUp = bottomUp;
    bitmap->dib = dib;
    bitmap->stride = qsizetype(width) * 4;
    bitmap->image = QImage(bitmap->bits.get(), width, height, bitmap->stride, QImage::Format_RGB32);
    Bitmap* raw = bitmap.release();
    Register(raw);
    return raw;
}

Bitmap* NewSharedBitmap(const QImage& pixels)
{
    if (pixels.isNull() || pixels.depth() != 32 || pixels.bytesPerLine() != qsizetype(pixels.width()) * 4) return nullptr;
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->sharedPixels = pixels;
    // Read only while shared: every write goes through OwnPixels first.
    bitmap->bits.reset(const_cast<uint8_t*>(bitmap->sharedPixels.constBits()));
    bitmap->bits.get_deleter().borrowed = true;
    bitmap->width = pixels.width();
    bitmap->height = pixels.height();
    bitmap->stride = pixels.bytesPerLine();
    bitmap->image = QImage(bitmap->bits.get(), bitmap->width, bitmap->height, bitmap->stride, QImage::Format_RGB32);
    Bitmap* raw = bitmap.release();
    Register(raw);
    return raw;
}

bool OwnPixels(Bitmap* bitmap)
{
    if (!bitmap || bitmap->sharedPixels.isNull()) return true;
    const size_t size = size_t(bitmap->stride) * size_t(bitmap->height);
    size_t capacity = 0;
    uint8_t* own = AllocatePixels(size, capacity, false);
    if (!own) return false;
    std::memcpy(own, bitmap->sharedPixels.constBits(), size);
    bitmap->bits = std::unique_ptr<uint8_t[], PixelBlockRelease>(own, PixelBlockRelease{capacity, false});
    bitmap->image = QImage(own, bitmap->width, bitmap->height, bitmap->stride, QImage::Format_RGB32);
    bitmap->sharedPixels = QImage();
    return true;
}

void InitDefaultState(DcState& state)
{
    StockTable& stock = Stock();
    state = DcState{};
    state.pen = static_cast<Pen*>(stock.objects[BLACK_PEN]);
    state.brush = static_cast<Brush*>(stock.objects[WHITE_BRUSH]);
    state.font = static_cast<Font*>(stock.objects[SYSTEM_FONT]);
    std::lock_guard lock(RegistryMutex());
    RetainState(state);
}

DeviceContext* FindDC(HDC hdc)
{
    if (!hdc) return nullptr;
    std::lock_guard lock(RegistryMutex());
    auto* dc = reinterpret_cast<DeviceContext*>(hdc);
    return Contexts().count(dc) ? dc : nullptr;
}

HDC RegisterDC(DeviceContext* dc)
{
    std::lock_guard lock(RegistryMutex());
    Contexts().insert(dc);
    return reinterpret_cast<HDC>(dc);
}

void UnregisterDC(DeviceContext* dc)
{
    {
        std::lock_guard lock(RegistryMutex());
        if (!Contexts().erase(dc)) return;
        ReleaseState(dc->state);
        for (const DcState& s : dc->saved) ReleaseState(s);
    }
    delete dc;
}

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF SysColor(int index)
{
    // The program's dark theme paints its own colours; these are the neutral defaults.
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_BTNFACE:
    default: return RGB(240, 240, 240);
    }
}

std::optional<COLORREF> BrushColor(HBRUSH brush)
{
    const auto value = reinterpret_cast<uintptr_t>(brush);
    if (value >= 1 && value <= 31) return SysColor(int(value) - 1);
    Brush* b = FindBrush(brush);
    if (!b || b->style == BS_NULL) return std::nullopt;
    return b->color;
}

void SetWindowHooks(const WindowHooks* hooks) { windowHooks.store(hooks); }
const WindowHooks* GetWindowHooks() { return windowHooks.load(); }

bool AcquireSurface(DeviceContext* dc, Surface& surface, Access access)
{
    surface = Surface{};
    switch (dc->kind) {
    case DcKind::Memory: {
        Bitmap* bitmap = dc->state.bitmap;
        if (!bitmap || !bitmap->bits) return false;
        if (access == Access::Write && !OwnPixels(bitmap)) return false;
        surface.bits = bitmap->bits.get();
        surface.stride = bitmap->stride;
        surface.width = bitmap->width;
        surface.height = bitmap->height;
        surface.bottomUp = bitmap->bottomUp;
        surface.image = &bitmap->image;
        return true;
    }
    case DcKind::Window: {
        const WindowHooks* hooks = GetWindowHooks();
        if (!hooks) return false;
        surface.lock = std::unique_lock(hooks->mutex(dc->hwnd));
        QPoint origin;
        QImage* image = hooks->image(dc->hwnd, &origin);
        if (!image || image->isNull() || image->depth() != 32) return false;
        surface.origin = origin;
        surface.bits = image->bits();
        surface.stride = image->bytesPerLine();
        surface.width = image->width();
        surface.height = image->height();
        surface.image = image;
        return true;
    }
    case DcKind::Printer: return AcquirePrinterSurface(dc, surface);
    case DcKind::Screen: return false;
    }
    return false;
}

bool SurfaceFromDib(const BITMAPINFO* info, const void* bits, Surface& surface)
{
    surface = Surface{};
    if (!info || !bits) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 32 || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) return false;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min()) return false;
    surface.bits = static_cast<uint8_t*>(const_cast<void*>(bits));
    surface.width = h.biWidth;
    surface.height = h.biHeight > 0 ? h.biHeight : -h.biHeight;
    surface.bottomUp = h.biHeight > 0;
    surface.stride = qsizetype(surface.width) * 4;
    return true;
}

QRegion EffectiveClip(const DeviceContext* dc, const Surface& surface)
{
    QRegion region(surface.Area());
    if (dc->systemClip) region &= *dc->systemClip;
    if (dc->state.clip) region &= *dc->state.clip;
    return region;
}

bool IsIdentity(const DeviceContext* dc)
{
    return dc->state.graphicsMode != GM_ADVANCED || dc->state.world.isIdentity();
}

QRect DeviceBounds(const DeviceContext* dc, const QRect& logical)
{
    if (IsIdentity(dc)) return logical;
    return dc->state.world.mapRect(QRectF(logical)).toAlignedRect();
}

void MarkDirty(DeviceContext* dc, const QRect& deviceArea)
{
    if (dc->kind == DcKind::Window) dc->dirty |= deviceArea;
}

namespace {
// Angles in single precision leave cos(90 degrees) at -4e-8: snap such values so that quarter
// turns map pixels exactly.
QTransform Snapped(const QTransform& t)
{
    auto snap = [](qreal v) {
        const qreal r = std::round(v);
        return std::abs(v - r) < 1e-5 ? r : v;
    };
    return QTransform(snap(t.m11()), snap(t.m12()), snap(t.m21()), snap(t.m22()), snap(t.dx()), snap(t.dy()));
}
}  // namespace

void Paint(DeviceContext* dc, Surface& surface, const std::function<void(QPainter&)>& fn)
{
    QRegion clip = EffectiveClip(dc, surface);
    if (clip.isEmpty()) return;
    QTransform flip;
    if (surface.bottomUp) {
        // The image sees the bottom row first: mirror the clip and the drawing vertically.
        QRegion mirrored;
        for (const QRect& r : clip) mirrored += QRect(r.x(), surface.height - r.y() - r.height(), r.width(), r.height());
        clip = mirrored;
        flip = QTransform(1, 0, 0, -1, 0, surface.height);
    }
    const QTransform world = dc->state.graphicsMode == GM_ADVANCED ? Snapped(dc->state.world) : QTransform();
    if (surface.image) {
        // The image starts at the surface's origin: device coordinates shift onto it.
        const QTransform toImage = QTransform::fromTranslate(-surface.origin.x(), -surface.origin.y());
        QPainter painter(surface.image);
        painter.setClipRegion(clip.translated(-surface.origin));
        painter.setTransform(world * flip * toImage);
        fn(painter);
    } else if (surface.painter) {
        QPainter& painter = *surface.painter;
        painter.save();
        painter.setClipRegion(clip);
        painter.setTransform(world * flip);
        fn(painter);
        painter.restore();
    }
    MarkDirty(dc, clip.boundingRect());
}

void FlushWindow(DeviceContext* dc)
{
    if (dc->kind != DcKind::Window || dc->dirty.isEmpty()) return;
    if (const WindowHooks* hooks = GetWindowHooks()) {
        const RECT area{dc->dirty.left(), dc->dirty.top(), dc->dirty.right() + 1, dc->dirty.bottom() + 1};
        hooks->changed(dc->hwnd, &area);
    }
    dc->dirty = QRect();
}

}  // namespace platform::gdi

size_t platform::PixelBlockBytes(HBITMAP bitmap)
{
    using namespace platform::gdi;
    const Bitmap* found = FindBitmap(bitmap);
    if (!found || !found->bits || found->bits.get_deleter().borrowed) return 0;
    return found->bits.get_deleter().capacity;
}

bool platform::FaultInPixelBlocks(size_t blockBytes, int32_t count)
{
    using namespace platform::gdi;
    const size_t pages = (blockBytes + kPage - 1) / kPage;
    const size_t block = pages * kPage;
    if (count <= 0 || !IsSmallBlock(block)) return false;
    SmallBlocks& small = Small();
    // Whole fresh blocks, taken as a bitmap takes them, written to from here (the first touch
    // of each page) and handed back as freed ones of their size, which the next bitmaps of the
    // size take first. Written by this thread alone, so nothing another thread writes is in
    // them; and from user space, since on a virtual machine with shadow page tables a page the
    // kernel faulted in still costs an exit to the host at its first touch from the program.
    const size_t perCall = std::max<size_t>(1, kPixelFaultInSlice / block);
    size_t kept = 0;
    {
        std::lock_guard guard(small.lock);
        kept = small.freed[pages].size();
    }
    if (kept >= size_t(count)) return false;
    const size_t now = std::min(perCall, size_t(count) - kept);
    for (size_t i = 0; i < now; ++i) {
        uint8_t* fresh = TakeFreshSmallBlock(small, pages);
        if (!fresh) return false;
        Poison(fresh, block, false);
        for (size_t page = 0; page < pages; ++page) fresh[page * kPage] = 0;   // fresh pages are zero
        ReleasePixels(fresh, block);
    }
    return kept + now < size_t(count);
}

using namespace platform::gdi;

// ---------------------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc)
{
    if (hdc && !FindDC(hdc)) return nullptr;
    auto* dc = new DeviceContext;
    dc->kind = DcKind::Memory;
    InitDefaultState(dc->state);
    {
        std::lock_guard lock(RegistryMutex());
        dc->state.bitmap = Stock().monoBitmap;
        RetainLocked(dc->state.bitmap);
    }
    return RegisterDC(dc);
}

BOOL DeleteDC(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (dc->kind == DcKind::Window) FlushWindow(dc);
    if (dc->kind == DcKind::Printer) DestroyPrinterJob(dc);
    UnregisterDC(dc);
    return TRUE;
}

BOOL GdiFlush()
{
    return TRUE;
}

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index >= 20) return nullptr;
    return Stock().objects[index];
}

DWORD GetObjectType(HGDIOBJ handle)
{
    if (DeviceContext* dc = FindDC(static_cast<HDC>(handle)))
        return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    Object* object = Find(handle);
    if (!object) return 0;
    switch (object->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    }
    return 0;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle)
{
    DeviceContext* dc = FindDC(hdc);
    Object* object = Find(handle);
    if (!dc || !object) return nullptr;
    if (object->kind == Kind::Region) {
        const int result = SelectClipRgn(hdc, static_cast<HRGN>(handle));
        return reinterpret_cast<HGDIOBJ>(intptr_t(result));
    }
    std::lock_guard lock(RegistryMutex());
    Object** slot = nullptr;
    switch (object->kind) {
    case Kind::Pen: slot = reinterpret_cast<Object**>(&dc->state.pen); break;
    case Kind::Brush: slot = reinterpret_cast<Object**>(&dc->state.brush); break;
    case Kind::Font: slot = reinterpret_cast<Object**>(&dc->state.font); break;
    case Kind::Bitmap:
        // A bitmap belongs to at most one memory context at a time.
        if (dc->kind != DcKind::Memory) return nullptr;
        if (object->selections > 0 && dc->state.bitmap != object && !object->stock) return nullptr;
        slot = reinterpret_cast<Object**>(&dc->state.bitmap);
        break;
    case Kind::Region: return nullptr;
    }
    Object* previous = *slot;
    RetainLocked(object);
    *slot = object;
    // The previous object stays alive for the caller, who may select it back.
    if (previous) --previous->selections;
    if (previous && previous->selections <= 0 && previous->deletePending && !previous->stock) {
        Objects().erase(previous);
        delete previous;
        return nullptr;
    }
    return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_BITMAP: return dc->state.bitmap;
    default: return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ handle)
{
    if (!handle) return FALSE;
    std::lock_guard lock(RegistryMutex());
    auto* object = static_cast<Object*>(handle);
    if (!Objects().count(object) || object->deletePending) return FALSE;
    if (object->stock) return TRUE;
    if (object->selections > 0) {
        // Still selected somewhere: freed when the last context lets go of it.
        object->deletePending = true;
        return TRUE;
    }
    Objects().erase(object);
    delete object;
    return TRUE;
}

int GetObjectA(HGDIOBJ handle, int size, LPVOID buffer)
{
    Object* object = Find(handle);
    if (!object) return 0;
    auto deliver = [&](const auto& value) -> int {
        const int needed = int(sizeof(value));
        if (!buffer) return needed;
        const int n = std::min(needed, size);
        if (n <= 0) return 0;
        std::memcpy(buffer, &value, size_t(n));
        return n;
    };
    switch (object->kind) {
    case Kind::Bitmap: {
        auto* b = static_cast<Bitmap*>(object);
        BITMAP bm{};
        bm.bmWidth = b->width;
        bm.bmHeight = b->height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = WORD(b->bitsPerPixel);
        bm.bmWidthBytes = b->bitsPerPixel == 1 ? ((b->width + 15) / 16) * 2 : b->width * 4;
        bm.bmBits = b->dib ? b->bits.get() : nullptr;
        return deliver(bm);
    }
    case Kind::Pen: {
        auto* p = static_cast<Pen*>(object);
        LOGPEN lp{UINT(p->style), POINT{p->width, 0}, p->color};
        return deliver(lp);
    }
    case Kind::Brush: {
        auto* b = static_cast<Brush*>(object);
        LOGBRUSH lb{b->style, b->color, 0};
        return deliver(lb);
    }
    case Kind::Font: return deliver(static_cast<Font*>(object)->log);
    case Kind::Region: return 0;
    }
    return 0;
}

int SaveDC(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return 0;
    std::lock_guard lock(RegistryMutex());
    dc->saved.push_back(dc->state);
    RetainState(dc->state);
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedIndex)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return FALSE;
    const int count = int(dc->saved.size());
    const int index = savedIndex < 0 ? count + savedIndex + 1 : savedIndex;
    if (index < 1 || index > count) return FALSE;
    std::lock_guard lock(RegistryMutex());
    ReleaseState(dc->state);
    dc->state = dc->saved[size_t(index - 1)];   // the saved state's references move over
    for (int i = index; i < count; ++i) ReleaseState(dc->saved[size_t(i)]);
    dc->saved.resize(size_t(index - 1));
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Pens and brushes

HPEN CreatePen(int style, int width, COLORREF color)
{
    auto* pen = new Pen;
    pen->style = style;
    pen->width = width < 1 ? 1 : width;
    pen->color = color & 0xFFFFFF;
    return Register(pen);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* brush = new Brush;
    brush->color = color & 0xFFFFFF;
    return Register(brush);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* log)
{
    if (!log) return nullptr;
    auto* brush = new Brush;
    brush->style = log->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;   // hatches are drawn solid
    brush->color = log->lbColor & 0xFFFFFF;
    return Register(brush);
}

// ---------------------------------------------------------------------------------------------
// Regions (device coordinates, right and bottom edges excluded)

namespace {

HRGN NewRegion(const QRegion& region)
{
    auto* r = new Region;
    r->region = region;
    return Register(r);
}

QRect RectFromEdges(int left, int top, int right, int bottom)
{
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    return QRect(left, top, right - left, bottom - top);
}

int RegionKind(const QRegion& region)
{
    if (region.isEmpty()) return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    return NewRegion(QRegion(RectFromEdges(left, top, right, bottom)));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    const QRect rect = RectFromEdges(left, top, right, bottom);
    if (rect.isEmpty()) return NewRegion(QRegion());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), ellipseWidth / 2.0, ellipseHeight / 2.0);
    return NewRegion(QRegion(path.toFillPolygon().toPolygon()) & QRegion(rect));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    return NewRegion(QRegion(RectFromEdges(left, top, right, bottom), QRegion::Ellipse));
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode)
{
    Region* d = FindRegion(dest);
    Region* a = FindRegion(src1);
    Region* b = mode == RGN_COPY ? a : FindRegion(src2);
    if (!d || !a || !b) return ERROR;
    switch (mode) {
    case RGN_AND: d->region = a->region & b->region; break;
    case RGN_OR: d->region = a->region | b->region; break;
    case RGN_XOR: d->region = a->region ^ b->region; break;
    case RGN_DIFF: d->region = a->region - b->region; break;
    case RGN_COPY: d->region = a->region; break;
    default: return ERROR;
    }
    return RegionKind(d->region);
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    Region* r = FindRegion(region);
    if (!r) return ERROR;
    r->region.translate(dx, dy);
    return RegionKind(r->region);
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    Region* r = FindRegion(region);
    return r && r->region.contains(QPoint(x, y)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, RECT* box)
{
    Region* r = FindRegion(region);
    if (!r || !box) return ERROR;
    const QRect b = r->region.boundingRect();
    *box = r->region.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return RegionKind(r->region);
}

int SelectClipRgn(HDC hdc, HRGN region)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return ERROR;
    if (!region) {
        dc->state.clip.reset();
        return SIMPLEREGION;
    }
    Region* r = FindRegion(region);
    if (!r) return ERROR;
    dc->state.clip = r->region;
    return RegionKind(r->region);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return ERROR;
    const QRegion rect(DeviceBounds(dc, RectFromEdges(left, top, right, bottom)));
    dc->state.clip = dc->state.clip ? (*dc->state.clip & rect) : rect;
    return RegionKind(*dc->state.clip);
}

int GetClipBox(HDC hdc, RECT* box)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !box) return ERROR;
    Surface surface;
    QRegion region;
    if (AcquireSurface(dc, surface, Access::Read)) {
        region = EffectiveClip(dc, surface);
    } else {
        region = dc->state.clip ? *dc->state.clip : QRegion();
    }
    const QRect b = region.boundingRect();
    *box = region.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return RegionKind(region);
}

// ---------------------------------------------------------------------------------------------
// Modes, colours and transforms

int SetGraphicsMode(HDC hdc, int mode)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
    const int previous = dc->state.graphicsMode;
    if (mode == GM_COMPATIBLE && !dc->state.world.isIdentity()) return 0;   // as Windows refuses
    dc->state.graphicsMode = mode;
    return previous;
}

int GetGraphicsMode(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    return dc ? dc->state.graphicsMode : 0;
}

namespace {
QTransform FromXform(const XFORM& x)
{
    return QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
}
}  // namespace

BOOL SetWorldTransform(HDC hdc, const XFORM* transform)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !transform || dc->state.graphicsMode != GM_ADVANCED) return FALSE;
    dc->state.world = FromXform(*transform);
    return TRUE;
}

BOOL GetWorldTransform(HDC hdc, XFORM* transform)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !transform) return FALSE;
    const QTransform& t = dc->state.world;
    *transform = XFORM{float(t.m11()), float(t.m12()), float(t.m21()), float(t.m22()), float(t.dx()), float(t.dy())};
    return TRUE;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* transform, DWORD mode)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || dc->state.graphicsMode != GM_ADVANCED) return FALSE;
    if (mode == MWT_IDENTITY) {
        dc->state.world = QTransform();
        return TRUE;
    }
    if (!transform) return FALSE;
    // Row-vector convention: the left factor applies first.
    if (mode == MWT_LEFTMULTIPLY) dc->state.world = FromXform(*transform) * dc->state.world;
    else if (mode == MWT_RIGHTMULTIPLY) dc->state.world = dc->state.world * FromXform(*transform);
    else return FALSE;
    return TRUE;
}

int SetBkMode(HDC hdc, int mode)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->state.bkMode, mode);
}

int GetBkMode(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    return dc ? dc->state.bkMode : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->state.bkColor, color & 0xFFFFFF);
}

COLORREF GetBkColor(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    return dc ? dc->state.bkColor : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->state.textColor, color & 0xFFFFFF);
}

COLORREF GetTextColor(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    return dc ? dc->state.textColor : CLR_INVALID;
}

int SetStretchBltMode(HDC hdc, int mode)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(dc->state.stretchMode, mode);
}

int GetStretchBltMode(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    return dc ? dc->state.stretchMode : 0;
}
