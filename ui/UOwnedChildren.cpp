/*
 * Keeps adopted controls in a list of unique pointers and, to delete one or all, clears their
 * places in the window's table, takes each out of the list, unhooks it from the bus and destroys
 * it.
 */
#include "ui/UOwnedChildren.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "ui/UControl.h"

#include <algorithm>

namespace {

void LeaveBusAndDelete(std::unique_ptr<UControl> child)
{
    // Without a bus there is nothing to leave, and the child is only deleted.
    if (g_controler) {
        g_controler->RemoveListener(child.get());
        g_controler->RemoveTimerClient(child.get());
    }
    child.reset();
}

}  // namespace

UOwnedChildren::~UOwnedChildren() { DeleteAll(); }

void UOwnedChildren::Adopt(UControl* child)
{
    // Adopting a child twice would give one pointer two owners and delete it twice.
    if (child && !Owns(child))
        children.emplace_back(child);
}

bool UOwnedChildren::Delete(UControl* child, UControl** table, int32_t count)
{
    const auto it = std::find_if(children.begin(), children.end(), [child](const auto& owned) { return owned.get() == child; });
    if (it == children.end())
        return false;
    // Places are set to null rather than closed up, so the other children keep their index.
    std::replace(table, table + count, child, static_cast<UControl*>(nullptr));
    std::unique_ptr<UControl> taken = std::move(*it);
    children.erase(it);
    LeaveBusAndDelete(std::move(taken));
    return true;
}

void UOwnedChildren::DeleteAll(UControl** table, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (table[i] && Owns(table[i])) table[i] = nullptr;
    // One at a time, so that the list holds only living children while each one goes.
    while (!children.empty()) {
        std::unique_ptr<UControl> last = std::move(children.back());
        children.pop_back();
        LeaveBusAndDelete(std::move(last));
    }
}

bool UOwnedChildren::Lists(UControl* const* table, int32_t count, const UControl* child)
{
    return std::find(table, table + count, child) != table + count;
}

bool UOwnedChildren::Owns(const UControl* child) const
{
    return std::any_of(children.begin(), children.end(), [child](const auto& owned) { return owned.get() == child; });
}
