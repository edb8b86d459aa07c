#include "app/CTovixApp.h"
#include "core/CObjectList.h"
#include "core/CFileOps.h"

#include "app/CAppPrefs.h"
#include "app/CAppServices.h"
#include "app/CCatalogueBackup.h"
#include "app/CAppTrayIcon.h"
#include "app/CViewFactory.h"
#include "views/browse/FolderContentView.h"
#include "views/browse/tree/FolderTreeNode.h"
#include "views/organise/CLibraryDataAdapter.h"
#include "views/organise/CTimelineDateView.h"
#include "views/organise/USwitchableDatumSortView.h"
#include "views/organise/LibraryFilterView.h"
#include "views/organise/UDialogDateSortViewCalcNumImages.h"
#include "views/organise/UDialogImportVFolder.h"
#include "app/UDialogInfo.h"
#include "app/UDialogSettings.h"
#include "app/UDialogUpdate.h"
#include "export/UDialogImageExport.h"
#include "search/UDialogStartHueSort.h"
#include "ui/CInt64Range.h"
#include "export/dialogs/CEditProgramList.h"
#include "export/dialogs/UDialogAssignImagesToPattern.h"
#include "export/dialogs/UDialogCopyToVirtFolder.h"
#include "export/dialogs/UDialogCreatePreviewImages.h"
#include "export/dialogs/UDialogCreateSlideShow.h"
#include "export/dialogs/UDialogCreateThumbnails.h"
#include "export/dialogs/UDialogDeleteFiles.h"
#include "export/dialogs/UDialogDeletePreviewImages.h"
#include "export/dialogs/UDialogRearrangeFolder.h"
#include "export/dialogs/UDialogEditPrograms.h"
#include "mail/UDialogEmailAccounts.h"
#include "mail/UDialogEmailRecipients.h"
#include "app/UDialogSplashScreen.h"
#include "catalogue/CatalogTreeNode.h"
#include "catalogue/CMainCatalog.h"
#include "patterns/CCategoryDatabase.h"
#include "catalogue/XmpIptcPresetEntry.h"
#include "catalogue/import/CImportDialogFactory.h"
#include "export/dialogs/CEditProgramList.h"
#include "core/ApplicationGlobals.h"
#include "core/AsciiText.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "views/browse/sidepanel/USidePanelView.h"
#include "views/browse/sidepanel/UViewTabBar.h"
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"
#include "views/organise/keywords/UDialogConvertKeywords.h"
#include "views/organise/keywords/USwitchableEditKeyWordsView.h"
#include "views/organise/keywords/USwitchableKeyWordsView.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "core/CVirtualMachineProbe.h"
#include "grabber/CUrlDatabase.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/PreviewQuality.h"
#include "platform/Windows.h"
#include "ui/CFloatRange.h"
#include "ui/CPopupMenu.h"
#include "ui/CMenuItemList.h"
#include "ui/CPrinter.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTheme.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogAlert.h"
#include "ui/UDialogAsk.h"
#include "ui/UMenuBar.h"
#include "ui/UDialogRename.h"
#include "ui/RenameRequest.h"
#include "ui/USwitchableView.h"
#include "views/organise/metadata/GpsTextPair.h"
#include "views/organise/metadata/UDialogDms.h"
#include "views/organise/metadata/UDialogMetadata.h"
#include "views/organise/metadata/UDialogXmpIptcSettings.h"
#include "views/browse/FolderContentView.h"
#include "views/browse/tree/FolderContentSmallView.h"
#include "views/browse/tree/USwitchableMainCatalogView.h"
#include "views/organise/CLibraryDataAdapter.h"
#include "views/organise/LibraryFilterView.h"

#include <QtGlobal>
#include <curl/curl.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <openjpeg.h>
#include <openssl/crypto.h>
#include <png.h>
#include <sqlite3.h>
#include <tiffvers.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bus codes the application answers (dialogs of other parts of the program are listed in the
// report of what is still to be wired).
namespace bus {
constexpr int32_t kSettings = 47;
constexpr int32_t kRename = 49;
constexpr int32_t kRedraw = 50;
constexpr int32_t kRelayout = 51;
constexpr int32_t kNotice = 53;
constexpr int32_t kAlert = 64;
constexpr int32_t kAskYesNoCancel = 65;
constexpr int32_t kCloseMain = 71;
constexpr int32_t kRefreshInfo = 118;
constexpr int32_t kViewMode = 126;
constexpr int32_t kOpenFile = 156;
constexpr int32_t kToggleLibraryFilter = 13514;
constexpr int32_t kOpenWithProgram = 66;
constexpr int32_t kImageExport = 184;
constexpr int32_t kCopyToVirtualFolder = 195;
constexpr int32_t kCreatePreviews = 197;
constexpr int32_t kRearrangeFolder = 226;
constexpr int32_t kAssignToPattern = 201;
constexpr int32_t kDeleteFiles = 202;
constexpr int32_t kCreateThumbnails = 213;
constexpr int32_t kSlideShow = 214;
constexpr int32_t kGridsReloadPreviews = 145;
constexpr int32_t kGridsReloadFolder = 153;
constexpr int32_t kGridReloadThumbnails = 148;
constexpr int32_t kSearchReloadThumbnails = 149;
constexpr int32_t kImportIntoVirtualFolder = 179;
constexpr int32_t kCountDayImages = 224;
constexpr int32_t kEmail = 215;
constexpr int32_t kEmailAccounts = 217;
constexpr int32_t kStoredPreviews = 225;
constexpr int32_t kExternalPrograms = 250;
constexpr int32_t kKeywordConversion = 268;
constexpr int32_t kKeywordPane = 279;
constexpr int32_t kKeywordAdapter = 257;
constexpr int32_t kXmpIptcPresets = 281;
constexpr int32_t kMetadata = 192;
constexpr int32_t kGpsPosition = 240;
constexpr int32_t kOnlineUpdate = 54;
constexpr int32_t kHueSearch = 242;
}  // namespace bus

constexpr int32_t kNoticeText = 311;
constexpr int32_t kNoticeCaption = 312;
constexpr int32_t kCannotOpenText = 528;
constexpr int32_t kCannotStartProgramText = 151;   // "%s": the file

// Texts of the database folder check (lang.xml).
constexpr int32_t kTextFolderUnusable = 1390;   // "%s" folder, "%s" reason; asks for another
constexpr int32_t kTextChooseFolder = 1391;     // title of the folder chooser
constexpr int32_t kTextNewMediumRoot = 1134;    // title of the chooser of a moved medium's root

constexpr int32_t kBusyAlertText = 86;
constexpr int32_t kInfoTitleText = 82;
constexpr int32_t kTrayShowText = 515;
constexpr int32_t kTrayHideText = 516;
constexpr int32_t kTrayCancelText = 26;

// The view classes whose long jobs keep the program from closing.
constexpr const char* kBusyViews[] = {"USwitchableBildersucheView", "USwitchableMusterkonfigurationView",
                                      "USwitchableUrlGrabberView",  "USwitchableVisualSortView",
                                      "USwitchableDatumSortView",   "USwitchableHttpServerView"};
// The views whose work greys the settings and the preview cache commands.
constexpr const char* kMenuBusyViews[] = {"USwitchableHttpServerView", "USwitchableBildersucheView",
                                          "USwitchableUrlGrabberView", "USwitchableVisualSortView"};
constexpr int32_t kSettingsCommand = 40008;
constexpr int32_t kCloseCommand = 40000;
constexpr int32_t kInfoCommand = 40001;
constexpr int32_t kManualCommand = 40011;
constexpr int32_t kPageSetupCommand = 40016;
constexpr int32_t kIgnoredCommand = 20003;
// Menu commands that post a bus code (values 0, 0, no object).
constexpr struct {
    int32_t command;
    int32_t code;
} kPostingCommands[] = {{40008, bus::kSettings},        {40024, bus::kEmail},
                        {40025, bus::kEmailAccounts},   {40026, bus::kStoredPreviews},
                        {40027, bus::kExternalPrograms}, {40028, bus::kXmpIptcPresets},
                        {40012, bus::kOnlineUpdate}};
constexpr int32_t kMenuBarBitmap = 8005;

