// The SMTP password of the mail account, kept apart from the preferences in the owner-only
// file "mailpassword" beside them (see CSecretFile).
#pragma once

#include <string>

class CPrefsStore;

class CMailPassword
{
public:
    static constexpr const char* kFileName = "mailpassword";

    // The file beside the store's file.
    static std::string PathFor(CPrefsStore* prefs);
    // The stored password; `fallback` when there is none (no store, no file).
    static std::string Load(CPrefsStore* prefs, const char* fallback);
    // Replaces the file in one step (a new owner-only file renamed over the old one); the
    // text is cut to 511 bytes. False when it cannot be written.
    static bool Save(CPrefsStore* prefs, const char* password);
};
