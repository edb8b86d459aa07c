// Doubly linked list of owned objects, most often CStringObject texts. Each entry carries
// a sequence number, a value, a pair of integers, an extra integer and an optional owned
// tag object. The list keeps an iteration cursor, a modified flag and user data for its
// owner. It does not lock: a list belongs to one thread at a time.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CStringObject;

struct CObjectListEntry
{
    int32_t sequence = 0;
    CObjectListEntry* previous = nullptr;
    CObjectListEntry* next = nullptr;
    CRootObject* item = nullptr;   // owned
    CRootObject* tag = nullptr;    // owned, or null
    int32_t value = 0;
    int32_t pair[2] = {0, 0};
    int32_t extra = 0;
};

class CObjectList : public CRootObject
{
public:
    CObjectList() = default;
    CObjectList(const CObjectList&) = delete;
    CObjectList& operator=(const CObjectList&) = delete;
    ~CObjectList() override;   // deletes every item and tag

    // The add operations take over the item (and the tag).
    virtual bool Add(CRootObject* item, int32_t value, int32_t extra);
    virtual bool AddWithPair(CRootObject* item, int32_t first, int32_t second, int32_t extra);
    virtual bool AddWithTag(CRootObject* item, CRootObject* tag, int32_t value, int32_t extra);
    virtual int32_t Count() const;
    virtual CRootObject* GetBySequence(int32_t number) const;
    virtual CRootObject* Iterate(bool first);
    virtual void Clear();
    // Appends every LF-ended line of the text (CRs dropped); a last line without LF is not
    // taken. Returns the total count. The string stays the caller's.
    virtual int32_t AddLines(const CStringObject* source);
    // Splits a multiple-selection file dialog buffer: folder NUL name NUL ... NUL NUL.
    virtual int32_t AddMultiSelectFiles(const char* buffer, int32_t length);
    virtual bool ContainsNoCase(const CStringObject* source);
    virtual bool AnyItemOccursIn(const CStringObject* source);
    virtual void LowerInPlace(char* text) const;
    virtual bool Remove(CRootObject* item);
    virtual bool IsModified() const;
    virtual void SetModified(bool flag);
    virtual CRootObject* GetBySequenceWithValue(int32_t number, int32_t* value, int32_t* extra) const;
    virtual CRootObject* GetBySequenceWithPair(int32_t number, int32_t* pair, int32_t* extra) const;
    virtual CRootObject* IterateWithValue(bool first, int32_t* value, int32_t* extra);
    virtual CRootObject* IterateWithPair(bool first, int32_t* pair, int32_t* extra);
    virtual int32_t ValueOf(const CStringObject* source) const;
    virtual void SetUserData(void* pointer, int32_t value);
    virtual void GetUserData(void** pointer, int32_t* value) const;
    // Appends the trimmed, non-empty parts of text split at the separator to target, each
    // unless target already holds it (ignoring case). Returns target's count.
    virtual int32_t AddSplitUnique(const char* text, char separator, CObjectList* target,
                                   int32_t value);
    virtual bool AddToValue(const CStringObject* source, int32_t* delta);
    virtual CObjectListEntry* IterateNodes(bool first);

    // The first entry, for walks along the next links that leave the cursor alone.
    const CObjectListEntry* FirstEntry() const { return head; }

private:
    CObjectListEntry* Append(CRootObject* item);
    CObjectListEntry* FindSequence(int32_t number) const;
    void DeleteEntry(CObjectListEntry* entry);

    CObjectListEntry* head = nullptr;
    CObjectListEntry* tail = nullptr;
    int32_t count = 0;
    bool modified = false;
    CObjectListEntry* cursor = nullptr;
    int32_t nextSequence = 0;
    void* userPointer = nullptr;
    int32_t userValue = 0;
    // Set when Remove deleted the head entry under the cursor: the next step of an
    // iteration then continues at the new head instead of ending.
    bool resumeAtHead = false;
};