// The menu bar: three drop-downs of (command, text); command 0 is a separator, -1 ends a list.
struct MenuEntry {
    int32_t command;
    int32_t text;
};
struct MenuDescription {
    int32_t title;
    MenuEntry entries[9];
};
constexpr MenuDescription kMenus[] = {
    {250, {{40000, 251}, {-1, 0}}},
    {252, {{40008, 253}, {40027, 278}, {40028, 279}, {0, 0}, {40025, 199}, {40024, 194}, {0, 0}, {40026, 205}, {-1, 0}}},
    {260, {{40001, 261}, {0, 0}, {40011, 263}, {40012, 1392}, {-1, 0}}},
};
constexpr int32_t kPreviewCacheCommand = 40026;

CBoundedCounter* NewCounter(int32_t value, int32_t lower, int32_t upper)
{
    auto* counter = new CBoundedCounter(value);
    counter->SetLower(lower);
    counter->SetUpper(upper);
    return counter;
}

// The text with its first two "%s" replaced by the two values (a text with fewer keeps the
// rest after it): the values are paths and reasons, never read as a format.
std::string Format(const char* text, const std::string& first, const std::string& second)
{
    std::string result = text ? text : "";
    size_t at = 0;
    for (const std::string* value : {&first, &second}) {
        at = result.find("%s", at);
        if (at == std::string::npos) {
            result += " " + *value;
            continue;
        }
        result.replace(at, 2, *value);
        at += value->size();
    }
    return result;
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

    // The neutral adjustment record: every value 50 but the third (0) and the switch (1).
    static_assert(sizeof(ImageAdjustments) == 16 * sizeof(int32_t));
    int32_t values[16] = {50, 50, 0, 50, 50, 50, 50, 50, 1};
    std::memcpy(&defaultAdjustments, values, sizeof values);
    std::memcpy(&defaultAdjustmentsCopy, &defaultAdjustments, sizeof defaultAdjustments);

    leftColumnWidth = NewCounter(0, 0, 100);
    middleColumnWidth = NewCounter(0, 0, 100);
    middleColumnRoom = NewCounter(200, 0, 100);
    rawPluginVersionText = new CStringObject("---");
    broadcastTable = new CBroadcastTable();
    sortOrderFirst = NewCounter(0, 0, 7);
    sortOrderSecond = NewCounter(0, 0, 7);
    SetVersionText(kVersion);

    const std::string dataFolder = CAppPrefs::UserDataFolder();
    userDataFolder = dataFolder;
    bool oldPrefs = false;
    const std::string storeFolder = PreparePrivateFolder(GetProgramFolder(), dataFolder, &oldPrefs);
    // A "database" folder named by preferences from the program folder stays the one beside it.
    prefs = new CAppPrefs(storeFolder.c_str(), dataFolder.c_str(), oldPrefs ? GetProgramFolder() : nullptr);
    prefs->SetSecurityAttributes(nullDacl);

    preview_quality::SetLevel(prefs->GetInt("dlgprefs.quality", 2));
    if (CTheme* theme = GetTheme()) {
        theme->SetPrefs(prefs);
        theme->LoadSettings();
    }
    SetPrefs(prefs);

    sortOrderFirst->Set(std::clamp(prefs->GetInt("sortorder.first", 0), 0, 7));
    sortOrderSecond->Set(std::clamp(prefs->GetInt("sortorder.second", 0), 0, 7));

    if (g_languageStore)
        g_languageStore->SelectLanguageByKey(prefs->GetString("dlgprefs.lang", "de"));

    services = new CAppServices(this, rawPluginVersionText, prefs->GetInt("readxmpsidecar", 1));
    services->SetPrefs(prefs);
    services->ScanDrives();
    // The address history is the user's: beside the preferences in the private data folder.
    urlDatabase = new CUrlDatabase(new CStringObject(storeFolder.c_str()));
    if (g_controler)
        g_controler->AddListener(services);
    // The external program per extension needs the registry with the plug-ins' extensions.
    externalPrograms = new CEditProgramList(this);
    externalPrograms->Load();

    if (!OpenCatalogue())
        return;
    EnsureStandardXmpIptcPreset();
    // The one keyword adapter exists before any view; every broadcast change reloads its list.
    keywordAdapter = new CKeyWordsViewDataAdapter(this);
    broadcastTable->Add(keywordAdapter, 259, 0, 0);
    importDialogs = new CImportDialogFactory(this);
    if (g_controler)
        g_controler->AddListener(this);
}

bool CTovixApp::OpenCatalogue()
{
    for (;;) {
        const std::string folder = prefs->GetDatabasePath();
        const std::string reason = CheckDatabaseFolder(folder);
        if (reason.empty())
            break;
        std::fprintf(stderr, "tovix: the catalogue folder %s cannot be used: %s\n", folder.c_str(), reason.c_str());
        const std::string question = Format(ui::LanguageText(kTextFolderUnusable), folder, reason);
        if (!AskQuestion(new CStringObject(question.c_str())))
            return false;
        const char* chosen = BrowseForFolder(ui::LanguageText(kTextChooseFolder), folder.c_str(), true, nullptr);
        if (!chosen || !*chosen)
            return false;
        prefs->SetDatabasePath(chosen);
    }
    catalogue = new CMainCatalog(new CStringObject(prefs->GetDatabasePath()),
                                 (prefs->GetInt("use_memorymapped_io", 0) & 1) != 0);
    return true;
}

