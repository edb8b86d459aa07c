#include "app/CTovixApp.h"
#include "app/UDialogSplashScreen.h"

#include "app/CAppPrefs.h"
#include "app/CAppServices.h"
#include "app/CAppTrayIcon.h"
#include "app/CCatalogueBackup.h"
#include "app/SystemReason.h"
#include "core/BusCodes.h"
#include "app/UDialogInfo.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/XmpIptcPresetEntry.h"
#include "import/CImportDialogFactory.h"
#include "core/ApplicationGlobals.h"
#include "core/AsciiText.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CDirectoryOps.h"
#include "core/CFileOps.h"
#include "core/CHttpClient.h"
#include "core/CLanguageStore.h"
#include "core/CPtrList.h"
#include "core/CSecurityAttributes.h"
#include "core/CStringObject.h"
#include "core/LocalTimestamp.h"
#include "export/dialogs/CEditProgramList.h"
#include "grabber/CUrlDatabase.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/PreviewQuality.h"
#include "patterns/CCategoryDatabase.h"
#include "platform/Windows.h"
#include "ui/CFloatRange.h"
#include "ui/CPrinter.h"
#include "ui/CTheme.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialog.h"
#include "ui/UMenuBar.h"
#include "views/browse/sidepanel/USidePanelView.h"
#include "views/organise/library/CLibraryDataAdapter.h"
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"
#include "views/organise/keywords/USwitchableEditKeyWordsView.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Texts of the database folder check (lang.xml).
constexpr int32_t kTextFolderUnusable = 1390;   // "%s" folder, "%s" reason; asks for another
constexpr int32_t kTextChooseFolder = 1391;     // title of the folder chooser
constexpr int32_t kTextUseBackup = 1960;        // "%s" the backup's folder name; asks to use it
constexpr int32_t kTextDamaged = 1961;          // reason: the catalogue is damaged
constexpr int32_t kTextDiskFull = 1973;         // reason: the folder's disk is full
constexpr int32_t kTextCatalogueDiskFull = 1963;   // alert at start: "%s" the folder
constexpr int32_t kTextLanguageFileDamaged = 1965;  // "%s" the file
constexpr int32_t kTextDataFolderReadOnly = 1971;   // "%s" the folder
constexpr int32_t kTextNoFolderSet = 2087;
constexpr int32_t kTextNotAFolder = 2088;
constexpr int32_t kTextNoCatalogueLeft = 1990;      // what was found: the file holds no catalogue
constexpr int32_t kTextPrefsDamaged = 1991;         // "%s" the settings file, "%s" where it is kept
constexpr int32_t kTextNewCatalogueAfterDamagedPrefs = 1992;   // "%s" the folder
constexpr int32_t kTextCheckingCatalogue = 1993;    // "%s" percent done, "%s" seconds so far
constexpr int32_t kTextOpeningCatalogue = 1994;     // "%s" seconds so far
constexpr int32_t kTextCheckNotDone = 2120;         // the catalogue's check was ended early
constexpr int32_t kTextCheckingBackup = 2121;       // "%s" the backup, "%s" percent, "%s" seconds
constexpr int32_t kTextSettingsNotSaved = 2123;     // "%s" the settings file

// The catalogue file's stamp when this program last closed it (CatalogueStamp).
constexpr char kClosedStampKey[] = "catalogue.closedstamp";
// 1 from a start whose check of the catalogue was ended early until a check has passed.
constexpr char kCheckOwedKey[] = "catalogue.checkowed";

std::unique_ptr<CBoundedCounter> NewCounter(int32_t value, int32_t lower, int32_t upper)
{
    auto counter = std::make_unique<CBoundedCounter>(value);
    counter->SetLower(lower);
    counter->SetUpper(upper);
    return counter;
}

// The text with its "%s" replaced by the values in order (values the text has no place for
// are added after it): the values are paths and reasons, never read as a format.
std::string Format(const char* text, std::initializer_list<std::string> values)
{
    std::string result = text ? text : "";
    size_t at = 0;
    for (const std::string& value : values) {
        at = result.find("%s", at);
        if (at == std::string::npos) {
            result += " " + value;
            continue;
        }
        result.replace(at, 2, value);
        at += value.size();
    }
    return result;
}

