#include "ui/CDeferredMessage.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"

CDeferredMessage::CDeferredMessage(int32_t code, int32_t firstValue, int32_t secondValue, void* object)
    : code(code), firstValue(firstValue), secondValue(secondValue), object(object)
{
}

void CDeferredMessage::SetTag(int32_t value) { tag = value; }
int32_t CDeferredMessage::GetTag() { return tag; }
void* CDeferredMessage::GetObject() { return object; }
void CDeferredMessage::SetFirstValue(int32_t value) { firstValue = value; }
void CDeferredMessage::SetSecondValue(int32_t value) { secondValue = value; }

bool CDeferredMessage::Send()
{
    const bool taken = g_controler && g_controler->Send(code, firstValue, secondValue, reinterpret_cast<BusWord>(object));
    if (!taken && freeUndelivered) freeUndelivered(object);
    freeUndelivered = nullptr;
    return true;
}

// False when there is no bus or its ring refused the message: the caller still holds the object,
// unless the message carries its code's object, which goes then.
bool CDeferredMessage::Post()
{
    const bool posted = g_controler && g_controler->Post(code, firstValue, secondValue, reinterpret_cast<BusWord>(object));
    if (!posted && freeUndelivered) freeUndelivered(object);
    freeUndelivered = nullptr;
    return posted;
}
