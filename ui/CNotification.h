// A message that a view prepares once and sends later, as often as it likes, to one or two
// receivers: HandleMessage(message id, 0, 0, payload). The payload stays the notification's;
// receivers get a pointer that is valid while the notification keeps it.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CNotification : public CRootObject
{
public:
    explicit CNotification(CRootObject* receiver);
    CNotification(const CNotification&) = delete;
    CNotification& operator=(const CNotification&) = delete;
    ~CNotification() override;

    virtual int32_t Send(int32_t ignored);
    // Takes over the object; the previous payload is deleted.
    virtual int32_t SetPayload(CRootObject* object);
    virtual CRootObject* GetPayload();
    virtual int32_t SetValues(int32_t a, int32_t b);
    virtual int32_t GetValueA();
    virtual int32_t GetValueB();
    virtual void SetMessageId(int32_t id);
    virtual bool SetSecondReceiver(CRootObject* receiver, int32_t id);

private:
    int32_t messageId = 0;
    CRootObject* receiver;                 // not owned
    CRootObject* payload = nullptr;        // owned
    int32_t valueA = 0;
    int32_t valueB = 0;
    CRootObject* secondReceiver = nullptr; // not owned
    int32_t secondMessageId = 0;
};
