/*
 * Keeps pointers in a doubly linked chain, with an optional array for access by position. The
 * chain leads: changes to it mark the array stale or, in TakeAllFrom, may extend it, and GetAt has
 * a stale array rebuilt by BuildIndex. Reading by position must be switched on with SetIndexed,
 * and Add switches it off. Iterate and NextSafe step one shared cursor, so only one walk can run
 * at a time. Items are freed only when the list owns them.
 */
#include "core/CPtrList.h"

#include "core/CObjectDeleter.h"

#include <algorithm>
#include <new>

CPtrListComparator::~CPtrListComparator() = default;

CPtrList::CPtrList(bool ownsItems, CObjectDeleter* deleter)
    : ownsItems(ownsItems), deleter(deleter)
{
}

CPtrList::~CPtrList()
{
    // Clear comes first because it disposes of owned items through the deleter, which the list
    // also owns.
    Clear();
    delete deleter;
}

PtrListNode* CPtrList::NewNode(void* item)
{
    auto* node = new PtrListNode;
    node->sequence = nextSequence++;
    node->item = item;
    indexValid = false;
    return node;
}

PtrListNode* CPtrList::FindNode(void* item) const
{
    PtrListNode* node = head;
    while (node != nullptr && node->item != item)
        node = node->next;
    return node;
}

void CPtrList::LinkBefore(PtrListNode* anchor, PtrListNode* node)
{
    node->next = anchor;
    // Read before the anchor's own link is overwritten below; a null previous means the node
    // becomes the new head.
    node->previous = anchor->previous;
    if (anchor->previous != nullptr)
        anchor->previous->next = node;
    else
        head = node;
    anchor->previous = node;
    ++count;
}

void CPtrList::LinkAfter(PtrListNode* anchor, PtrListNode* node)
{
    node->previous = anchor;
    node->next = anchor->next;
    if (anchor->next != nullptr)
        anchor->next->previous = node;
    else
        tail = node;
    anchor->next = node;
    ++count;
}

void CPtrList::DisposeItem(void* item)
{
    if (!ownsItems || item == nullptr)
        return;
    // Without a deleter the memory is released but no destructor runs, so items that need one need
    // a deleter.
    if (deleter != nullptr)
        deleter->DeleteItem(item);
    else
        ::operator delete(item);
}

bool CPtrList::Add(void* item)
{
    PtrListNode* node = NewNode(item);
    if (tail != nullptr) {
        LinkAfter(tail, node);
    } else {
        head = tail = node;
        count = 1;
    }
    indexed = false;
    return true;
}

bool CPtrList::AddSorted(void* item, CPtrListComparator* comparator)
{
    if (comparator == nullptr)
        return false;
    // Stops at the first item not smaller than the new one, so an equal item goes in front: 5
    // added to 3, 5, 8 comes before the present 5. The list has to be sorted already.
    PtrListNode* before = head;
    while (before != nullptr && comparator->Compare(item, before->item) > 0)
        before = before->next;
    if (before != nullptr)
        LinkBefore(before, NewNode(item));
    else
        Add(item);
    indexed = false;
    indexValid = false;
    return true;
}

int32_t CPtrList::Count() const
{
    return count;
}

void* CPtrList::GetAt(int32_t index)
{
    if (indexed && indexArray != nullptr) {
        if (!indexValid)
            BuildIndex();
        if (indexArray == nullptr || index < 0 || index >= count)
            return nullptr;
        return indexArray[index];
    }
    // Without the index the number sought is the one given at creation, not the position;
    // AddFirst, InsertBefore and Remove do not renumber the nodes.
    for (PtrListNode* node = head; node != nullptr; node = node->next) {
        if (node->sequence == index)
            return node->item;
    }
    return nullptr;
}

void* CPtrList::StepCursor(bool toHead)
{
    // A null cursor can mean that the walk has ended, or that the node it stood on was the first
    // and has been removed. resumeAtHead marks the second case, where the walk goes on at the new
    // head.
    if (toHead || (cursor == nullptr && resumeAtHead))
        cursor = head;
    else if (cursor != nullptr)
        cursor = cursor->next;
    resumeAtHead = false;
    return cursor != nullptr ? cursor->item : nullptr;
}

void* CPtrList::Iterate(bool first)
{
    return StepCursor(first);
}

bool CPtrList::SetAt(void* item, int32_t index)
{
    // Only an array that matches the chain is written: a stale one may be shorter.
    if (!indexed || indexArray == nullptr || !indexValid || index < 0 || index >= count)
        return false;
    // The chain keeps its old item, so the next rebuild undoes this.
    indexArray[index] = item;
    return true;
}

bool CPtrList::Remove(void* item)
{
    if (item == nullptr)
        return false;
    PtrListNode* node = FindNode(item);
    if (node == nullptr)
        return false;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        head = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        tail = node->previous;
    // The cursor steps back, so that a walk goes on with the node after the removed one.
    if (cursor == node) {
        // In A, B, C with B removed under the cursor it moves to A, and the next step gives C;
        // with A removed it becomes null and the next step gives B.
        cursor = node->previous;
        resumeAtHead = cursor == nullptr;
    }
    DisposeItem(node->item);
    delete node;
    if (count > 0)
        --count;
    indexValid = false;
    return true;
}

