// A thread that only yields its time slice, over and over, until it is asked to stop.
#pragma once

#include "core/CThreadBase.h"

class CIdleSpinThread : public CThreadBase
{
public:
    ~CIdleSpinThread() override;
    void OnStop() override;
    DWORD Run() override;
};