std::string CTovixApp::CheckDatabaseFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    if (folder.empty())
        return "no folder is set";
    std::error_code error;
    const bool existed = fs::exists(folder, error);
    fs::create_directories(folder, error);
    if (error && !fs::is_directory(folder))
        return error.message();
    if (!fs::is_directory(folder))
        return "it is not a folder";
    if (!existed)
        ::chmod(folder.c_str(), S_IRWXU);   // a folder made here is the user's own; one chosen keeps its mode
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    const std::string file = (fs::path(folder) / CMainCatalog::kFileName).string();
    if (!fs::exists(file, error))
        return {};
    if (::access(file.c_str(), R_OK | W_OK) != 0)
        return std::string(CMainCatalog::kFileName) + ": " + std::strerror(errno);
    sqlite3* db = nullptr;
    std::string reason;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        reason = db ? sqlite3_errmsg(db) : "cannot open";
    } else {
        sqlite3_busy_timeout(db, 5000);
        // Reading the schema is what fails on a file that is no SQLite database.
        if (sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
            reason = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return reason.empty() ? reason : std::string(CMainCatalog::kFileName) + ": " + reason;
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
    fs::permissions(dataFolder, fs::perms::owner_all, fs::perm_options::replace, error);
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

int CTovixApp::EnsureStandardXmpIptcPreset()
{
    if (!catalogue)
        return SQLITE_MISUSE;
    DbConnection conn{};
    conn.beginOnOpen = 1;
    conn.commitOnClose = 1;
    auto collector = std::make_unique<CRowCollector>(&conn);
    conn.collector = collector.get();
    int rc = catalogue->OpenConnection(&conn);
    if (rc == SQLITE_OK) {
        CPtrList presets(true);
        catalogue->ListXmpIptcPresets(&conn, &presets);
        bool found = false;
        for (void* item = presets.Iterate(true); item && !found; item = presets.Iterate(false)) {
            const auto* preset = static_cast<const XmpIptcPresetInfo*>(item);
            found = preset->name[0] && preset->deleteable == 0 && ascii::EqualsNoCase(preset->name, "Standard");
        }
        if (!found) {
            rc = catalogue->Query("insert into xmpiptc_assignments (presetname, deleteable) values (?,0);",
                                  {"Standard"}, &conn);
            if (rc == SQLITE_OK) {
                const int64_t id = catalogue->LastInsertRowId(&conn);
                if (id > 0)
                    rc = catalogue->Query(
                        "insert into xmpiptc_assignments_entry (fk_id_xmpiptc_assignments) values (?);", {id}, &conn);
            }
        }
    }
    catalogue->CloseConnection(&conn);
    return rc;
}

void CTovixApp::StopWorkers()
{
    if (g_controler) {
        g_controler->RemoveListener(this);
        if (services)
            g_controler->RemoveListener(services);
    }
    delete importDialogs;
    importDialogs = nullptr;
    // The adapters' workers call the views directly: they stop before the views go.
    if (broadcastTable && keywordAdapter) broadcastTable->Remove(keywordAdapter);
    delete keywordAdapter;
    keywordAdapter = nullptr;
    if (broadcastTable && libraryAdapter) broadcastTable->Remove(libraryAdapter);
    if (libraryAdapter && g_controler) g_controler->RemoveListener(libraryAdapter);
    delete libraryAdapter;
    libraryAdapter = nullptr;
    if (broadcastTable)
        if (UControl* grid = GetView(view_id::kFolderContent)) broadcastTable->Remove(grid);
    if (broadcastTable)
        if (auto* panel = dynamic_cast<USidePanelView*>(GetView(view_id::kSidePanel)))
            if (panel->GetEditKeywordsView()) broadcastTable->Remove(panel->GetEditKeywordsView());
    DeleteViews();
}

CTovixApp::~CTovixApp()
{
    // Normally done already: a worker calling this object while its destructor runs would
    // call into an object that is no longer whole.
    StopWorkers();
    if (startupWindow) {
        // The splash is a dialog of this program: it goes while the bus and theme still exist.
        delete startupWindow;
        startupWindow = nullptr;
    }
    delete sharedFactor;
    sharedFactor = nullptr;
    if (infoWindow) {
        infoWindow->CloseAndRelease();
        delete infoWindow;
        infoWindow = nullptr;
    }
    if (trayIcon) {
        trayIcon->Remove();
        delete trayIcon;
        trayIcon = nullptr;
    }
    delete menuBar;
    menuBar = nullptr;
    delete printer;
    printer = nullptr;
    delete rawPluginVersionText;
    rawPluginVersionText = nullptr;
    delete leftColumnWidth;
    delete middleColumnWidth;
    delete middleColumnRoom;
    leftColumnWidth = middleColumnWidth = middleColumnRoom = nullptr;
    delete externalPrograms;
    externalPrograms = nullptr;
    delete services;
    services = nullptr;
    delete urlDatabase;
    urlDatabase = nullptr;
    if (catalogue) {
        CheckpointCatalogue();
        delete catalogue;
        catalogue = nullptr;
    }
    delete broadcastTable;
    broadcastTable = nullptr;
    if (prefs) {
        prefs->SetInt("sortorder.first", sortOrderFirst->Get(), 0);
        prefs->SetInt("sortorder.second", sortOrderSecond->Get(), 0);
    }
    delete sortOrderFirst;
    delete sortOrderSecond;
    sortOrderFirst = sortOrderSecond = nullptr;
    if (GetTheme())
        GetTheme()->SetPrefs(nullptr);
    SetPrefs(nullptr);
    delete prefs;   // writes prefs.xml
    prefs = nullptr;
}

void CTovixApp::CheckpointCatalogue()
{
    // Every worker has stopped: the write-ahead log goes back into the catalogue file, so that
    // the file alone is the whole catalogue (a copy or a backup of it misses nothing).
    DbConnection conn{};
    auto collector = std::make_unique<CRowCollector>(&conn);
    conn.collector = collector.get();
    if (catalogue->OpenConnection(&conn) == SQLITE_OK)
        catalogue->Query("PRAGMA wal_checkpoint(TRUNCATE);", {}, &conn);
    catalogue->CloseConnection(&conn);
}

// ---- bus ----------------------------------------------------------------------------------------

namespace {

// Runs a dialog the way every dialog of the program runs: current dialog, bus listener,
// preferences, modal on the empty template 2000, off the bus.
INT_PTR RunModal(UDialog* dialog, CPrefsStore* prefs)
{
    UDialog::SetCurrentDialog(dialog);
    if (g_controler)
        g_controler->AddListener(dialog);
    dialog->SetPrefs(prefs);
    const INT_PTR result = dialog->Run(2000, true);
    if (g_controler)
        g_controler->RemoveListener(dialog);
    return result;
}

}  // namespace

bool CTovixApp::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    const auto a = int32_t(word1);
    const auto b = int32_t(word2);
    switch (code) {
    case UDialogInfo::kCloseMessage:
        if (infoWindow) {
            infoWindow->CloseAndRelease();
            delete infoWindow;
            infoWindow = nullptr;
        }
        return true;
    case bus::kSettings:
        OpenSettings(a == 1);
        return true;
    case bus::kRename: {
        auto* request = reinterpret_cast<RenameRequest*>(word3);
        if (!request)
            return true;
        auto dialog = std::make_unique<UDialogRename>(this, instance, mainWindow);
        UDialog::SetCurrentDialog(dialog.get());
        if (g_controler)
            g_controler->AddListener(dialog.get());
        dialog->SetPrefs(prefs);
        dialog->SetTarget(request);
        dialog->Run(2000, true);
        if (g_controler)
            g_controler->RemoveListener(dialog.get());
        return true;
    }
    case bus::kOnlineUpdate: {
        auto dialog = std::make_unique<UDialogUpdate>(this, instance, mainWindow);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kImageExport: {
        // The list of image copies belongs to the dialog from here on.
        auto dialog = std::make_unique<UDialogImageExport>(this, instance, mainWindow);
        dialog->SetImageList(reinterpret_cast<void*>(word3), word1, word2);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kCopyToVirtualFolder: {
        auto dialog = std::make_unique<UDialogCopyToVirtFolder>(this, instance, mainWindow);
        dialog->SetImageList(reinterpret_cast<void*>(word3), word1, word2);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kCreatePreviews: {
        std::unique_ptr<FolderTreeNode> node(reinterpret_cast<FolderTreeNode*>(word3));
        if (!node)
            return true;
        {
            auto dialog = std::make_unique<UDialogCreatePreviewImages>(this, instance, mainWindow);
            dialog->SetFolder(node.get(), word1, word2);
            RunModal(dialog.get(), prefs);
        }
        if (g_controler) {
            g_controler->Send(bus::kGridsReloadPreviews, 0, 0, 0);
            g_controler->Send(bus::kGridsReloadFolder, 0, 0, 0);
        }
        return true;
    }
    case bus::kRearrangeFolder: {
        // A medium moved on disk: the user names its new root, the dialog rewrites its paths.
        std::unique_ptr<FolderTreeNode> node(reinterpret_cast<FolderTreeNode*>(word3));
        if (!node)
            return true;
        const char* chosen = BrowseForFolder(ui::LanguageText(kTextNewMediumRoot), "/", false, mainWindow);
        if (chosen && *chosen) {
            const std::string root = chosen;
            CatalogTreeNode medium{};
            ascii::CopyBounded(medium.name, node->name, sizeof medium.name - 1);
            medium.mediumId = node->mediumId;
            medium.folderId = node->folderId;
            medium.depth = node->depth;
            auto dialog = std::make_unique<UDialogRearrangeFolder>(this, instance, mainWindow);
            dialog->SetTarget(&medium, root.c_str());
            RunModal(dialog.get(), prefs);
        }
        RefreshCatalogueView();
        return true;
    }
    case bus::kAssignToPattern: {
        if (!word3)
            return true;
        auto dialog = std::make_unique<UDialogAssignImagesToPattern>(
            this, services ? services->GetCategoryDatabase() : nullptr, instance, mainWindow);
        dialog->SetImageList(reinterpret_cast<void*>(word3), word1, word2);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kDeleteFiles: {
        auto dialog = std::make_unique<UDialogDeleteFiles>(this, instance, mainWindow);
        dialog->SetImageList(reinterpret_cast<void*>(word3), word1, word2);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kSlideShow: {
        auto dialog = std::make_unique<UDialogCreateSlideShow>(this, instance, mainWindow);
        dialog->SetImageList(reinterpret_cast<void*>(word3), word1, word2);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kCreateThumbnails: {
        {
            auto dialog = std::make_unique<UDialogCreateThumbnails>(this, instance, mainWindow);
            dialog->SetImageList(reinterpret_cast<void*>(word3), word1, word2);
            RunModal(dialog.get(), prefs);
        }
        if (g_controler) {
            g_controler->Send(bus::kGridReloadThumbnails, 0, 0, 0);
            g_controler->Send(bus::kSearchReloadThumbnails, 0, 0, 0);
        }
        return true;
    }
    case bus::kCountDayImages: {
        auto dialog = std::make_unique<UDialogDateSortViewCalcNumImages>(this, instance, mainWindow);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kImportIntoVirtualFolder: {
        // The chosen paths, the target folder id as the list's user value; deleted here.
        std::unique_ptr<CObjectList> files(reinterpret_cast<CObjectList*>(word3));
        auto dialog = std::make_unique<UDialogImportVFolder>(this, instance, mainWindow);
        dialog->SetFiles(files.get());
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kEmail: {
        auto dialog = std::make_unique<UDialogEmailRecipients>(this, instance, mainWindow);
        dialog->SetImageList(reinterpret_cast<CPtrList*>(word3), a);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kMetadata: {
        // The owning list of image copies belongs to the dialog from here on.
        auto dialog = std::make_unique<UDialogMetadata>(this, instance, mainWindow);
        dialog->SetImageList(reinterpret_cast<CPtrList*>(word3));
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kGpsPosition: {
        auto dialog = std::make_unique<UDialogDms>(this, instance, mainWindow);
        dialog->SetCursorPosition(a, b);
        dialog->SetTextPair(reinterpret_cast<GpsTextPair*>(word3));
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kKeywordConversion:
        OpenKeywordConversion();
        return true;
    case bus::kXmpIptcPresets: {
        auto dialog = std::make_unique<UDialogXmpIptcSettings>(this, instance, mainWindow);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kOpenWithProgram:
        OpenWithProgram(reinterpret_cast<CStringObject*>(word3), reinterpret_cast<HWND>(word2));
        return true;
    case bus::kHueSearch: {
        // The range with the reference picture's file id belongs to us from here on.
        std::unique_ptr<CInt64Range> reference(reinterpret_cast<CInt64Range*>(word3));
        auto dialog = std::make_unique<UDialogStartHueSort>(this, instance, mainWindow);
        if (reference)
            dialog->SetReference(reference->GetValue());
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kStoredPreviews: {
        auto dialog = std::make_unique<UDialogDeletePreviewImages>(this, instance, mainWindow);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kExternalPrograms: {
        auto dialog = std::make_unique<UDialogEditPrograms>(this, instance, mainWindow);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kEmailAccounts: {
        auto dialog = std::make_unique<UDialogEmailAccounts>(instance, mainWindow);
        RunModal(dialog.get(), prefs);
        return true;
    }
    case bus::kRedraw:
        if (mainWindow)
            RedrawWindow(mainWindow, nullptr, nullptr, 0x485);
        return true;
    case bus::kRelayout:
        if (mainWindow)
            OnSize(mainWindow, WM_SIZE, 0, 0);
        return true;
    case bus::kNotice:
        MessageBoxA(mainWindow, ui::LanguageText(kNoticeText), ui::LanguageText(kNoticeCaption), MB_ICONINFORMATION);
        return true;
    case bus::kAlert:
        ShowAlert(reinterpret_cast<CStringObject*>(word3), reinterpret_cast<HWND>(word2));
        return true;
    case bus::kAskYesNoCancel: {
        auto* text = reinterpret_cast<CStringObject*>(word3);
        auto* answer = reinterpret_cast<CBoundedCounter*>(word1);
        if (!answer) {
            delete text;
            return true;
        }
        answer->Set(AskYesNoCancel(text, reinterpret_cast<HWND>(word2)));
        return true;
    }
    case bus::kCloseMain:
        if (mainWindow)
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        return true;
    case bus::kRefreshInfo:
        if (infoWindow && infoWindow->GetHwnd() && IsWindowVisible(infoWindow->GetHwnd()))
            ShowInfo();
        return true;
    case bus::kViewMode: {
        const bool changed = a != viewMode;
        const bool relayout = int32_t(word3) != -1;
        SwitchViewMode(a, false);
        // A view that switched the mode itself asks for its tab to be shown pressed.
        if (b == 1)
            if (auto* tabs = dynamic_cast<UViewTabBar*>(GetView(view_id::kTabBar)))
                tabs->SelectButton(a);
        if (changed && relayout && mainWindow)
            OnSize(mainWindow, WM_SIZE, 0, 0);
        return true;
    }
    case bus::kOpenFile: {
        std::unique_ptr<CStringObject> path(reinterpret_cast<CStringObject*>(word3));
        if (!path)
            return true;
        if (!OpenRegisteredFile(path->CStr())) {
            auto* text = new CStringObject(ui::LanguageText(kCannotOpenText));
            if (!g_controler || !g_controler->Post(bus::kAlert, 0, reinterpret_cast<BusWord>(mainWindow),
                                                   reinterpret_cast<BusWord>(text)))
                delete text;
        }
        return true;
    }
    case bus::kToggleLibraryFilter:
        if (UControl* filter = GetView(view_id::kLibraryFilter)) {
            if (filter->IsShown())
                filter->Hide();
            else
                filter->Show();
            if (mainWindow)
                OnSize(mainWindow, WM_SIZE, 1, 1);
        }
        return true;
    default:
        break;
    }
    if (importDialogs && importDialogs->HandleMessage(code, word1, word2, word3))
        return true;
    return false;
}

bool CTovixApp::OpenSettings(bool backupReminder)
{
    auto dialog = std::make_unique<UDialogSettings>(this, instance, mainWindow);
    dialog->SetBackupReminder(backupReminder);
    RunModal(dialog.get(), prefs);
    return true;
}

void CTovixApp::OpenKeywordConversion()
{
    // A modal dialog disables the main window. Opened from inside that dialog's loop, the
    // conversion would nest a second loop under it and empty the keyword tables while that
    // dialog may be using them; it runs once the main window takes input again.
    if (mainWindow && !IsWindowEnabled(mainWindow)) {
        keywordConversionWaiting = true;
        return;
    }
    keywordConversionWaiting = false;
    if (!catalogue || catalogue->GetKeywordConversionStatus() != 0)
        return;   // converted since the request was made
    auto dialog = std::make_unique<UDialogConvertKeywords>(this, instance, mainWindow);
    RunModal(dialog.get(), prefs);
}

bool CTovixApp::OpenRegisteredFile(const char* path)
{
    if (!path || !*path)
        return false;
    // Only pictures and the other types the program lists: a path that arrives with a message
    // never starts a program or a script.
    // A folder (an export's target, say) opens in the file manager, which runs nothing from it.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return ShellOpen(path) > 32;
    CFileTypeRegistry* registry = GetFileTypeRegistry();
    if (!registry || !registry->IsSupported(path))
        return false;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    return ShellOpen(path) > 32;
}

bool CTovixApp::OpenWithProgram(CStringObject* pathObject, HWND owner)
{
    std::unique_ptr<CStringObject> path(pathObject);
    if (!path)
        return false;
    const auto alert = [&] {
        char text[2048];
        std::snprintf(text, sizeof text, ui::LanguageText(kCannotStartProgramText), path->CStr());
        ShowAlert(new CStringObject(text), owner);
    };
    {
        CFileOps file(new CStringObject(path->CStr()));
        if (file.GetSize64() <= 0) {
            alert();
            return false;
        }
    }
    const char* program = externalPrograms ? externalPrograms->FindForFile(path->CStr()) : nullptr;
    if (!program || !*program)
        return false;
    if (ShellRun(program, path->CStr()) <= 32)
        alert();
    return true;
}

INT_PTR CTovixApp::ShellRun(const char* program, const char* path)
{
    return reinterpret_cast<INT_PTR>(
        ShellExecuteA(GetDesktopWindow(), "open", program, path, nullptr, SW_SHOWNORMAL));
}

INT_PTR CTovixApp::ShellOpen(const char* path)
{
    return reinterpret_cast<INT_PTR>(ShellExecuteA(mainWindow, "open", path, nullptr, nullptr, SW_SHOWNORMAL));
}

// ---- main window --------------------------------------------------------------------------------

int CTovixApp::Run()
{
    if (prefs && prefs->GetInt("app.maximized", 1) != 0 && mainWindow)
        ShowWindow(mainWindow, SW_MAXIMIZE);
    return CApplicationBase::Run();
}

LRESULT CTovixApp::OnCreate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    busTimer = SetTimer(hwnd, kBusTimer, kBusPeriodMs, nullptr);
    return CApplicationBase::OnCreate(hwnd, msg, wParam, lParam);
}

LRESULT CTovixApp::OnTimer(HWND, UINT, WPARAM timerId, LPARAM)
{
    if (timerId != kBusTimer)
        return 0;
    if (g_controler)
        g_controler->PumpTimerTick();
    if (keywordConversionWaiting && g_controler && mainWindow && IsWindowEnabled(mainWindow)) {
        keywordConversionWaiting = false;
        g_controler->Post(bus::kKeywordConversion, 0, 0, 0);
    }
    return 1;
}

LRESULT CTovixApp::OnLButtonDown(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (GetAsyncKeyState(VK_LCONTROL) < 0) {
        SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
    }
    return CApplicationBase::OnLButtonDown(hwnd, msg, wParam, lParam);
}

LRESULT CTovixApp::OnChar(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT CTovixApp::OnCommand(HWND, UINT, WPARAM wParam, LPARAM)
{
    const int32_t command = LOWORD(wParam);
    for (const auto& entry : kPostingCommands)
        if (entry.command == command) {
            if (g_controler)
                g_controler->Post(entry.code, 0, 0, 0);
            return 1;
        }
    switch (command) {
    case kCloseCommand:
        if (!IsBusy(true) && mainWindow)
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        return 0;
    case kInfoCommand:
        ShowInfo();
        return 1;
    case kManualCommand: {
        char manual[MAX_PATH + 32];
        std::snprintf(manual, sizeof manual, "%sManual Tovix.pdf", GetProgramFolder());
        ShellOpen(manual);
        return 1;
    }
    case kPageSetupCommand:
        if (printer)
            printer->PageSetup(mainWindow);
        return 1;
    case kIgnoredCommand:
        return 1;
    default:
        return 0;
    }
}
LRESULT CTovixApp::OnPaint(HWND, PAINTSTRUCT* paint)
{
    // The views cover the client area; what they leave free (all of it until the views of
    // the layout exist) shows the theme's background instead of an undrawn picture.
    if (paint && paint->hdc) {
        HBRUSH brush = CreateSolidBrush(GetTheme() ? GetTheme()->GetBackgroundColor() : RGB(0x40, 0x40, 0x40));
        FillRect(paint->hdc, &paint->rcPaint, brush);
        DeleteObject(brush);
    }
    return 1;
}
LRESULT CTovixApp::OnEraseBackground(HWND, UINT, WPARAM, LPARAM) { return 1; }
LRESULT CTovixApp::OnNotify(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CTovixApp::OnQueryEndSession(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CTovixApp::OnEndSession(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT CTovixApp::OnDropFiles(HWND, UINT, WPARAM wParam, LPARAM)
{
    auto drop = reinterpret_cast<HDROP>(wParam);
    if (DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT length = DragQueryFileA(drop, 0, nullptr, 0);
        std::string path(size_t(length) + 1, '\0');
        DragQueryFileA(drop, 0, path.data(), length + 1);
        path.resize(std::strlen(path.c_str()));
        if (path.rfind("\\\\", 0) != 0) {
            WIN32_FIND_DATAA found{};
            HANDLE search = FindFirstFileA(path.c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                FindClose(search);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    auto* folder = new CStringObject(path.c_str());
                    if (!g_controler || !g_controler->Post(CImportDialogFactory::kImportDropped, 0, 0,
                                                           reinterpret_cast<BusWord>(folder)))
                        delete folder;   // a full bus refuses it: the folder is not left behind
                }
            }
        }
    }
    DragFinish(drop);
    return 1;
}

LRESULT CTovixApp::OnDrawItem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0)
        return menuBar ? menuBar->DrawItem(wParam, reinterpret_cast<DRAWITEMSTRUCT*>(lParam)) : 0;
    return CApplicationBase::OnDrawItem(hwnd, msg, wParam, lParam);
}

LRESULT CTovixApp::OnMeasureItem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0)
        return menuBar ? menuBar->MeasureItem(wParam, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) : 0;
    return CApplicationBase::OnMeasureItem(hwnd, msg, wParam, lParam);
}

LRESULT CTovixApp::OnOtherMessage(HWND, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != CAppTrayIcon::kCallbackMessage || lParam != WM_LBUTTONUP)
        return 0;
    CPopupMenu menu(mainWindow, false);
    POINT cursor{};
    GetCursorPos(&cursor);
    if (menu.Create()) {
        const struct {
            int32_t id;
            int32_t text;
        } items[] = {{kTrayShow, kTrayShowText}, {kTrayHide, kTrayHideText}, {kTrayCancel, kTrayCancelText}};
        for (const auto& item : items) {
            CStringObject text(ui::LanguageText(item.text));
            menu.AddItem(item.id, &text, false, false, false);
        }
        switch (menu.Track(cursor.x, cursor.y)) {
        case kTrayShow:
            ShowWindow(mainWindow, SW_SHOW);
            ShowWindow(mainWindow, SW_MAXIMIZE);
            SetForegroundWindow(mainWindow);
            break;
        case kTrayHide:
            ShowWindow(mainWindow, SW_SHOWMINIMIZED);
            ShowWindow(mainWindow, SW_HIDE);
            break;
        default:
            break;
        }
    }
    return 0;
}

LRESULT CTovixApp::OnSysCommand(HWND, UINT, WPARAM wParam, LPARAM)
{
    if ((wParam & 0xFFF0) == SC_CLOSE && IsBusy(true))
        return 1;
    return 0;
}

LRESULT CTovixApp::OnGetMinMaxInfo(HWND, UINT, WPARAM, LPARAM lParam)
{
    if (auto* info = reinterpret_cast<MINMAXINFO*>(lParam)) {
        info->ptMinTrackSize.x = kMinTrackWidth;
        info->ptMinTrackSize.y = kMinTrackHeight;
    }
    return 1;
}

void CTovixApp::OnDestroy()
{
    if (mainWindow && prefs) {
        // The normal rectangle, also of a maximised window: un-maximised after the next start it
        // gets its own size back, not the screen's.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(mainWindow, &placement);
        const RECT& window = placement.rcNormalPosition;
        prefs->SetInt("app.left", window.left, 10);
        prefs->SetInt("app.top", window.top, 10);
        prefs->SetInt("app.width", window.right - window.left, 1024);
        prefs->SetInt("app.height", window.bottom - window.top, 768);
        prefs->SetInt("app.currview", viewMode, 0);
        prefs->SetInt("app.maximized", placement.showCmd == SW_SHOWMAXIMIZED ? 1 : 0, 1);
        prefs->SetInt("tovixapp.folderwidth", leftColumnWidth->Get(), 200);
        prefs->SetInt("tovixapp.foldercontentwidth", middleColumnWidth->Get(), 300);
    }
    StopHttpServerView();
    if (busTimer && mainWindow) {
        KillTimer(mainWindow, kBusTimer);
        busTimer = 0;
    }
}

bool CTovixApp::CreateFrame(HDC, int32_t, int32_t)
{
    InitCommonControls();
    PreCreateUI();
    // The splash first, and on the screen at once: it is what a person sees while the rest
    // of the frame and the views are made.
    auto* splash = new UDialogSplashScreen(this, instance, mainWindow);
    startupWindow = splash;
    UDialog::SetCurrentDialog(splash);
    if (g_controler)
        g_controler->AddListener(splash);
    splash->SetPrefs(prefs);
    splash->Run(UDialogSplashScreen::kTemplate, false);
    ShowStartupWindow(true);
    printer = new CPrinter(mainWindow);
    SECURITY_ATTRIBUTES* nullDacl = GetSecurityAttributes() ? GetSecurityAttributes()->GetNullDaclAttributes() : nullptr;
    menuBar = new UMenuBar(this);
    if (menuBar->Create(true)) {
        menuBar->SetSkinBitmap(new CSkinBitmap(instance, kMenuBarBitmap));
        for (const MenuDescription& description : kMenus) {
            auto* list = new CMenuItemList(new CStringObject(ui::LanguageText(description.title)), 1);
            for (const MenuEntry& entry : description.entries) {
                if (entry.command < 0)
                    break;
                if (entry.command == 0)
                    list->AddItem(0, CMenuItemList::kSeparator, new CStringObject("separator"));
                else
                    list->AddItem(entry.command, CMenuItemList::kCommand, new CStringObject(ui::LanguageText(entry.text)));
            }
            menuBar->AddSubmenu(list);
        }
        menuBar->Attach();
    }
    DragAcceptFiles(mainWindow, TRUE);

    char tip[64];
    std::snprintf(tip, sizeof tip, "Tovix %s", GetVersionText());
    trayIcon = new CAppTrayIcon(mainWindow, CAppTrayIcon::kIconId, CAppTrayIcon::kCallbackMessage,
                                LoadIconA(instance, MAKEINTRESOURCEA(100)), new CStringObject(tip));
    trayIcon->Add();

    CreateDirectoryA(prefs->GetDatabasePath(), nullDacl);

    const int32_t left = prefs->GetInt("app.left", 10);
    const int32_t top = prefs->GetInt("app.top", 10);
    const int32_t width = prefs->GetInt("app.width", 1024);
    const int32_t height = prefs->GetInt("app.height", 768);
    prefs->GetInt("app.maximized", 1);
    viewMode = std::clamp(prefs->GetInt("app.currview", 0), 0, 6);
    SetWindowPos(mainWindow, nullptr, left, top, width, height, SWP_NOZORDER);
    return true;
}

bool CTovixApp::Initialize()
{
    libraryFilterVisible = prefs->GetInt("libraryfilterview.visible", 0) & 1;
    if (!libraryAdapter) libraryAdapter = new CLibraryDataAdapter(this);
    CreateViews();
    LinkViews();
    SwitchViewMode(viewMode, true);
    leftColumnWidth->Set(std::max(prefs->GetInt("tovixapp.folderwidth", 200), 200));
    middleColumnWidth->Set(std::max(prefs->GetInt("tovixapp.foldercontentwidth", 300), 160));
    if (mainWindow)
        OnSize(mainWindow, WM_SIZE, 0, 0);

    // First messages: the keyword conversion when the keyword index was never built, else the
    // keyword pane and adapter, and the backup reminder when one is due.
    if (g_controler && catalogue) {
        if (catalogue->GetKeywordConversionStatus() == 0) {
            g_controler->Post(bus::kKeywordConversion, 0, 0, 0);
        } else {
            g_controler->Send(bus::kKeywordPane, 0, 0, 0);
            g_controler->Post(bus::kKeywordAdapter, 0, 0, 0);
            if (catalogue->IsBackupDue())
                g_controler->Post(bus::kSettings, 1, 0, 0);
        }
    }
    return true;
}

void CTovixApp::CreateViews()
{
    const int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const ViewSpec* specs = CViewFactory::Specs();
    for (int32_t i = 0; i < CViewFactory::kViewCount; ++i) {
        const ViewSpec& spec = specs[i];
        // The shared factor comes into being right after the big preview.
        if (i > 0 && specs[i - 1].id == view_id::kBigPreview) {
            sharedFactor = new CFloatRange(0.25f);
            sharedFactor->SetMinimum(0.0f);
            sharedFactor->SetMaximum(100.0f);
        }
        if (!spec.create)
            continue;
        const int32_t width = spec.width == ViewSpec::kScreenWidth ? screenWidth : spec.width;
        UControl* view = spec.create(this, mainWindow, spec.id, spec.x, spec.y, width, spec.height);
        views[i] = view;
        if (!view)
            continue;
        if (spec.busListener && g_controler)
            g_controler->AddListener(view);
        if (auto* switchable = dynamic_cast<USwitchableView*>(view)) {
            if (spec.title)
                switchable->SetTitle(new CStringObject(ui::LanguageText(spec.title)), true);
            if (spec.titleBar == ViewSpec::Title::Bar)
                switchable->ShowTitleBar(true, nullptr);
            if (spec.shrunkPref && prefs->GetInt(spec.shrunkPref, 0) != 0)
                switchable->Shrink();
        }
        if (spec.id == view_id::kLibraryFilter) {
            if (libraryFilterVisible)
                view->Show();
            else
                view->Hide();
        }
        view->Subclass(view);
        RegisterWheelTarget(view);
        if (spec.shownAtOnce) {
            view->Show();
            view->Invalidate(true);
        } else {
            view->Invalidate(false);
            view->Update();
        }
    }
}

void CTovixApp::LinkViews()
{
    auto* grid = dynamic_cast<FolderContentView*>(GetView(view_id::kFolderContent));
    auto* strip = dynamic_cast<FolderContentSmallView*>(GetView(view_id::kSmallStrip));
    auto* filter = dynamic_cast<LibraryFilterView*>(GetView(view_id::kLibraryFilter));
    if (grid && strip) {
        grid->SetSmallStrip(strip);
        strip->SetGridView(grid);
    }
    if (grid)
        grid->SetBottomInfoView(GetView(view_id::kBottomInfo));
    if (strip)
        strip->SetBottomInfoView(GetView(view_id::kBottomInfo));
    // The keyword panes of the side panel: the list is the keyword adapter's client and shows a
    // keyword's images in the small strip; the grid hands its marked images to the adapter and
    // to the keyword entry.
    if (auto* panel = dynamic_cast<USidePanelView*>(GetView(view_id::kSidePanel))) {
        USwitchableKeyWordsView* keywordList = panel->GetKeywordsView();
        USwitchableEditKeyWordsView* keywordEntry = panel->GetEditKeywordsView();
        if (keywordAdapter) keywordAdapter->SetClient(keywordList);
        if (keywordList) keywordList->SetThumbnailStrip(strip);
        if (grid) {
            grid->SetKeywordDataAdapter(keywordAdapter);
            grid->SetKeywordEntryView(keywordEntry);
        }
        if (broadcastTable && keywordEntry) broadcastTable->Add(keywordEntry, 278, 0, 0);
    }
    // The date list hands its days and counts to the timeline; its first refill waits for the link.
    if (auto* dates = dynamic_cast<USwitchableDatumSortView*>(GetView(view_id::kDateSort))) {
        dates->SetTimeline(dynamic_cast<CTimelineDateView*>(GetView(view_id::kTimeline)));
        dates->StartRefill();
    }
    if (libraryAdapter) {
        libraryAdapter->SetFilterView(filter);
        libraryAdapter->SetGridView(grid);
        libraryAdapter->SetStripView(strip);
        libraryAdapter->SetInfoView(GetView(view_id::kBottomInfo));
    }
    // A broadcast refresh refreshes the filter columns, and the grid reloads its thumbnails and marks.
    if (broadcastTable) {
        if (libraryAdapter) broadcastTable->Add(libraryAdapter, 253, 0, 0);
        if (grid) broadcastTable->Add(grid, 145, 0, 0);
    }
}

void CTovixApp::DeleteViews()
{
    // Off the bus first, all of them: a view's worker that is still finishing may send to the
    // others, and none may be reached once one of them is being destroyed.
    if (g_controler)
        for (UControl* view : views)
            if (view)
                g_controler->RemoveListener(view);
    for (int32_t i = CAppLayout::kViewCount - 1; i >= 0; --i) {
        delete views[i];
        views[i] = nullptr;
    }
}

UControl* CTovixApp::GetView(int32_t id) const
{
    const ViewSpec* specs = CViewFactory::Specs();
    for (int32_t i = 0; i < CViewFactory::kViewCount; ++i)
        if (specs[i].id == id)
            return views[i];
    return nullptr;
}

bool CTovixApp::IsViewShownAndExpanded(int32_t id)
{
    UControl* view = GetView(id);
    if (!view || !view->IsShown())
        return false;
    auto* switchable = dynamic_cast<USwitchableView*>(view);
    return !(switchable && switchable->IsShrunk());
}

AppLayoutInput CTovixApp::MeasureLayout(int32_t w, int32_t h)
{
    AppLayoutInput in;
    in.width = w;
    in.height = h;
    in.leftWidth = leftColumnWidth->Get();
    in.middleWidth = middleColumnWidth->Get();
    in.viewMode = viewMode;
    UControl* tabs = GetView(view_id::kTabBar);
    in.tabBarHeight = tabs ? tabs->GetHeight() : 0;
    UControl* folders = GetView(view_id::kVirtualFolders);
    in.virtualFolderHeight = folders ? folders->GetHeight() : 0;
    UControl* dates = GetView(view_id::kDateSort);
    in.dateSortHeight = dates ? dates->GetHeight() : 0;
    UControl* filter = GetView(view_id::kLibraryFilter);
    in.libraryFilterShown = filter && filter->IsShown();
    in.timelineCollapsed = !IsViewShownAndExpanded(view_id::kTimeline);
    in.bottomInfoCollapsed = !IsViewShownAndExpanded(view_id::kBottomInfo);
    in.timelineHeight = timelineHeight;
    in.bottomInfoHeight = bottomInfoHeight;
    return in;
}

LRESULT CTovixApp::OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RECT client{};
    GetClientRect(mainWindow ? mainWindow : hwnd, &client);
    const int32_t w = client.right - client.left;
    const int32_t h = client.bottom - client.top;
    CApplicationBase::OnSize(hwnd, msg, wParam, lParam);
    if (w == 0 || h == 0)
        return 1;
    layout.Compute(MeasureLayout(w, h));
    leftColumnWidth->Set(layout.left);
    middleColumnWidth->Set(layout.middle);
    middleColumnWidth->SetUpper(layout.room);   // how wide a drag may make the middle column
    middleColumnRoom->Set(layout.room);

    HDWP deferred = BeginDeferWindowPos(20);
    auto place = [&](int32_t id) {
        UControl* view = GetView(id);
        const ViewPlacement* at = layout.Find(id);
        if (!view || !at)
            return;
        view->SetSize(at->width, at->height);
        deferred = view->DeferMove(deferred, at->x, at->y);
    };
    UControl* tree = GetView(view_id::kCatalogueTree);
    UControl* folders = GetView(view_id::kVirtualFolders);
    UControl* dates = GetView(view_id::kDateSort);
    const bool leftStack = tree && folders && dates;
    if (leftStack) {
        tree->Hide();
        folders->Hide();
        dates->Hide();
    }
    for (UControl* view : {folders, dates})
        if (auto* switchable = dynamic_cast<USwitchableView*>(view))
            switchable->SetInitialSize(layout.left, -1);
    for (int32_t id : {view_id::kCatalogueTree, view_id::kVirtualFolders, view_id::kDateSort})
        place(id);
    if (leftStack) {
        tree->Show();
        folders->Show();
        dates->Show();
    }
    for (int32_t id : {view_id::kLibraryFilter, view_id::kTimeline, view_id::kFolderContent, view_id::kBottomInfo,
                       view_id::kBigPreview, view_id::kSmallStrip, view_id::kTabBar, view_id::kSidePanel,
                       view_id::kVisualSort, view_id::kWebServer, view_id::kVisualSortResults,
                       view_id::kSearchResults, view_id::kImageSearch, view_id::kPatternConfiguration,
                       view_id::kSampleImages, view_id::kUrlGrabber, view_id::kGrabberResults})
        place(id);
    if (deferred)
        EndDeferWindowPos(deferred);
    return 1;
}

int32_t CTovixApp::LayoutLeftColumn(int32_t virtualFolderHeight, int32_t dateSort)
{
    RECT client{};
    if (!mainWindow)
        return 0;
    GetClientRect(mainWindow, &client);
    CAppLayout columns;
    columns.ComputeColumns(MeasureLayout(client.right - client.left, client.bottom - client.top));
    leftColumnWidth->Set(columns.left);
    middleColumnWidth->Set(columns.middle);
    middleColumnWidth->SetUpper(columns.room);
    middleColumnRoom->Set(columns.room);
    if (UControl* tree = GetView(view_id::kCatalogueTree))
        tree->SetSize(columns.left, columns.tree);
    // The virtual folders sit right below the tree, as in the full layout.
    if (UControl* folders = GetView(view_id::kVirtualFolders); folders && virtualFolderHeight != -1) {
        folders->MoveTo(0, columns.tab + columns.tree);
        folders->SetSize(columns.left, virtualFolderHeight);
    }
    if (UControl* dates = GetView(view_id::kDateSort); dates && dateSort != -1) {
        dates->MoveTo(0, columns.tab + columns.tree + columns.folders);
        dates->SetSize(columns.left, columns.dates);
    }
    return 0;
}

void CTovixApp::SwitchViewMode(int32_t mode, bool restoring)
{
    viewMode = mode;
    const ViewSpec* specs = CViewFactory::Specs();
    for (int32_t i = 0; i < CViewFactory::kViewCount; ++i) {
        const int32_t shown = CAppLayout::Visibility(specs[i].id, mode, restoring, libraryFilterVisible != 0);
        if (shown < 0 || !views[i])
            continue;
        if (shown)
            views[i]->Show();
        else
            views[i]->Hide();
    }
}

void CTovixApp::Show(bool flag)
{
    if (mainWindow)
        CApplicationBase::Show(flag);
}

bool CTovixApp::IsBusy(bool warn)
{
    CNameCounterTable* counters = GetNameCounterTable();
    bool busy = false;
    for (const char* name : kBusyViews)
        if (counters && counters->GetNamedValue(new CStringObject(name)) != 0)
            busy = true;
    return AnswerBusy(busy, warn);
}

CRootObject* CTovixApp::StopHttpServerView()
{
    // The view saves its settings on event 2; its destructor stops the server's threads.
    if (UControl* view = GetView(view_id::kWebServer))
        view->HandleMessage(2, 0, 0, 0);
    return nullptr;
}

bool CTovixApp::EnableMenuCommand(int32_t commandId, bool flag)
{
    return menuBar && menuBar->EnableItem(commandId, flag);
}

bool CTovixApp::UpdateMenuStates()
{
    CNameCounterTable* counters = GetNameCounterTable();
    if (!counters)
        return false;
    bool idle = true;
    for (const char* name : kMenuBusyViews)
        if (counters->GetNamedValue(new CStringObject(name)) != 0)
            idle = false;
    EnableMenuCommand(kSettingsCommand, idle);
    EnableMenuCommand(kPreviewCacheCommand, idle);
    return true;
}

// ---- services -----------------------------------------------------------------------------------

CAppPrefs* CTovixApp::GetAppPrefs() { return prefs; }
CAppServices* CTovixApp::GetServices() { return services; }

bool CTovixApp::AddStandardMenuItems(CPopupMenu* menu, int32_t a, int32_t b, int32_t c)
{
    return services && services->AddStandardMenuItems(menu, a, b, c);
}
CStringObject* CTovixApp::GetRawPluginVersionText() { return rawPluginVersionText; }
CMainCatalog* CTovixApp::GetCatalogue() { return catalogue; }
CUrlDatabase* CTovixApp::GetUrlDatabase() { return urlDatabase; }
const char* CTovixApp::GetUserDataFolder() { return userDataFolder.c_str(); }
int32_t CTovixApp::GetViewMode() { return viewMode; }
ImageAdjustments* CTovixApp::GetDefaultAdjustments() { return &defaultAdjustments; }
ImageAdjustments* CTovixApp::GetDefaultAdjustmentsCopy() { return &defaultAdjustmentsCopy; }
CFloatRange* CTovixApp::GetFloatSetting() { return sharedFactor; }
CBroadcastTable* CTovixApp::GetBroadcastTable() { return broadcastTable; }

CKeyWordsViewDataAdapter* CTovixApp::GetKeyWordsViewDataAdapter() { return keywordAdapter; }
CBoundedCounter* CTovixApp::GetSortSelectorFirst() { return sortOrderFirst; }
CBoundedCounter* CTovixApp::GetSortSelectorSecond() { return sortOrderSecond; }
CFileTypeRegistry* CTovixApp::GetFileTypeRegistry() { return services ? services->GetFileTypeRegistry() : nullptr; }
CPrefsStore* CTovixApp::GetPrefsStore() { return prefs; }

void CTovixApp::RefreshCatalogueView()
{
    if (auto* tree = dynamic_cast<USwitchableMainCatalogView*>(GetView(view_id::kCatalogueTree))) tree->RefreshTree();
}

CBoundedCounter* CTovixApp::GetFolderColumnWidth() { return leftColumnWidth; }
CBoundedCounter* CTovixApp::GetContentColumnWidth() { return middleColumnWidth; }
CSecurityAttributes* CTovixApp::GetImportSecurityAttributes() { return GetSecurityAttributes(); }
HINSTANCE CTovixApp::GetDialogInstance() { return instance; }
HWND CTovixApp::GetDialogParent() { return mainWindow; }
const char* CTovixApp::GetDatabasePath() { return prefs ? prefs->GetDatabasePath() : ""; }
int32_t CTovixApp::GetLeftColumnWidth() const { return leftColumnWidth ? leftColumnWidth->Get() : 0; }
int32_t CTovixApp::GetMiddleColumnWidth() const { return middleColumnWidth ? middleColumnWidth->Get() : 0; }

void CTovixApp::ShowAlert(CStringObject* text) { ShowAlert(text, nullptr); }

void CTovixApp::ShowAlert(CStringObject* text, HWND)
{
    std::unique_ptr<CStringObject> owned(text);
    if (!text)
        return;
    auto dialog = std::make_unique<UDialogAlert>(this, instance, mainWindow);
    dialog->SetText(text->CStr());
    UDialog::SetCurrentDialog(dialog.get());
    if (g_controler)
        g_controler->AddListener(dialog.get());
    dialog->SetPrefs(prefs);
    dialog->Run(2000, true);
    if (g_controler)
        g_controler->RemoveListener(dialog.get());
}

bool CTovixApp::AskQuestion(CStringObject* text)
{
    std::unique_ptr<CStringObject> owned(text);
    if (!text)
        return false;
    auto dialog = std::make_unique<UDialogAsk>(this, instance, mainWindow);
    dialog->SetText(text->CStr());
    UDialog::SetCurrentDialog(dialog.get());
    if (g_controler)
        g_controler->AddListener(dialog.get());
    dialog->SetPrefs(prefs);
    const INT_PTR answer = dialog->Run(2000, true);
    if (g_controler)
        g_controler->RemoveListener(dialog.get());
    return answer != 0;
}

int32_t CTovixApp::AskYesNoCancel(CStringObject* text, HWND owner)
{
    std::unique_ptr<CStringObject> owned(text);
    if (!text)
        return 0;
    switch (MessageBoxA(owner ? owner : mainWindow, text->CStr(), "Tovix ", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: return 0;
    case IDNO: return 1;
    default: return 2;
    }
}

bool CTovixApp::ShowBusyAlert(HWND owner)
{
    ShowAlert(new CStringObject(ui::LanguageText(kBusyAlertText)), owner);
    return true;
}

namespace {
int BrowseCallback(HWND hwnd, UINT msg, LPARAM, LPARAM data)
{
    if (msg == BFFM_INITIALIZED && data)
        SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}
}  // namespace

const char* CTovixApp::BrowseForFolder(const char* title, const char* initialFolder, bool newFolderButton, HWND owner)
{
    std::memset(folderChoice, 0, sizeof folderChoice);
    BROWSEINFOA info{};
    info.hwndOwner = owner ? owner : mainWindow;
    info.lpszTitle = title;
    info.ulFlags = newFolderButton ? 0x70 : 0x270;
    info.lpfn = &BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(initialFolder);
    const HRESULT com = CoInitialize(nullptr);
    IMalloc* allocator = nullptr;
    SHGetMalloc(&allocator);
    if (LPITEMIDLIST list = SHBrowseForFolderA(&info)) {
        char path[MAX_PATH] = {};
        if (SHGetPathFromIDListA(list, path))
            ascii::CopyBounded(folderChoice, path, sizeof folderChoice - 1);
        if (allocator)
            allocator->Free(list);
        else
            CoTaskMemFree(list);
    }
    if (allocator)
        allocator->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return folderChoice;
}

CStringObject* CTovixApp::BrowseForFolder(const char* title, const char* startFolder)
{
    const char* chosen = BrowseForFolder(title, startFolder, true, nullptr);
    return chosen && *chosen ? new CStringObject(chosen) : nullptr;
}

CStringObject* CTovixApp::MakeTimestamp(bool withTime)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[64];
    if (withTime)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                      now.wMinute, now.wSecond);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    return new CStringObject(text);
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

namespace {

// A line of a language text used as a printf format with the given values.
template <typename... Values>
std::string FormatText(int32_t textId, Values... values)
{
    const char* format = ui::LanguageText(textId);
    char line[1024];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// Up when a network interface other than loopback reports its link up.
bool IsNetworkUp()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", error)) {
        if (entry.path().filename() == "lo")
            continue;
        std::ifstream state(entry.path() / "operstate");
        std::string word;
        state >> word;
        if (word == "up")
            return true;
    }
    return false;
}

}  // namespace

int32_t CTovixApp::BuildSystemInfoText(char* buffer, int32_t flag)
{
    if (!buffer)
        return 0;
    const bool full = flag != 0;
    // The kind of program is the line after the version (text 96), so the title is the name alone.
    std::string text = "Tovix\n\n";
    text += std::string("Version: ") + GetVersionText() + "\n";
    text += std::string(ui::LanguageText(96)) + "\n";

    // The short form (the splash) has no machine line, and no empty line for it either.
    if (full) {
        CVirtualMachineProbe probe;
        probe.Probe();
        text += "\n" + FormatText(84) + ui::LanguageText(probe.IsVirtualPc() ? 77 : probe.IsVmware() ? 76 : 0) + "\n";
    }

    const char* system = IsWindowsXP()      ? "Windows XP"
                         : IsWindowsVista() ? "Windows Vista"
                         : IsWindows2000()  ? "Windows 2000"
                         : IsWindows7()     ? "Windows 7"
                         : IsWindows8()     ? "Windows 8"
                         : IsWindows98()    ? "Windows 98"
                         : IsWindows95()    ? "Windows 95"
                                            : ui::LanguageText(18);
    CStringObject* servicePack = GetServicePackText();
    text += FormatText(81, system);
    if (servicePack && servicePack->CStr() && *servicePack->CStr())
        text += std::string(", ") + servicePack->CStr();
    text += "\n";

    DWORD load = 0;
    ULONGLONG total = 0;
    ULONGLONG available = 0;
    GetMemoryStatus(&load, &total, &available);
    text += FormatText(79, int32_t(load), double(total) / 1048576.0, double(available) / 1048576.0) + "\n";
    text += FormatText(78, ui::LanguageText(IsNetworkUp() ? 1 : 0)) + "\n";
    text += FormatText(80, GetProcessorCount()) + "\n";

    text += "\nThis software is based in part on the work of\nthe Independent JPEG Group.\n";
    text += std::string("\nContains a licensed version of LibRaw (") +
            (rawPluginVersionText && rawPluginVersionText->CStr() ? rawPluginVersionText->CStr() : "---") + ")\n";
    const char* sqlite = sqlite3_libversion();
    text += std::string("SQLite-Version: ") + (sqlite && *sqlite ? sqlite : "?") + "\n";
    text += std::string(OpenSSL_version(OPENSSL_VERSION)) + "\n";

    // The other libraries as the program runs with them (the JPEG library names its version
    // only when built).
    char line[256];
    std::snprintf(line, sizeof line, "Qt %s\n", qVersion());
    text += line;
#define TOVIX_TEXT_OF(x) #x
#define TOVIX_VALUE_TEXT(x) TOVIX_TEXT_OF(x)
    text += "libjpeg-turbo " TOVIX_VALUE_TEXT(LIBJPEG_TURBO_VERSION) "\n";
#undef TOVIX_VALUE_TEXT
#undef TOVIX_TEXT_OF
    text += std::string("libpng ") + png_get_libpng_ver(nullptr) + "\n";
    std::string tiff = TIFFGetVersion();
    text += tiff.substr(0, tiff.find('\n')) + "\n";
    text += std::string("OpenJPEG ") + opj_version() + "\n";
    const int cms = cmsGetEncodedCMMversion();
    std::snprintf(line, sizeof line, "Little CMS %d.%d\n", cms / 1000, (cms % 1000) / 10);
    text += line;
    text += std::string("libcurl ") + curl_version_info(CURLVERSION_NOW)->version + "\n";

    ascii::CopyBounded(buffer, text.c_str(), kSystemInfoSize - 1);
    return 1;
}

void CTovixApp::ShowInfo()
{
    auto text = std::make_unique<char[]>(kSystemInfoSize);
    text[0] = '\0';
    BuildSystemInfoText(text.get(), 1);
    if (infoWindow) {
        infoWindow->SetText(new CStringObject(text.get()));
        infoWindow->Focus();
        return;
    }
    infoWindow = new UDialogInfo(instance, mainWindow);
    UDialog::SetCurrentDialog(infoWindow);
    if (!infoWindow->Run(UDialogInfo::kTemplate, false)) {
        delete infoWindow;
        infoWindow = nullptr;
        return;
    }
    infoWindow->SetText(new CStringObject(text.get()));
    infoWindow->Show(true);
    infoWindow->SetTitle(ui::LanguageText(kInfoTitleText));
}
