// What an operation that takes a string over keeps of it: its text, with the string freed.
#pragma once

#include "core/CStringObject.h"

#include <memory>
#include <string>

// The text of a string handed over to the caller ("" for a null one), which is deleted.
inline std::string TakeText(CStringObject* taken)
{
    const std::unique_ptr<CStringObject> owned(taken);
    return taken && taken->CStr() ? taken->CStr() : "";
}
