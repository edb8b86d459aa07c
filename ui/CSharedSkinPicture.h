// A premultiplied skin picture that every skin bitmap of the same resource and mask draws
// from: the views make hundreds of buttons, check boxes and captions at start from a few dozen
// pictures. Made when first asked for, deleted with its last user. Nothing writes into it: a
// skin bitmap that changes its pixels takes a picture of its own first.
//
// Find is thread-safe; drawing from the picture only reads it, one thread at a time (DrawTurn).
#pragma once

#include "platform/Gdi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CSharedSkinPicture
{
public:
    // The picture of (instance, resource, mask), made by `make` when no skin holds it yet;
    // nullptr when `make` gives no bitmap.
    static std::shared_ptr<const CSharedSkinPicture> Find(HINSTANCE instance, int32_t resource, int32_t mask,
                                                          const std::function<HBITMAP()>& make);

    explicit CSharedSkinPicture(HBITMAP bitmap);
    CSharedSkinPicture(const CSharedSkinPicture&) = delete;
    CSharedSkinPicture& operator=(const CSharedSkinPicture&) = delete;
    ~CSharedSkinPicture();

    // Read only: drawn from, never selected to be drawn into.
    HBITMAP GetHandle() const;
    // Held while the picture is selected to be drawn from: a bitmap is selected into one
    // context at a time, and the grids' workers and the interface thread draw the same marks
    // and buttons at once (a draw refused its bitmap showed nothing).
    std::unique_lock<std::mutex> DrawTurn() const;

private:
    HBITMAP bitmap;
    mutable std::mutex drawing;
};
