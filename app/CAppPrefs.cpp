/*
 * Loads the database folder and the background picture switch from the preference store at
 * construction and puts them back at destruction. Two copies of the folder text are kept: the
 * setter changes only databasePath, which is the one saved, while databaseFolder keeps the value
 * of the start.
 */
#include "app/CAppPrefs.h"

#include "core/AsciiText.h"

#include <cstdlib>
#include <cstring>

namespace {

// Null or empty text stays empty, so that it doesn't turn into the root folder "/".
std::string WithSeparator(const char* folder)
{
    std::string text = folder ? folder : "";
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

}  // namespace

CAppPrefs::CAppPrefs(const char* folder, const char* defaultDatabasePath, const char* databaseBase)
    : CPrefsStore(folder)
{
    const std::string local = WithSeparator(databaseBase ? databaseBase : folder) + "database";
    const char* fallback = defaultDatabasePath && *defaultDatabasePath ? defaultDatabasePath : local.c_str();
    const std::string value = GetString("dbpath", fallback);
    ascii::CopyBounded(databasePath, value.c_str(), kPathSize - 1);
    ascii::CopyBounded(databaseFolder, value.c_str(), kPathSize - 1);
    // With the base "/a" the path becomes "/a/database" and the folder "/a/database/". The
    // destructor then stores the full path, so the short word is not written back.
    if (ascii::EqualsNoCase(value.c_str(), "database")) {
        ascii::CopyBounded(databasePath, local.c_str(), kPathSize - 1);
        ascii::CopyBounded(databaseFolder, (local + "/").c_str(), kPathSize - 1);
    }
    showBackgroundImage = GetInt("showbkimage", 0) == 1;
}

// The values go into the store here because the base class destructor, which runs afterwards, can
// no longer see these members.
CAppPrefs::~CAppPrefs()
{
    SetString("dbpath", databasePath, nullptr);
    SetInt("showbkimage", showBackgroundImage ? 1 : 0, 0);
}

void CAppPrefs::SetDatabasePath(const char* text)
{
    if (text)
        ascii::CopyBounded(databasePath, text, kPathSize - 1);
}

const char* CAppPrefs::GetDatabasePath() { return databasePath; }
bool CAppPrefs::GetShowBackgroundImage() { return showBackgroundImage; }
void CAppPrefs::SetShowBackgroundImage(bool flag) { showBackgroundImage = flag; }
const char* CAppPrefs::GetDatabaseFolder() { return databaseFolder; }

std::string CAppPrefs::UserDataFolder()
{
    // Only an absolute path is accepted; a relative or empty value falls through to HOME, and a
    // missing HOME to "/tmp".
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return WithSeparator(data) + "tovix";
    const char* home = std::getenv("HOME");
    return WithSeparator(home && *home ? home : "/tmp") + ".local/share/tovix";
}
