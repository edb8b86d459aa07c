// The application's preferences: the "prefs.xml" store plus the folder of the catalogue
// databases ("dbpath") and the switch of the main window's background picture ("showbkimage").
// Deleting the object stores both and writes the file (atomically, through the store).
//
// The stored folder text "database" (any case) names the folder "database" beside prefs.xml,
// as older files have it; a missing "dbpath" takes the default folder the application gives,
// which is the user's data folder ($XDG_DATA_HOME/tovix).
#pragma once

#include "core/CPrefsStore.h"

#include <cstdint>
#include <string>

class CAppPrefs : public CPrefsStore
{
public:
    static constexpr int32_t kPathSize = 1024;

    // Reads "prefs.xml" from `folder`; `defaultDatabasePath` is the database folder when the
    // file names none (null: "database" in `folder`). The folder text "database" names the
    // folder beside `databaseBase` (null: `folder`), where the file was written.
    CAppPrefs(const char* folder, const char* defaultDatabasePath = nullptr, const char* databaseBase = nullptr);
    ~CAppPrefs() override;

    // Null changes nothing; the folder text read at start stays as it was.
    virtual void SetDatabasePath(const char* text);
    virtual const char* GetDatabasePath();
    virtual bool GetShowBackgroundImage();
    virtual void SetShowBackgroundImage(bool flag);
    // The folder text as read at start; the expanded "database" ends in a separator.
    virtual const char* GetDatabaseFolder();

    // $XDG_DATA_HOME/tovix (or ~/.local/share/tovix), without a trailing separator.
    static std::string UserDataFolder();

private:
    char databasePath[kPathSize] = {};
    bool showBackgroundImage = false;
    char databaseFolder[kPathSize] = {};
};
