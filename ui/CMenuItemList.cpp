/*
 * Stores menu entries in three parallel arrays, where one index gives an entry's text, flags and
 * command id. Entries are appended and not removed, so the first count slots are the filled ones.
 */
#include "ui/CMenuItemList.h"

#include "core/CStringObject.h"

CMenuItemList::CMenuItemList(CStringObject* title, int32_t listFlags) : listFlags(listFlags), title(title) {}

CMenuItemList::~CMenuItemList()
{
    for (int32_t i = 0; i < count; ++i) delete texts[i];
    delete title;
}

bool CMenuItemList::AddItem(int32_t commandId, int32_t flags, CStringObject* text)
{
    if (count >= kMaxItems) {
        // Ownership passes even on refusal; the caller must not use or delete the text after this
        // call.
        delete text;
        return false;
    }
    itemFlags[count] = flags;
    texts[count] = text;
    commandIds[count] = commandId;
    ++count;
    return true;
}

CStringObject* CMenuItemList::GetItem(int32_t index, int32_t* flags, int32_t* commandId)
{
    // An index out of range leaves both outputs untouched.
    if (index < 0 || index >= count) return nullptr;
    if (flags) *flags = itemFlags[index];
    if (commandId) *commandId = commandIds[index];
    return texts[index];
}

CStringObject* CMenuItemList::GetTitle() { return title; }
int32_t CMenuItemList::GetCount() { return count; }
bool CMenuItemList::IsRightJustified() { return (listFlags & kRightJustified) != 0; }
