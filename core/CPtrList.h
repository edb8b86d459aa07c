// The program's general list of raw pointers: a doubly linked chain with an iteration
// cursor, a lazily built index array for positional access, optional ownership of the
// items and an optional deleter. Every catalogue query that returns rows returns one.
//
// Ownership: an owning list disposes of its items in Clear (and so in the destructor) and
// in Remove: through its deleter when it has one, otherwise as raw blocks allocated with
// new (no destructor runs), which suits records that need no destructor. A list that does
// not own its items never touches them. The list has no lock of its own.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CObjectDeleter;

struct PtrListNode
{
    int32_t sequence = 0;
    PtrListNode* previous = nullptr;
    PtrListNode* next = nullptr;
    void* item = nullptr;
};

// Orders the items of CPtrList::AddSorted: zero or less puts the new item before the
// existing one.
class CPtrListComparator
{
public:
    virtual int Compare(void* newItem, void* existingItem) = 0;
    virtual ~CPtrListComparator();
};

class CPtrList : public CRootObject
{
public:
    // The list takes over the deleter.
    explicit CPtrList(bool ownsItems = false, CObjectDeleter* deleter = nullptr);
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;
    ~CPtrList() override;

    virtual bool Add(void* item);
    virtual bool AddSorted(void* item, CPtrListComparator* comparator);
    virtual int32_t Count() const;
    virtual void* GetAt(int32_t index);
    virtual void* Iterate(bool first);
    virtual bool SetAt(void* item, int32_t index);
    virtual bool Remove(void* item);
    virtual void Clear();
    // Moves every item of the other list to the end of this one, in order; the other list is
    // left empty and disposes of none of them. A valid index is extended, not built again.
    void TakeAllFrom(CPtrList& other);
    virtual bool InsertAfter(void* existingItem, void* newItem);
    virtual bool InsertBefore(void* existingItem, void* newItem);
    virtual bool AddFirst(void* item);
    virtual void BeginSafeIteration(bool enable);
    virtual void* NextSafe();
    virtual CPtrList* CloneIndexed(bool ownsItems) const;
    virtual bool OwnsItems() const;

    bool BuildIndex();
    bool RebuildIndex();
    void SetIndexed(bool flag);
    int32_t GetUserValue() const;
    void SetUserValue(int32_t value);

private:
    PtrListNode* NewNode(void* item);
    PtrListNode* FindNode(void* item) const;
    void LinkBefore(PtrListNode* anchor, PtrListNode* node);
    void LinkAfter(PtrListNode* anchor, PtrListNode* node);
    void DisposeItem(void* item);
    void* StepCursor(bool toHead);

    PtrListNode* head = nullptr;
    PtrListNode* tail = nullptr;
    int32_t count = 0;
    PtrListNode* cursor = nullptr;
    int32_t nextSequence = 0;
    bool ownsItems = false;
    bool indexed = false;
    bool indexValid = false;
    void** indexArray = nullptr;
    int32_t indexCapacity = 0;   // slots of indexArray: appending a batch fills spare ones
    int32_t userValue = 0;
    bool gatedEnabled = false;
    bool gatedStarted = false;
    CObjectDeleter* deleter = nullptr;   // owned
    // Set when Remove freed the head node under the cursor: the next step continues at
    // the new head instead of ending the walk.
    bool resumeAtHead = false;
};