// A reason the folder cannot be used is never empty (empty means usable), also without texts.
std::string ReasonText(int32_t id, const char* fallback)
{
    const char* text = ui::LanguageText(id);
    return text && *text ? text : fallback;
}

// A folder the owner keeps without write permission (honoured even where this process could
// write anyway), or one this process may not write.
bool IsReadOnlyFolder(const std::string& folder)
{
    struct stat info{};
    return ::stat(folder.c_str(), &info) == 0 && (!(info.st_mode & S_IWUSR) || ::access(folder.c_str(), W_OK) != 0);
}

// True when the file has any of the catalogue's main tables.
bool HasCatalogueTables(sqlite3* db)
{
    bool found = false;
    sqlite3_exec(
        db, "select 1 from sqlite_master where type='table' and name in ('medien','files','exifiptc') limit 1;",
        [](void* flag, int, char**, char**) {
            *static_cast<bool*>(flag) = true;
            return 0;
        },
        &found, nullptr);
    return found;
}

// Bytes this process has read from files so far (Linux's count of the process's reads).
uint64_t BytesReadByProcess()
{
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (!io)
        return 0;
    unsigned long long bytes = 0;
    char line[128];
    while (std::fgets(line, sizeof line, io))
        if (std::sscanf(line, "rchar: %llu", &bytes) == 1)
            break;
    std::fclose(io);
    return bytes;
}

// True when the folder holds a catalogue file with something in it.
bool HasCatalogueFile(const std::string& folder)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(folder) / CMainCatalog::kFileName, error);
    return !error && size > 0;
}

