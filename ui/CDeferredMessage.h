// A bus message (code, two values, object) prepared now and posted or sent later; question
// dialogs hand one back as their answer, the rename dialog sends one as its reply. One made by
// Carrying holds the object its code hands over (bus::Payload) and frees it when the bus does
// not deliver it: a post the ring refused, a send no listener took.
#pragma once

#include "core/BusCodes.h"
#include "core/CRootObject.h"

#include <cstdint>
#include <memory>

class CDeferredMessage : public CRootObject
{
public:
    CDeferredMessage(int32_t code, int32_t firstValue, int32_t secondValue, void* object);

    template <int32_t Code>
        requires bus::CarriesTaken<Code>
    static std::unique_ptr<CDeferredMessage> Carrying(int32_t firstValue, int32_t secondValue, bus::Owned<Code> object)
    {
        auto message = std::make_unique<CDeferredMessage>(Code, firstValue, secondValue, object.release());
        message->freeUndelivered = [](void* undelivered) {
            bus::Owned<Code> gone(static_cast<bus::Object<Code>*>(undelivered));
        };
        return message;
    }

    virtual void SetTag(int32_t value);
    virtual int32_t GetTag();
    virtual void* GetObject();
    virtual void SetFirstValue(int32_t value);
    virtual void SetSecondValue(int32_t value);
    // Delivers at once through the bus (CControler::Send).
    virtual bool Send();
    // Queues it on the bus (CControler::Post); false when the ring refused it (the object of
    // one made by Carrying is freed then).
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
    void (*freeUndelivered)(void*) = nullptr;   // set by Carrying until the bus took the object
};
