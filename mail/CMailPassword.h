// The SMTP password of the mail account, kept apart from the preferences in the file
// "mailpassword" beside them, readable and writable by the user only (mode 0600), so that
// the preferences file can be shown or shared without it. Never logged.
#pragma once

#include <string>

class CPrefsStore;

class CMailPassword
{
public:
    static constexpr const char* kFileName = "mailpassword";
    static constexpr size_t kMaxLength = 511;

    // The file beside the store's file.
    static std::string PathFor(CPrefsStore* prefs);
    // The stored password; `fallback` when there is none (no store, no file).
    static std::string Load(CPrefsStore* prefs, const char* fallback);
    // Replaces the file in one step (a new owner-only file renamed over the old one); the
    // text is cut to 511 bytes. False when it cannot be written.
    static bool Save(CPrefsStore* prefs, const char* password);
};
