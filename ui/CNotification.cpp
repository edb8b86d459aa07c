/*
 * Holds a message and its payload, and delivers them to one or two receivers on each Send. The
 * receivers are borrowed and must still exist when Send runs. The two stored values are not part
 * of the message.
 */
#include "ui/CNotification.h"

CNotification::CNotification(CRootObject* receiver) : receiver(receiver) {}

CNotification::~CNotification() { delete payload; }

int32_t CNotification::Send(int32_t)
{
    const auto object = reinterpret_cast<BusWord>(payload);
    if (receiver) receiver->HandleMessage(messageId, 0, 0, object);
    // The second receiver needs an id above 0, while the first is called with any id.
    if (secondReceiver && secondMessageId > 0) secondReceiver->HandleMessage(secondMessageId, 0, 0, object);
    return 0;
}

int32_t CNotification::SetPayload(CRootObject* object)
{
    // Setting the same object again must not delete it.
    if (object != payload) delete payload;
    payload = object;
    return 0;
}

CRootObject* CNotification::GetPayload() { return payload; }

int32_t CNotification::SetValues(int32_t a, int32_t b)
{
    valueA = a;
    valueB = b;
    return 0;
}

int32_t CNotification::GetValueA() { return valueA; }
int32_t CNotification::GetValueB() { return valueB; }
void CNotification::SetMessageId(int32_t id) { messageId = id; }

bool CNotification::SetSecondReceiver(CRootObject* second, int32_t id)
{
    secondReceiver = second;
    secondMessageId = id;
    return true;
}
