// Tells whether the program runs with the rights of the system's administrator.
#pragma once

class CAdminCheck
{
public:
    CAdminCheck() = default;
    virtual ~CAdminCheck() = default;
    // True when the process acts as the administrator (effective user root); false on any
    // failure.
    virtual bool IsUserAdmin();
};
