// The block that a view fills and posts with bus::kRename (as the message's object) to have
// the user rename one of its items. The application's dialog factory hands it to the rename
// dialog, which frees it. When the user confirms a changed name, the dialog writes the name
// and the changed flag into the block and sends the reply synchronously, so the view renames
// its item while the dialog is still open.
#pragma once

#include <cstdint>

class CDeferredMessage;

struct RenameRequest {
    static constexpr int32_t kTextSize = 1024;

    char oldName[kTextSize] = {};       // shown in the dialog
    char name[kTextSize] = {};          // the edit field's first text; receives the new name
    char firstPrompt[kTextSize] = {};   // shown above the old name
    char secondPrompt[kTextSize] = {};  // shown above the edit field
    uint8_t changed = 0;                // 1 once the dialog wrote a new name
    CDeferredMessage* reply = nullptr;  // (code, two values, object = this block); owned by the block
    int32_t requesterValues[2] = {};    // the requester finds its item by them
    uint8_t secret = 0;                 // 1: the edit field takes a password and masks what is typed

    // A request for the item with the 64-bit id: the old name shown and offered for editing,
    // the two prompts each followed by a colon, and the reply (code and value, with the block
    // as its object).
    static RenameRequest* Make(const char* oldName, const char* firstPrompt, const char* secondPrompt, int64_t itemId,
                               int32_t replyCode, int32_t replyValue);
    // Posts the request (bus::kRename); frees it when it cannot be posted.
    static void Post(RenameRequest* request);
    // Frees the block together with a reply that was never sent.
    static void Free(RenameRequest* request);

    // The 64-bit id in the two requester values, low half first.
    void SetItemId(int64_t id);
    int64_t ItemId() const;
};

// Frees a request taken from bus::kRename (bus::Owned<bus::kRename>).
struct RenameRequestFree {
    void operator()(RenameRequest* request) const { RenameRequest::Free(request); }
};
