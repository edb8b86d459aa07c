/*
 * Holds one session: its id, its named text values and the marks by which it ages. Construction
 * and each Touch draw the next number from one process-wide counter, so sessions used within the
 * same second still have a definite order of use. An id may start out empty; GetId then generates
 * it, and until it has one the session matches no lookup.
 */
#include "webserver/core/CWebSession.h"

#include <openssl/rand.h>
#include <strings.h>

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<uint64_t> useCounter{0};
}

CWebSession::CWebSession(const char* id)
    : id(id ? id : ""), lastUse(std::time(nullptr)), started(lastUse), useOrder(++useCounter)
{
}

void CWebSession::Touch(time_t now)
{
    lastUse = now;
    useOrder = ++useCounter;
}

std::string CWebSession::NewRandomId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    // Two hex digits for each of the 16 bytes plus the terminator make 33.
    char hex[33];
    for (size_t i = 0; i < sizeof bytes; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", bytes[i]);
    return hex;
}

const char* CWebSession::GetId()
{
    if (id.empty())
        id = NewRandomId();
    return id.c_str();
}

bool CWebSession::IdEquals(const char* text) const
{
    return text && !id.empty() && strcasecmp(id.c_str(), text) == 0;
}

void CWebSession::SetValue(const char* name, const char* value)
{
    if (!name || !value)
        return;
    if (CTextTuple* existing = values->FindByText1(name))
        existing->SetText2(value);
    else
        values->Add(new CTextTuple(name, value));
}

void CWebSession::RemoveValue(const char* name)
{
    if (CTextTuple* existing = values->FindByText1(name)) {
        values->Remove(existing);
        delete existing;
    }
}

void CWebSession::ClearValues()
{
    values = std::make_unique<CTextTupleList>();
}

void CWebSession::RenewId(time_t now)
{
    started = now;
    // GetId generates only when the id is empty, so it is cleared first; the values stay.
    id.clear();
    GetId();
}

const char* CWebSession::GetValue(const char* name) const
{
    const CTextTuple* found = values->FindByText1(name);
    return found ? found->GetText2() : nullptr;
}

bool CWebSession::IsLoggedIn() const
{
    const char* state = GetValue("loggedin");
    return state && strcasecmp(state, "yes") == 0;
}
