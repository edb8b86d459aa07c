/*
 * Records the text of an alert, empty for a null one, and frees it.
 */
#include "ViewTestHost.h"

#include "core/CStringObject.h"

#include <memory>

void ViewTestHost::ShowAlert(CStringObject* text)
{
    std::unique_ptr<CStringObject> owned(text);
    alerts.push_back(text && text->CStr() ? text->CStr() : "");
}
