// The security-attributes record handed to the platform wherever the program creates files,
// folders and mappings. On this system it is accepted and has no effect: files get the
// default mode. Accounts have no security identifiers here, so the identifier and access-list
// operations (which nothing in the program calls) report failure.
#pragma once

#include "platform/Kernel.h"

#include <mutex>

class CSecurityAttributes
{
public:
    CSecurityAttributes();
    CSecurityAttributes(const CSecurityAttributes&) = delete;
    CSecurityAttributes& operator=(const CSecurityAttributes&) = delete;
    virtual ~CSecurityAttributes();

    // The record with a descriptor whose access list is present and empty (everybody may
    // access), inherit flag set. Any thread may ask for it.
    SECURITY_ATTRIBUTES* GetNullDaclAttributes();

    PSID LookupSid(const char* accountName, const char* systemName);
    bool SetOwnerFromUser(const char* userName, const char* systemName);
    void SetDacl(PACL list);
    void SetSacl(PACL list);
    bool AddAllowedAce(const char* accountName, int unused, const char* systemName);

protected:
    SECURITY_ATTRIBUTES attributes{};
    SECURITY_DESCRIPTOR descriptor{};
    PSID ownerSid = nullptr;
    PACL acl = nullptr;
    int32_t aclSize = 0;

private:
    std::once_flag nullDaclMade;
};
