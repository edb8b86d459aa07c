#include "ui/RenameRequest.h"

#include "ui/CDeferredMessage.h"

void RenameRequest::Free(RenameRequest* request)
{
    if (!request) return;
    delete request->reply;
    delete request;
}
