// One drop-down of the main window's menu bar: a title and up to 32 entries, each a command
// (flag bit 0), a separator (bit 1) and optionally disabled (bit 2). Owns its texts.
#pragma once

#include <cstdint>

class CStringObject;

class CMenuItemList
{
public:
    static constexpr int32_t kMaxItems = 32;
    static constexpr int32_t kCommand = 1;
    static constexpr int32_t kSeparator = 2;
    static constexpr int32_t kDisabled = 4;
    static constexpr int32_t kRightJustified = 8;   // list flag: the title sits at the right

    // Takes over the title.
    CMenuItemList(CStringObject* title, int32_t listFlags);
    CMenuItemList(const CMenuItemList&) = delete;
    CMenuItemList& operator=(const CMenuItemList&) = delete;
    virtual ~CMenuItemList();

    // Takes over the text; a 33rd entry is refused (and its text deleted).
    virtual bool AddItem(int32_t commandId, int32_t flags, CStringObject* text);
    // The entry's text (null outside the list); writes its flags and command id.
    virtual CStringObject* GetItem(int32_t index, int32_t* flags, int32_t* commandId);
    virtual CStringObject* GetTitle();
    virtual int32_t GetCount();
    virtual bool IsRightJustified();

private:
    int32_t count = 0;
    int32_t itemFlags[kMaxItems] = {};
    CStringObject* texts[kMaxItems] = {};
    int32_t commandIds[kMaxItems] = {};
    int32_t listFlags;
    CStringObject* title;
};
