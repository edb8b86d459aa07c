/*
 * Passes a path to the shell's "properties" verb for the given owner window.
 */
#include "core/CShellProperties.h"
#include "core/CStringObject.h"

#include <cstring>
#include <memory>

CShellProperties::CShellProperties(HWND ownerIn) : owner(ownerIn)
{
}

void CShellProperties::Show(CStringObject* path)
{
    // Owned from the first line, so every return frees the path; info.lpFile points into it and
    // needs it until ShellExecuteExA returns.
    std::unique_ptr<CStringObject> owned(path);
    if (!path || !path->CStr() || std::strlen(path->CStr()) > 520) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.hwnd = owner;
    info.lpVerb = "properties";
    info.lpFile = path->CStr();
    info.nShow = SW_SHOW;
    ShellExecuteExA(&info);
}
