// A bus message (code, two values, object) prepared now and posted or sent later; question
// dialogs hand one back as their answer, the rename dialog sends one as its reply.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CDeferredMessage : public CRootObject
{
public:
    CDeferredMessage(int32_t code, int32_t firstValue, int32_t secondValue, void* object);

    virtual void SetTag(int32_t value);
    virtual int32_t GetTag();
    virtual void* GetObject();
    virtual void SetFirstValue(int32_t value);
    virtual void SetSecondValue(int32_t value);
    // Delivers at once through the bus (CControler::Send).
    virtual bool Send();
    // Queues it on the bus (CControler::Post); false when the ring refused it.
    virtual bool Post();

    int32_t GetCode() const { return code; }
    int32_t GetFirstValue() const { return firstValue; }
    int32_t GetSecondValue() const { return secondValue; }

private:
    int32_t tag = 0;
    int32_t code;
    int32_t firstValue;
    int32_t secondValue;
    void* object;
};
