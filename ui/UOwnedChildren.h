// The child controls a window has taken over. The window keeps its own table of children for
// drawing and hit tests; this list decides only what is deleted, and how: each child first
// leaves the bus (as a listener and as a timer client), so that no message reaches it while it
// goes, then it is deleted. The window deletes them when it goes (the last taken first), or
// earlier where its own teardown needs them gone first; a child may also be deleted on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class UControl;

class UOwnedChildren
{
public:
    UOwnedChildren() = default;
    UOwnedChildren(const UOwnedChildren&) = delete;
    UOwnedChildren& operator=(const UOwnedChildren&) = delete;
    ~UOwnedChildren();

    // Takes the child over; null does nothing.
    void Adopt(UControl* child);
    // Deletes the child as described above, after clearing its entry in the window's table of
    // `count` children; false (nothing changed) when it is not one of these.
    bool Delete(UControl* child, UControl** table, int32_t count);
    // Deletes every child, the last taken first; with a table, their entries are cleared first.
    void DeleteAll(UControl** table = nullptr, int32_t count = 0);
    // Whether the table of `count` children lists the child.
    static bool Lists(UControl* const* table, int32_t count, const UControl* child);
    bool Owns(const UControl* child) const;
    size_t Count() const { return children.size(); }

private:
    std::vector<std::unique_ptr<UControl>> children;
};
