#include "core/CRootObject.h"

CRootObject::~CRootObject() = default;

bool CRootObject::HandleMessage(int32_t, BusWord, BusWord, BusWord)
{
    return false;
}

void CRootObject::OnTick()
{
}

void CRootObject::SetPrefs(CPrefsStore* store)
{
    prefs = store;
}

CPrefsStore* CRootObject::GetPrefs()
{
    return prefs;
}