// True when two catalogue stamps name the same file (device and inode), whatever it holds now.
bool SameFile(const std::string& stamp, const std::string& other)
{
    const auto fileOf = [](const std::string& text) {
        const size_t first = text.find(':');
        return first == std::string::npos ? std::string() : text.substr(0, text.find(':', first + 1));
    };
    return !stamp.empty() && !other.empty() && fileOf(stamp) == fileOf(other);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

CTovixApp::CTovixApp(HINSTANCE instance) : CApplicationBase(instance)
{
    auto* attributes = new CSecurityAttributes();
    SetSecurityAttributes(attributes);
    SECURITY_ATTRIBUTES* nullDacl = attributes->GetNullDaclAttributes();

    defaultAdjustments = ImageAdjustments::Neutral();
    defaultAdjustmentsCopy = defaultAdjustments;

    leftColumnWidth = NewCounter(0, 0, 100);
    middleColumnWidth = NewCounter(0, 0, 100);
    middleColumnRoom = NewCounter(200, 0, 100);
    rawPluginVersionText = std::make_unique<CStringObject>("---");
    broadcastTable = std::make_unique<CBroadcastTable>();
    sortOrderFirst = NewCounter(0, 0, 7);
    sortOrderSecond = NewCounter(0, 0, 7);
    SetVersionText(kVersion);

    const std::string dataFolder = CAppPrefs::UserDataFolder();
    userDataFolder = dataFolder;
    bool oldPrefs = false;
    storeFolder = PreparePrivateFolder(GetProgramFolder(), dataFolder, &oldPrefs);
    dataFolderReadOnly = storeFolder == dataFolder && IsReadOnlyFolder(dataFolder);
    // A "database" folder named by preferences from the program folder stays the one beside it.
    prefs = std::make_unique<CAppPrefs>(storeFolder.c_str(), dataFolder.c_str(), oldPrefs ? GetProgramFolder() : nullptr);
    prefs->SetSecurityAttributes(nullDacl);
    prefs->SetReadOnly(dataFolderReadOnly);

    preview_quality::SetLevel(prefs->GetInt("dlgprefs.quality", 2));
    if (CTheme* theme = GetTheme()) {
        theme->SetPrefs(prefs.get());
        theme->LoadSettings();
    }
    SetPrefs(prefs.get());

    sortOrderFirst->Set(std::clamp(prefs->GetInt("sortorder.first", 0), 0, 7));
    sortOrderSecond->Set(std::clamp(prefs->GetInt("sortorder.second", 0), 0, 7));

    if (g_languageStore)
        g_languageStore->SelectLanguageByKey(prefs->GetString("dlgprefs.lang", "de"));
    // The file, folder and colour choosers speak the same language.
    platform::SetStandardDialogLanguage(prefs->GetString("dlgprefs.lang", "de"));

}

bool CTovixApp::Start()
{
    if (services)
        return IsStarted();
    services = std::make_unique<CAppServices>(this, rawPluginVersionText.get(), prefs->GetInt("readxmpsidecar", 1));
    services->SetPrefs(prefs.get());
    services->ScanDrives();
    // The address history is the user's: beside the preferences in the private data folder.
    urlDatabase = std::make_unique<CUrlDatabase>(new CStringObject(storeFolder.c_str()));
    if (g_controler)
        g_controler->AddListener(services.get());
    // The external program per extension needs the registry with the plug-ins' extensions.
    externalPrograms = std::make_unique<CEditProgramList>(this);
    externalPrograms->Load();

    if (!OpenCatalogue())
        return false;
    EnsureStandardXmpIptcPreset();
    // The one keyword adapter exists before any view; every broadcast change reloads its list.
    keywordAdapter = std::make_unique<CKeyWordsViewDataAdapter>(this);
    broadcastTable->Add(keywordAdapter.get(), bus::kReloadLastKeywordList, 0, 0);
    importDialogs = std::make_unique<CImportDialogFactory>(this);
    if (g_controler)
        g_controler->AddListener(this);
    if (auto* splash = dynamic_cast<UDialogSplashScreen*>(startupWindow))
        splash->Repaint();
    return true;
}

bool CTovixApp::OpenCatalogue()
{
    // The splash stays above every window: a question or alert must not open behind it.
    const auto hideSplash = [this] {
        if (auto* splash = dynamic_cast<UDialogSplashScreen*>(startupWindow))
            splash->HideForGood();
    };
    // Settings that could not be read may have named the catalogue's folder: a new, empty
    // catalogue is made only when the person says so (once), else the folder is chosen.
    bool askBeforeNew = prefs->IsDamaged();
    for (;;) {
        const std::string folder = prefs->GetDatabasePath();
        std::string damage;
        const std::string reason =
            CheckDatabaseFolder(folder, &damage, prefs->GetString(kClosedStampKey, ""),
                                [this](const std::string& file) { return CheckCatalogueWithProgress(file); },
                                prefs->GetInt(kCheckOwedKey, 0) != 0);
        if (startAbandoned)
            return false;   // a termination request ended the check
        if (reason.empty() && askBeforeNew && !HasCatalogueFile(folder)) {
            askBeforeNew = false;
            hideSplash();
            const bool makeNew = AskQuestion(new CStringObject(
                Format(ui::LanguageText(kTextNewCatalogueAfterDamagedPrefs), {folder}).c_str()));
            if (startAbandoned)
                return false;
            if (!makeNew) {
                const char* chosen = BrowseForFolder(ui::LanguageText(kTextChooseFolder), folder.c_str(), true, nullptr);
                if (!chosen || !*chosen)
                    return false;
                prefs->SetDatabasePath(chosen);
                continue;
            }
        }
        if (reason.empty())
            break;
        if (startAbandoned)
            return false;
        std::fprintf(stderr, "tovix: the catalogue folder %s cannot be used: %s %s\n", folder.c_str(), reason.c_str(),
                     damage.c_str());
        if (!damage.empty()) {
            // Checked while the splash still tells how far; the question comes after it.
            const std::string backup = FindSoundBackupWithProgress(folder);
            hideSplash();
            const std::string dated = std::filesystem::path(backup).parent_path().filename().string();
            std::string kept;
            const bool useBackup =
                !backup.empty() &&
                AskQuestion(new CStringObject(Format(ui::LanguageText(kTextUseBackup), {dated}).c_str()));
            if (startAbandoned)
                return false;
            if (useBackup) {
                if (CCatalogueBackup::RestoreBackup(backup, folder, &kept)) {
                    std::fprintf(stderr, "tovix: the catalogue was replaced by the backup %s; the damaged file is %s\n",
                                 backup.c_str(), kept.c_str());
                    continue;
                }
                std::fprintf(stderr, "tovix: the backup %s could not be put in the catalogue's place\n", backup.c_str());
            }
        }
        hideSplash();
        const std::string question = Format(ui::LanguageText(kTextFolderUnusable), {folder, reason});
        const bool chooseAnother = AskQuestion(new CStringObject(question.c_str()));
        if (startAbandoned)
            return false;   // unanswered: damage found stays owed
        if (!chooseAnother) {
            // The person keeps the damaged file: that answer stands, the next start asks no more.
            if (!damage.empty())
                prefs->SetInt(kCheckOwedKey, 0, 0);
            return false;
        }
        const char* chosen = BrowseForFolder(ui::LanguageText(kTextChooseFolder), folder.c_str(), true, nullptr);
        if (!chosen || !*chosen)
            return false;
        prefs->SetDatabasePath(chosen);
    }
    const std::string folder = prefs->GetDatabasePath();
    if (CDirectoryOps::IsDiskFull(folder.c_str())) {
        std::fprintf(stderr, "tovix: the disk holding the catalogue folder %s is full\n", folder.c_str());
        hideSplash();
        ShowAlert(new CStringObject(Format(ui::LanguageText(kTextCatalogueDiskFull), {folder}).c_str()));
        if (startAbandoned)
            return false;
    }
    // Opening brings an older file up to date (columns, indexes, the keyword texts' index):
    // minutes, once, for a large catalogue, shown on the splash meanwhile.
    const bool mapped = (prefs->GetInt("use_memorymapped_io", 0) & 1) != 0;
    WaitShowingStatus(
        [&](const std::atomic<bool>&) {
            catalogue = std::make_unique<CMainCatalog>(folder.c_str(), mapped);
        },
        [](int64_t seconds) { return Format(ui::LanguageText(kTextOpeningCatalogue), {std::to_string(seconds)}); },
        false);
    return true;
}

void CTovixApp::AbandonStart()
{
    if (IsStarted())
        return;
    startAbandoned = true;
    if (UDialog* question = UDialog::GetCurrentDialog())
        question->Close(0);
}

void CTovixApp::WaitShowingStatus(const std::function<void(const std::atomic<bool>& stop)>& work,
                                  const std::function<std::string(int64_t seconds)>& status, bool canGoOn)
{
    auto* splash = dynamic_cast<UDialogSplashScreen*>(startupWindow);
    std::atomic<bool> stop{false}, done{false};
    std::thread worker([&] {
        work(stop);
        done = true;
    });
    const auto began = std::chrono::steady_clock::now();
    while (!done) {
        // What ends within a moment needs no words.
        const auto waited = std::chrono::steady_clock::now() - began;
        if (splash && waited > std::chrono::milliseconds(300)) {
            splash->SetStatusText(status(std::chrono::duration_cast<std::chrono::seconds>(waited).count()));
            // Peeking also answers a termination request: the start then ends at once.
            if ((splash->TakeGoOnRequest() || startAbandoned) && canGoOn)
                stop = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    worker.join();
    if (splash)
        splash->SetStatusText({});
}

std::string CTovixApp::CheckFile(const std::string& file, const std::atomic<bool>* stop, bool* stopped)
{
    return CCatalogueBackup::QuickCheck(file, stop, stopped);
}

std::string CTovixApp::CheckFileWithProgress(
    const std::string& file, bool* stopped,
    const std::function<std::string(uint64_t percent, int64_t seconds)>& statusText)
{
    std::error_code error;
    const uint64_t fileBytes = std::filesystem::file_size(file, error);
    const uint64_t readBefore = BytesReadByProcess();
    std::string found;
    WaitShowingStatus(
        [&](const std::atomic<bool>& stop) { found = CheckFile(file, &stop, stopped); },
        [&](int64_t seconds) {
            // The check reads the file once: the bytes this process has read since tell how far.
            const uint64_t read = BytesReadByProcess() - readBefore;
            return statusText(fileBytes ? std::min<uint64_t>(99, read * 100 / fileBytes) : 0, seconds);
        },
        true);
    return found;
}

std::string CTovixApp::CheckCatalogueWithProgress(const std::string& file)
{
    bool stopped = false;
    std::fprintf(stderr, "tovix: the catalogue %s was not closed cleanly, is new here or still owes a check; it is "
                         "checked\n",
                 file.c_str());
    const std::string found = CheckFileWithProgress(file, &stopped, [](uint64_t percent, int64_t seconds) {
        return Format(ui::LanguageText(kTextCheckingCatalogue), {std::to_string(percent), std::to_string(seconds)});
    });
    // Owed until a check has found the file sound: the next start checks again, whatever its
    // stamp. Damage found stays owed until the person has answered its question.
    catalogueCheckOwed = stopped;
    prefs->SetInt(kCheckOwedKey, stopped || !found.empty() ? 1 : 0, 0);
    if (stopped && startAbandoned)
        std::fprintf(stderr, "tovix: the check of the catalogue was ended by a termination request; the next start "
                             "checks again\n");
    else if (stopped)
        std::fprintf(stderr, "tovix: the check of the catalogue was ended by the person; the start goes on and the "
                             "next start checks again\n");
    return found;
}

std::string CTovixApp::FindSoundBackupWithProgress(const std::string& folder)
{
    for (const std::string& copy : CCatalogueBackup::BackupCopies(folder)) {
        const std::string dated = std::filesystem::path(copy).parent_path().filename().string();
        bool stopped = false;
        const std::string found = CheckFileWithProgress(copy, &stopped, [&](uint64_t percent, int64_t seconds) {
            return Format(ui::LanguageText(kTextCheckingBackup),
                          {dated, std::to_string(percent), std::to_string(seconds)});
        });
        if (stopped) {
            std::fprintf(stderr, "tovix: the check of the backups was ended by %s; none is offered\n",
                         startAbandoned ? "a termination request" : "the person");
            return {};
        }
        if (found.empty())
            return copy;
        std::fprintf(stderr, "tovix: the backup %s is damaged too: %s\n", copy.c_str(), found.c_str());
    }
    return {};
}

std::string CTovixApp::CatalogueStamp(const std::string& folder)
{
    struct stat info{};
    if (folder.empty() || ::stat((std::filesystem::path(folder) / CMainCatalog::kFileName).c_str(), &info) != 0)
        return {};
    char text[160];
    std::snprintf(text, sizeof text, "%llu:%llu:%lld:%lld.%09ld:%lld.%09ld", (unsigned long long)info.st_dev,
                  (unsigned long long)info.st_ino, (long long)info.st_size, (long long)info.st_mtim.tv_sec,
                  info.st_mtim.tv_nsec, (long long)info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    return text;
}

std::string CTovixApp::CheckDatabaseFolder(const std::string& folder, std::string* damage,
                                           const std::string& closedStamp,
                                           const std::function<std::string(const std::string&)>& checkWhole,
                                           bool checkOwed)
{
    namespace fs = std::filesystem;
    if (folder.empty())
        return ReasonText(kTextNoFolderSet, "no folder is set");
    std::error_code error;
    const bool existed = fs::exists(folder, error);
    fs::create_directories(folder, error);
    if (error && !fs::is_directory(folder))
        return system_reason::OfError(error.value());
    if (!fs::is_directory(folder))
        return ReasonText(kTextNotAFolder, "it is not a folder");
    if (!existed)
        ::chmod(folder.c_str(), S_IRWXU);   // a folder made here is the user's own; one chosen keeps its mode
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return system_reason::OfError(errno);
    const std::string file = (fs::path(folder) / CMainCatalog::kFileName).string();
    if (!fs::exists(file, error)) {
        // A catalogue begun on a full disk would be used with part of its tables.
        if (CDirectoryOps::IsDiskFull(folder.c_str()))
            return ReasonText(kTextDiskFull, "its disk is full");
        return {};
    }
    if (::access(file.c_str(), R_OK | W_OK) != 0)
        return std::string(CMainCatalog::kFileName) + ": " + system_reason::OfError(errno);
    sqlite3* db = nullptr;
    std::string reason;
    bool emptied = false;
    CSqliteDatabase::PrepareLibrary();   // this may be the process's first use of SQLite
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        reason = db ? sqlite3_errmsg(db) : "cannot open";
    } else {
        sqlite3_busy_timeout(db, 5000);
        // Reading the schema is what fails on a file that is no SQLite database.
        rc = sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            reason = sqlite3_errmsg(db);
        else
            emptied = !HasCatalogueTables(db);
    }
    sqlite3_close(db);
    // On a full disk even the opening fails (its log files cannot be made): that is the cause.
    if (!reason.empty() && CDirectoryOps::IsDiskFull(folder.c_str()))
        return ReasonText(kTextDiskFull, "its disk is full");
    // A file that is no database any more, or damaged at its start, is damage a backup can mend.
    std::string found = (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB ? reason : std::string();
    if (!reason.empty() && found.empty())
        return std::string(CMainCatalog::kFileName) + ": " + system_reason::OfDatabase(rc);
    // A file without the catalogue's tables (emptied, or cut to 0 bytes) is damage where a
    // backup or the stamp of a clean close shows that a catalogue lived in it; otherwise it is
    // what a first start left before it made the tables, and becomes the new catalogue.
    if (emptied) {
        // Any backup, sound or not, was made of a catalogue here (none is read for that).
        if (CCatalogueBackup::BackupCopies(folder).empty() && !SameFile(closedStamp, CatalogueStamp(folder)))
            return {};
        found = ReasonText(kTextNoCatalogueLeft, "the file holds no catalogue any more");
    }
    if (found.empty() && !checkOwed && !closedStamp.empty() && closedStamp == CatalogueStamp(folder))
        return {};
    if (found.empty())
        found = checkWhole ? checkWhole(file) : CCatalogueBackup::QuickCheck(file);
    if (found.empty())
        return {};
    if (damage)
        *damage = found;
    return ReasonText(kTextDamaged, "the catalogue in it is damaged");
}

std::string CTovixApp::PreparePrivateFolder(const std::string& programFolder, const std::string& dataFolder,
                                            bool* oldPrefs)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (oldPrefs)
        *oldPrefs = false;
    fs::create_directories(dataFolder, error);
    if (!fs::is_directory(dataFolder, error))
        return programFolder;
    // Nobody else's; the owner's own permissions stay as the owner set them (a folder kept
    // read-only is used read-only).
    fs::permissions(dataFolder, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, error);
    if (programFolder.empty() || fs::equivalent(programFolder, dataFolder, error))
        return dataFolder;
    bool prefsTaken = false;
    for (const char* name : {"prefs.xml", CCategoryDatabase::kFileName, CUrlDatabase::kFileName}) {
        const fs::path old = fs::path(programFolder) / name;
        const fs::path kept = fs::path(dataFolder) / name;
        if (fs::exists(kept, error) || !fs::is_regular_file(old, error))
            continue;
        // A database through SQLite, so that what its write-ahead log holds comes along.
        const bool copied = fs::path(name).extension() == ".db"
                                ? CCatalogueBackup::CopyDatabase(old.string(), kept.string(), nullptr, 0)
                                : fs::copy_file(old, kept, error);
        if (!copied)
            continue;
        fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
        prefsTaken = prefsTaken || std::string(name) == "prefs.xml";
    }
    if (oldPrefs)
        *oldPrefs = prefsTaken;
    return dataFolder;
}

namespace {

// An older version wrote the metadata dialog's texts into the photo files, and kept a record of
// the files while it did ("pendingwriteback.txt" in the data folder: "P <path>" a file, the
// backslash and the line end escaped). What one ended on the way left goes without a question:
// the record, and the hidden copies it left beside those files (not those of a program that
// runs). The texts are in the catalogue; this version writes none into the person's files.
void RemoveOldWriteBackRecord(const std::string& dataFolder)
{
    if (dataFolder.empty())
        return;
    const std::filesystem::path record = std::filesystem::path(dataFolder) / "pendingwriteback.txt";
    std::ifstream in(record, std::ios::binary);
    if (!in)
        return;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 3 || line.compare(0, 2, "P ") != 0)
            continue;
        std::string path;
        for (size_t i = 2; i < line.size(); ++i)
            path += line[i] == '\\' && i + 1 < line.size() ? (line[++i] == 'n' ? '\n' : line[i]) : line[i];
        CFileOps::RemoveStaleTemporaries(std::filesystem::path(path).parent_path().string());
    }
    in.close();
    std::error_code error;
    std::filesystem::remove(record, error);
}

}  // namespace

void CTovixApp::PostStartNotices()
{
    std::vector<std::string> notices;
    if (IsLanguageFileDamaged())
        notices.push_back(Format(ui::LanguageText(kTextLanguageFileDamaged), {std::string(GetProgramFolder()) + "lang.xml"}));
    if (dataFolderReadOnly)
        notices.push_back(Format(ui::LanguageText(kTextDataFolderReadOnly), {userDataFolder}));
    if (catalogueCheckOwed)
        notices.push_back(ui::LanguageText(kTextCheckNotDone));
    if (prefs->IsDamaged())
        notices.push_back(Format(ui::LanguageText(kTextPrefsDamaged),
                                 {prefs->FilePath(), std::filesystem::path(prefs->DamagedCopy()).filename().string()}));
    RemoveOldWriteBackRecord(userDataFolder);
    for (const std::string& notice : notices) {
        std::fprintf(stderr, "tovix: %s\n", notice.c_str());
        bus::Post<bus::kAlert>(0, reinterpret_cast<BusWord>(mainWindow), std::make_unique<CStringObject>(notice.c_str()));
    }
}

int CTovixApp::EnsureStandardXmpIptcPreset()
{
    if (!catalogue)
        return SQLITE_MISUSE;
    CScopedConnection conn(catalogue.get(), true);
    int rc = conn.OpenResult();
    if (rc == SQLITE_OK) {
        CPtrList presets(true);
        catalogue->ListXmpIptcPresets(conn.get(), &presets);
        bool found = false;
        for (void* item = presets.Iterate(true); item && !found; item = presets.Iterate(false)) {
            const auto* preset = static_cast<const XmpIptcPresetInfo*>(item);
            found = preset->name[0] && preset->deleteable == 0 && ascii::EqualsNoCase(preset->name, "Standard");
        }
        if (!found) {
            rc = catalogue->Query("insert into xmpiptc_assignments (presetname, deleteable) values (?,0);",
                                  {"Standard"}, conn.get());
            if (rc == SQLITE_OK) {
                const int64_t id = catalogue->LastInsertRowId(conn.get());
                if (id > 0)
                    rc = catalogue->Query(
                        "insert into xmpiptc_assignments_entry (fk_id_xmpiptc_assignments) values (?);", {id},
                        conn.get());
            }
        }
    }
    return rc;
}

void CTovixApp::StopWorkers()
{
    if (g_controler) {
        g_controler->RemoveListener(this);
        if (services)
            g_controler->RemoveListener(services.get());
    }
    importDialogs.reset();
    // The adapters' workers call the views directly: they stop before the views go.
    if (broadcastTable && keywordAdapter) broadcastTable->Remove(keywordAdapter.get());
    keywordAdapter.reset();
    if (broadcastTable && libraryAdapter) broadcastTable->Remove(libraryAdapter.get());
    if (libraryAdapter && g_controler) g_controler->RemoveListener(libraryAdapter.get());
    libraryAdapter.reset();
    if (broadcastTable)
        if (UControl* grid = GetView(view_id::kFolderContent)) broadcastTable->Remove(grid);
    if (broadcastTable)
        if (USidePanelView* panel = GetSidePanel())
            if (panel->GetEditKeywordsView()) broadcastTable->Remove(panel->GetEditKeywordsView());
    DeleteViews();
}

CTovixApp::~CTovixApp()
{
    // Normally done already: a worker calling this object while its destructor runs would
    // call into an object that is no longer whole.
    StopWorkers();
    const bool used = IsStarted();
    if (startupWindow) {
        // The splash is a dialog of this program: it goes while the bus and theme still exist,
        // and leaves the bus that the frame put it on.
        if (g_controler)
            g_controler->RemoveListener(startupWindow);
        delete startupWindow;
        startupWindow = nullptr;
    }
    CloseInfoWindow();
    if (catalogue)
        CloseCatalogue();
    if (prefs) {
        prefs->SetInt("sortorder.first", sortOrderFirst->Get(), 0);
        prefs->SetInt("sortorder.second", sortOrderSecond->Get(), 0);
        // Settings that cannot be saved (a full disk) are lost with the close: the person hears it.
        if (used && !prefs->WriteFile())
            MessageBoxA(nullptr, Format(ui::LanguageText(kTextSettingsNotSaved), {prefs->FilePath()}).c_str(), "Tovix ",
                        MB_ICONWARNING);
    }
    // The theme and the base keep the preferences only as pointers: they let go before the
    // members (the preferences last of them) are deleted.
    if (GetTheme())
        GetTheme()->SetPrefs(nullptr);
    SetPrefs(nullptr);
}

void CTovixApp::CloseInfoWindow()
{
    if (infoWindow)
        infoWindow->CloseAndRelease();
    infoWindow.reset();
}

void CTovixApp::CloseCatalogue()
{
    // Every worker has stopped: the write-ahead log goes back into the catalogue file, so that
    // the file alone is the whole catalogue (a copy or a backup of it misses nothing).
    if (CScopedConnection conn(catalogue.get()); conn)
        catalogue->Query("PRAGMA wal_checkpoint(TRUNCATE);", {}, conn.get());
    catalogue.reset();
    // The next start need not read the whole file again while it stays as it is now, unless
    // the check it owes was never finished.
    if (prefs)
        prefs->SetString(kClosedStampKey, CatalogueStamp(prefs->GetDatabasePath()).c_str(), "");
    if (catalogueCheckOwed)
        std::fprintf(stderr, "tovix: %s\n", ui::LanguageText(kTextCheckNotDone));
}

CAppPrefs* CTovixApp::GetAppPrefs() { return prefs.get(); }
CAppServices* CTovixApp::GetServices() { return services.get(); }

bool CTovixApp::AddStandardMenuItems(CPopupMenu* menu, int32_t a, int32_t b, int32_t c)
{
    return services && services->AddStandardMenuItems(menu, a, b, c);
}
CStringObject* CTovixApp::GetRawPluginVersionText() { return rawPluginVersionText.get(); }
CMainCatalog* CTovixApp::GetCatalogue() { return catalogue.get(); }
CUrlDatabase* CTovixApp::GetUrlDatabase() { return urlDatabase.get(); }
const char* CTovixApp::GetUserDataFolder() { return userDataFolder.c_str(); }
int32_t CTovixApp::GetViewMode() { return viewMode; }
ImageAdjustments* CTovixApp::GetDefaultAdjustments() { return &defaultAdjustments; }
ImageAdjustments* CTovixApp::GetDefaultAdjustmentsCopy() { return &defaultAdjustmentsCopy; }
CFloatRange* CTovixApp::GetFloatSetting() { return sharedFactor.get(); }
CBroadcastTable* CTovixApp::GetBroadcastTable() { return broadcastTable.get(); }

CKeyWordsViewDataAdapter* CTovixApp::GetKeyWordsViewDataAdapter() { return keywordAdapter.get(); }
CBoundedCounter* CTovixApp::GetSortSelectorFirst() { return sortOrderFirst.get(); }
CBoundedCounter* CTovixApp::GetSortSelectorSecond() { return sortOrderSecond.get(); }
CFileTypeRegistry* CTovixApp::GetFileTypeRegistry() { return services ? services->GetFileTypeRegistry() : nullptr; }
CPrefsStore* CTovixApp::GetPrefsStore() { return prefs.get(); }

CBoundedCounter* CTovixApp::GetFolderColumnWidth() { return leftColumnWidth.get(); }
CBoundedCounter* CTovixApp::GetContentColumnWidth() { return middleColumnWidth.get(); }
CSecurityAttributes* CTovixApp::GetImportSecurityAttributes() { return GetSecurityAttributes(); }
HINSTANCE CTovixApp::GetDialogInstance() { return instance; }
HWND CTovixApp::GetDialogParent() { return mainWindow; }
const char* CTovixApp::GetDatabasePath() { return prefs ? prefs->GetDatabasePath() : ""; }
int32_t CTovixApp::GetLeftColumnWidth() const { return leftColumnWidth ? leftColumnWidth->Get() : 0; }
int32_t CTovixApp::GetMiddleColumnWidth() const { return middleColumnWidth ? middleColumnWidth->Get() : 0; }

CStringObject* CTovixApp::MakeTimestamp(bool withTime)
{
    return new CStringObject(LocalTimestamp(withTime).c_str());
}

bool CTovixApp::UnescapeLineBreaks(char* text, size_t capacity)
{
    if (!text || !*text || capacity == 0)
        return false;
    std::string value = text;
    ReplaceAll(value, "&#xA;", "\r\n");
    ReplaceAll(value, "&lt;BR&gt;", "\r\n");
    // Both escapes are longer than CR LF: the result always fits where the text was.
    ascii::CopyBounded(text, value.c_str(), capacity - 1);
    return true;
}

bool FetchUrlText(const char* base, const char* path, char* buffer, int32_t size, int32_t* count)
{
    if (!buffer || size <= 0)
        return false;
    try {
        CHttpClient client(nullptr);
        client.SetHost(new CStringObject(base ? base : ""));
        client.SetPath(new CStringObject(path ? path : ""));
        client.SetReadLimit(size);   // the start only: the rest is never read
        int32_t length = 0;
        if (!client.Get(nullptr, &length) || length <= 0)
            return false;
        client.CopyResponse(buffer, length);
        if (count)
            *count = length;
        return true;
    } catch (...) {
        return false;
    }
}