void CPtrList::Clear()
{
    PtrListNode* node = head;
    while (node != nullptr) {
        PtrListNode* next = node->next;
        DisposeItem(node->item);
        delete node;
        node = next;
    }
    head = tail = cursor = nullptr;
    count = 0;
    resumeAtHead = false;
    delete[] indexArray;
    indexArray = nullptr;
    indexCapacity = 0;
    indexValid = false;
}

void CPtrList::TakeAllFrom(CPtrList& other)
{
    if (&other == this || other.head == nullptr)
        return;
    // The other list's nodes are linked on as they are: a batch of a list of a million moves
    // without a node made or freed per item.
    const bool extendIndex = indexValid && indexArray != nullptr;
    if (extendIndex && count + other.count > indexCapacity) {
        // At least doubling keeps repeated batches cheap: with 100 items in 100 slots, a batch of
        // 10 makes 200 slots, and nine more such batches fit without copying.
        const int32_t capacity = std::max(count + other.count, indexCapacity * 2);
        void** grown = new (std::nothrow) void*[capacity];
        if (grown != nullptr) {
            std::copy(indexArray, indexArray + count, grown);
            delete[] indexArray;
            indexArray = grown;
            indexCapacity = capacity;
        }
    }
    const bool indexKept = extendIndex && count + other.count <= indexCapacity;
    int32_t position = count;
    for (PtrListNode* node = other.head; node != nullptr; node = node->next) {
        // Numbered on from this list's own nodes, as if each item had been added here.
        node->sequence = nextSequence++;
        if (indexKept)
            indexArray[position++] = node->item;
    }
    if (tail != nullptr) {
        tail->next = other.head;
        other.head->previous = tail;
    } else {
        head = other.head;
    }
    tail = other.tail;
    count += other.count;
    indexValid = indexKept;
    indexed = false;   // as after Add: the owner says again that it reads by position
    // The nodes belong to this list now; without these nulls Clear would dispose of them.
    other.head = other.tail = other.cursor = nullptr;
    other.count = 0;
    other.resumeAtHead = false;
    other.Clear();   // its index only: it holds no node now
}

bool CPtrList::InsertAfter(void* existingItem, void* newItem)
{
    indexValid = false;
    PtrListNode* anchor = FindNode(existingItem);
    // The new item is not taken when the anchor is missing; it stays with the caller.
    if (anchor == nullptr)
        return false;
    LinkAfter(anchor, NewNode(newItem));
    return true;
}

bool CPtrList::InsertBefore(void* existingItem, void* newItem)
{
    indexValid = false;
    PtrListNode* anchor = FindNode(existingItem);
    if (anchor == nullptr)
        return false;
    LinkBefore(anchor, NewNode(newItem));
    return true;
}

bool CPtrList::AddFirst(void* item)
{
    indexValid = false;
    // An empty list is refused, so the first item has to come through Add.
    if (head == nullptr)
        return false;
    LinkBefore(head, NewNode(item));
    return true;
}

void CPtrList::BeginSafeIteration(bool enable)
{
    gatedEnabled = enable;
    gatedStarted = false;
}

void* CPtrList::NextSafe()
{
    if (!gatedEnabled)
        return nullptr;
    bool toHead = !gatedStarted;
    gatedStarted = true;
    return StepCursor(toHead);
}

CPtrList* CPtrList::CloneIndexed(bool owns) const
{
    auto* copy = new (std::nothrow) CPtrList(owns, nullptr);
    if (copy == nullptr)
        return nullptr;
    // Only the pointers are copied, so at most one of the two lists may own the items.
    for (PtrListNode* node = head; node != nullptr; node = node->next)
        copy->Add(node->item);
    copy->userValue = userValue;
    // Set after the loop, because Add clears the flag.
    copy->SetIndexed(true);
    copy->BuildIndex();
    return copy;
}

bool CPtrList::OwnsItems() const
{
    return ownsItems;
}

bool CPtrList::BuildIndex()
{
    if (indexValid)
        return true;
    delete[] indexArray;
    indexCapacity = count > 0 ? count : 1;
    indexArray = new (std::nothrow) void*[indexCapacity];
    if (indexArray == nullptr)
        indexCapacity = 0;
    if (indexArray != nullptr) {
        int32_t i = 0;
        for (PtrListNode* node = head; node != nullptr && i < count; node = node->next)
            indexArray[i++] = node->item;
    }
    indexValid = true;
    return true;
}

bool CPtrList::RebuildIndex()
{
    // Forces a fresh copy of the chain even when the array counts as valid.
    indexValid = false;
    return BuildIndex();
}

void CPtrList::SetIndexed(bool flag)
{
    indexed = flag;
}

int32_t CPtrList::GetUserValue() const
{
    return userValue;
}

void CPtrList::SetUserValue(int32_t value)
{
    userValue = value;
}
