/*
 * Builds, posts and frees the block that carries a rename request. Make fills it and ties a reply
 * to it, and Post hands it over to the bus. Block and reply point at each other, but the block is
 * the owner, so Free deletes both.
 */
#include "ui/RenameRequest.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "ui/CDeferredMessage.h"

#include <cstdio>

void RenameRequest::Free(RenameRequest* request)
{
    if (!request) return;
    delete request->reply;
    delete request;
}

RenameRequest* RenameRequest::Make(const char* oldName, const char* firstPrompt, const char* secondPrompt,
                                   int64_t itemId, int32_t replyCode, int32_t replyValue)
{
    auto* request = new RenameRequest{};
    // Texts are cut to 1023 bytes plus the terminator; a null one becomes empty, and a null prompt
    // just ":".
    std::snprintf(request->oldName, sizeof request->oldName, "%s", oldName ? oldName : "");
    std::snprintf(request->name, sizeof request->name, "%s", oldName ? oldName : "");
    std::snprintf(request->firstPrompt, sizeof request->firstPrompt, "%s:", firstPrompt ? firstPrompt : "");
    std::snprintf(request->secondPrompt, sizeof request->secondPrompt, "%s:", secondPrompt ? secondPrompt : "");
    request->SetItemId(itemId);
    request->reply = new CDeferredMessage(replyCode, replyValue, 0, request);
    return request;
}

void RenameRequest::Post(RenameRequest* request)
{
    bus::Post<bus::kRename>(0, 0, bus::Owned<bus::kRename>(request));
}

void RenameRequest::SetItemId(int64_t id)
{
    // The id 0x100000002 is stored as {2, 1}.
    requesterValues[0] = static_cast<int32_t>(static_cast<uint64_t>(id) & 0xFFFFFFFFu);
    requesterValues[1] = static_cast<int32_t>(static_cast<uint64_t>(id) >> 32);
}

int64_t RenameRequest::ItemId() const
{
    // Going through uint32_t keeps a negative low half from filling the high half with ones.
    const uint64_t low = static_cast<uint32_t>(requesterValues[0]);
    const uint64_t high = static_cast<uint32_t>(requesterValues[1]);
    return static_cast<int64_t>(low | (high << 32));
}
