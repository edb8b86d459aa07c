#include "ui/CIdleSpinThread.h"

#include "platform/KernelSync.h"

// Stopped here, while the object is still whole.
CIdleSpinThread::~CIdleSpinThread() { Kill(INFINITE); }

void CIdleSpinThread::OnStop() {}

DWORD CIdleSpinThread::Run()
{
    // Yields for ever in the sense of the program: until the owner stops the thread.
    while (!IsStopRequested()) Sleep(0);
    return 0;
}
