#include "core/CNamedMutex.h"

CNamedMutex::CNamedMutex(const char* name, bool owned)
    : handle(CreateMutexA(nullptr, owned ? TRUE : FALSE, name))
{
    // Opening a mutex that exists already does not take it, whatever `owned` asked for.
    locked = owned && handle != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

CNamedMutex::~CNamedMutex()
{
    Close();
}

void CNamedMutex::Close()
{
    if (!handle)
        return;
    if (locked)
        ReleaseMutex(handle);
    locked = false;
    CloseHandle(handle);
    handle = nullptr;
}

int CNamedMutex::Lock(DWORD milliseconds)
{
    if (!handle)
        return 0;
    const DWORD result = WaitForSingleObject(handle, milliseconds);
    if (result == WAIT_ABANDONED) {
        // Its holder ended without releasing it: give it back at once, so that it is usable
        // again, and report this pass as busy (what it guards may be half done).
        ReleaseMutex(handle);
        return 0;
    }
    if (result != WAIT_OBJECT_0)
        return 0;
    locked = true;
    return 1;
}

void CNamedMutex::Unlock()
{
    if (handle)
        ReleaseMutex(handle);
    locked = false;
}

void CNamedMutex::SetTimeout(int milliseconds)
{
    timeout = milliseconds;
}

bool CNamedMutex::IsLocked()
{
    return locked;
}
