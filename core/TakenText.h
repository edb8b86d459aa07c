// Handing texts between the forms that take a string object over and the forms that borrow a text.
#pragma once

#include "core/CStringObject.h"

#include <memory>
#include <string>
#include <string_view>

// The text of a string handed over to the caller ("" for a null one), which is deleted.
inline std::string TakeText(CStringObject* taken)
{
    const std::unique_ptr<CStringObject> owned(taken);
    return taken && taken->CStr() ? taken->CStr() : "";
}

// A string of its own for a borrowed text, for the forms that keep a string object.
inline std::unique_ptr<CStringObject> CopyText(std::string_view text)
{
    return std::make_unique<CStringObject>(std::string(text).c_str());
}
