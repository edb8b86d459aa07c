/*
 * Fills in and hands out one security-attributes record that points into the object itself, so the
 * object must outlive each use of the record. The first GetNullDaclAttributes call sets up the
 * descriptor, while SetDacl and SetSacl change it without a lock.
 */
#include "core/CSecurityAttributes.h"

CSecurityAttributes::CSecurityAttributes()
{
    attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    attributes.lpSecurityDescriptor = nullptr;
    attributes.bInheritHandle = TRUE;
}

CSecurityAttributes::~CSecurityAttributes()
{
    // A derived class that sets acl must allocate it with new.
    delete acl;
}

SECURITY_ATTRIBUTES* CSecurityAttributes::GetNullDaclAttributes()
{
    // The export's parallel writers all ask for the record: it is filled in once, then only read.
    std::call_once(nullDaclMade, [this] {
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        // A list that is present but null grants access to everybody; the descriptor has to be
        // initialised first.
        SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
        SetSecurityDescriptorGroup(&descriptor, nullptr, FALSE);
        SetSecurityDescriptorSacl(&descriptor, FALSE, nullptr, FALSE);
        attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
        attributes.lpSecurityDescriptor = &descriptor;
        attributes.bInheritHandle = TRUE;
    });
    return &attributes;
}

PSID CSecurityAttributes::LookupSid(const char*, const char*)
{
    return nullptr;
}

bool CSecurityAttributes::SetOwnerFromUser(const char*, const char*)
{
    return false;
}

void CSecurityAttributes::SetDacl(PACL list)
{
    SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE);
}

void CSecurityAttributes::SetSacl(PACL list)
{
    SetSecurityDescriptorSacl(&descriptor, TRUE, list, FALSE);
}

bool CSecurityAttributes::AddAllowedAce(const char*, int, const char*)
{
    return false;
}
