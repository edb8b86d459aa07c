/*
 * Ties the mail password to its own file name and leaves locating, reading and replacing that file
 * to CSecretFile.
 */
#include "mail/CMailPassword.h"

#include "core/CSecretFile.h"

std::string CMailPassword::PathFor(CPrefsStore* prefs)
{
    return CSecretFile::PathFor(prefs, kFileName);
}

std::string CMailPassword::Load(CPrefsStore* prefs, const char* fallback)
{
    return CSecretFile::Load(prefs, kFileName, fallback);
}

bool CMailPassword::Save(CPrefsStore* prefs, const char* password)
{
    return CSecretFile::Save(prefs, kFileName, password);
}
