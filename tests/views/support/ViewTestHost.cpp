#include "ViewTestHost.h"

#include "core/CStringObject.h"

#include <memory>

bool ViewTestHost::AskQuestion(CStringObject* text)
{
    delete text;
    return false;
}

int32_t ViewTestHost::AskYesNoCancel(CStringObject* text, HWND)
{
    delete text;
    return 2;
}

void ViewTestHost::ShowAlert(CStringObject* text)
{
    std::unique_ptr<CStringObject> owned(text);
    alerts.push_back(text && text->CStr() ? text->CStr() : "");
}
