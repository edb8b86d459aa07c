// A secret (a password, a key's pass phrase) kept apart from the preferences in a file of its
// own beside them, readable and writable by the user only (mode 0600), so that the
// preferences file can be shown or shared without it. Never logged.
#pragma once

#include <string>

class CPrefsStore;

class CSecretFile
{
public:
    static constexpr size_t kMaxLength = 511;

    // The file of that name beside the store's file.
    static std::string PathFor(CPrefsStore* prefs, const char* fileName);
    // The stored secret; `fallback` when there is none (no store, no file).
    static std::string Load(CPrefsStore* prefs, const char* fileName, const char* fallback);
    // Replaces the file in one step (a new owner-only file renamed over the old one); the
    // text is cut to 511 bytes. False when it cannot be written.
    static bool Save(CPrefsStore* prefs, const char* fileName, const char* secret);
};
