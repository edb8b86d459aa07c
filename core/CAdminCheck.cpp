/*
 * Forwards to IsUserAnAdmin and turns its integer result into a bool.
 */
#include "core/CAdminCheck.h"
#include "platform/Kernel.h"

bool CAdminCheck::IsUserAdmin()
{
    return IsUserAnAdmin() != FALSE;
}
