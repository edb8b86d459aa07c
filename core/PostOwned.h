// Posting a bus message whose third word hands a new object to the listener that takes it.
#pragma once

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"

// Posts (code, value, second, object); the listener that takes the message frees the object.
// When there is no bus or its ring refuses the message, the object is freed here, so nothing
// handed over is lost. Returns whether the message was posted.
template <typename T>
bool PostOwned(int32_t code, BusWord value, BusWord second, T* object)
{
    if (g_controler && g_controler->Post(code, value, second, reinterpret_cast<BusWord>(object)))
        return true;
    delete object;
    return false;
}
