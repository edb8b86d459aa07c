/*
 * Finds skin pictures in a process-wide table keyed by instance, resource and mask, with one lock
 * over look-up and making and a separate lock in each picture for drawing.
 */
#include "ui/CSharedSkinPicture.h"

#include <map>
#include <mutex>
#include <tuple>

namespace {

using Key = std::tuple<HINSTANCE, int32_t, int32_t>;

struct Pictures {
    std::mutex lock;
    // Weak: a picture lives as long as a skin holds it, not as long as the process.
    std::map<Key, std::weak_ptr<const CSharedSkinPicture>> known;
};

Pictures& SharedPictures()
{
    static Pictures pictures;
    return pictures;
}

}  // namespace

std::shared_ptr<const CSharedSkinPicture> CSharedSkinPicture::Find(HINSTANCE instance, int32_t resource,
                                                                   int32_t mask,
                                                                   const std::function<HBITMAP()>& make)
{
    Pictures& pictures = SharedPictures();
    // Held while `make` runs too, so two threads cannot make the same picture twice; `make` must
    // therefore not call Find, as the mutex is not recursive.
    std::lock_guard guard(pictures.lock);
    std::weak_ptr<const CSharedSkinPicture>& entry = pictures.known[Key{instance, resource, mask}];
    // A new key's empty entry and an expired one both give null here and are filled below.
    if (auto held = entry.lock()) return held;
    HBITMAP made = make();
    if (!made) {
        pictures.known.erase(Key{instance, resource, mask});
        return nullptr;
    }
    auto picture = std::make_shared<const CSharedSkinPicture>(made);
    entry = picture;
    return picture;
}

CSharedSkinPicture::CSharedSkinPicture(HBITMAP bitmap) : bitmap(bitmap) {}

CSharedSkinPicture::~CSharedSkinPicture()
{
    if (bitmap) DeleteObject(bitmap);
}

HBITMAP CSharedSkinPicture::GetHandle() const
{
    return bitmap;
}

std::unique_lock<std::mutex> CSharedSkinPicture::DrawTurn() const
{
    return std::unique_lock(drawing);
}
