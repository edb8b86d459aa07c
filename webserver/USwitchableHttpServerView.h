// The main-window view of the built-in image server: protocol, port, certificate, pass phrase,
// cipher and cache settings kept in the preferences (the pass phrase apart from them, in the
// owner-only file "serverpassphrase"; the certificate file and the cache folder can be chosen
// with their ">" buttons), a hint that "http" serves this computer only, a run box that starts and stops the
// server, a status text and a load bar, and the list of web-user accounts with an add button
// (rows are activated by their mark; a context menu renames an account, sets its password
// through the rename dialog, resets its served bytes and deletes it after a question). The
// settings sit on a panel of 410 x 790 pixels that two scroll bars move when the view is
// smaller. It owns the server, the web-user manager and the load
// counter, and answers the server's bus messages 244 (socket closed for a rebind: start
// again), 245 (running) and 246 (stopped).
//
// The server binds when it is started: a port that cannot be opened shows its reason in the
// status text, unticks the run box and leaves the settings enabled, so the user can change the
// port and try again. A port that is no number from 80 to 65535 is refused with a message, as
// incomplete settings are.
#pragma once

#include "core/CBoundedCounter.h"
#include "ui/USwitchableView.h"
#include "webserver/CUserManager.h"
#include "webserver/CImageServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileTypeRegistry;
class CMainCatalog;
class CPrefsStore;
class UCheckBox;
class UChoiceBox;
class ULabel;
class UListView;
class UProgressBar;
class UTextView;
class UButton;
class UHttpServerPanel;
class UScrollBar;
struct WebUserEntry;

class USwitchableHttpServerView : public USwitchableView
{
public:
    static constexpr int32_t kViewId = 30170;
    enum ControlId : int32_t {
        kCertificateBrowse = 13699,
        kCacheBrowse = 13700,
        kProtocol = 13701,
        kWatchdog = 13702,
        kCipher = 13703,
        kPort = 13704,
        kPassPhrase = 13705,
        kCertificate = 13706,
        kCacheFolder = 13707,
        kRun = 13708,
        kCache = 13709,
        kLoad = 13710,
        kStatus = 13711,
        kFirstLabel = 13712,
        kAddUser = 13723,
        kUserList = 13724,
        kHttpHint = 13725,
        kVerticalBar = 13697,
        kHorizontalBar = 13698,
    };
    enum WebUserCommand : int32_t {
        kRenameUser = 1400,
        kNewPassword = 1401,
        kResetBytes = 1402,
        kDeleteUser = 1403,
        kCancelMenu = 1405
    };
    static constexpr int32_t kDeleteQuestion = 607;   // "%s": the account name
    // The certificate and cache folder the server makes, in the user's data folder unless the
    // person chose others ("httpserver.servercertificate", "httpserver.servercachedir").
    static constexpr const char* kCertificateName = "certificate.pem";
    static constexpr const char* kCacheFolderName = "server";
    static constexpr COLORREF kSteadyColor = 0xE600;
    static constexpr COLORREF kBusyColor = 0x1168DE;

    USwitchableHttpServerView(CApplicationBase* application, CMainCatalog* catalogue, CPrefsStore* prefs,
                              CFileTypeRegistry* fileTypes, int32_t x, int32_t y, int32_t width, int32_t height);
    ~USwitchableHttpServerView() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    // Places the scroll bars at the right and bottom edges and sets their ranges and pages
    // from the part of the panel that fits.
    void SetSize(int32_t width, int32_t height) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    void Show() override;
    void Hide() override;
    // Writes every setting and the list's column widths to the preferences.
    void SavePrefs();

    // 0 when the settings are complete and the TLS context was built, -1 incomplete, -2 the
    // certificate, key or pass phrase was rejected; the status text says which.
    int StartServer();
    // Binds and starts; false (with the reason in the status text) when the port cannot be
    // opened. A server still stopping is started by its stopped message (246), since the run
    // box is ticked again: false then, with no status change.
    bool StartListening();
    // A new account: asks for its name, then for its password (rename dialog, replies 248 and
    // 249 for account id 0), and adds it once both are given.
    void AddWebUser();
    bool AddWebUser(const char* name, const char* password);
    // Posts the rename dialog's request for an account's name or password; `shown` is the
    // text above the field, `text` the field's first text. The reply carries the account id.
    void AskForAccountText(int32_t reply, int64_t id, const char* shown, const char* text, int32_t firstPrompt,
                           int32_t secondPrompt);
    // The ">" buttons: a file chooser for the certificate (*.pem) and the folder chooser for
    // the cache folder; a choice replaces the field's text, a cancel leaves it.
    void BrowseCertificate();
    void BrowseCacheFolder();
    // Asks (text 607 with the account name) and deletes the account on yes; true when
    // deleted.
    bool DeleteWebUser(const WebUserEntry* row);
    // The web-user list's context menu at the cursor, and its commands: rename (1400) and new
    // password (1401) post the rename dialog's request (bus 49; the reply comes as 248 or 249),
    // 1402 resets the account's served bytes, 1403 deletes the account.
    void ShowWebUserMenu(const WebUserEntry* row);
    void RunWebUserCommand(int32_t command, const WebUserEntry* row);
    // Writes a new account name ("username") or password ("password"); true when done.
    bool UpdateWebUserField(const char* field, int64_t id, const char* text);
    void SetWebUserActive(int64_t id, bool active);
    void LoadWebUsers();

    // A port text as the server uses it: 80 to 65535; text that is no number gives 80.
    static int32_t ClampPort(const char* text);
    // A port text as typed: its number when it is all digits from 80 to 65535, else -1.
    static int32_t ParsePort(const char* text);
    // The thumbnail and preview cache folders under a cache folder.
    static void CacheFolders(const std::string& folder, std::string* thumbnails, std::string* previews);

    CWebServer& GetServer() { return *server; }
    CUserManager& GetUserManager() { return users; }
    UTextView* GetPortField() const { return portField; }
    UTextView* GetCertificateField() const { return certificateField; }
    UTextView* GetPassPhraseField() const { return passPhraseField; }
    UTextView* GetCacheFolderField() const { return cacheFolderField; }
    UChoiceBox* GetProtocolChoice() const { return protocolChoice; }
    UCheckBox* GetRunBox() const { return runBox; }
    UCheckBox* GetCacheBox() const { return cacheBox; }
    UCheckBox* GetWatchdogBox() const { return watchdogBox; }
    UButton* GetCertificateButton() const { return certificateButton; }
    UButton* GetCacheFolderButton() const { return cacheFolderButton; }
    UHttpServerPanel* GetPanel() const { return panel; }
    UScrollBar* GetVerticalBar() const { return verticalBar; }
    UScrollBar* GetHorizontalBar() const { return horizontalBar; }
    ULabel* GetStatusLabel() const { return statusLabel; }
    ULabel* GetHttpHint() const { return httpHint; }
    UProgressBar* GetLoadBar() const { return loadBar; }
    UListView* GetUserList() const { return userList; }
    bool AreSettingsEnabled() const { return settingsEnabled; }

private:
    void BuildControls();
    // Puts a control on the panel: it reports to the view and is deleted with it.
    template <typename Control>
    Control* Register(Control* control);
    void SetSettingsEnabled(bool on);
    void SetStatusText(int32_t textId, COLORREF color, const std::string& detail = {});
    void NotifyAccountsChanged();

    CMainCatalog* catalogue;
    CPrefsStore* prefs;
    CBoundedCounter load;
    CUserManager users;
    std::unique_ptr<CImageServer> server;
    bool settingsEnabled = true;
    uint32_t nextRefresh = 0;

    UHttpServerPanel* panel = nullptr;
    UScrollBar* verticalBar = nullptr;
    UScrollBar* horizontalBar = nullptr;
    ULabel* labels[11] = {};
    UChoiceBox* protocolChoice = nullptr;
    UChoiceBox* cipherChoice = nullptr;
    UTextView* portField = nullptr;
    UTextView* certificateField = nullptr;
    UTextView* passPhraseField = nullptr;
    UTextView* cacheFolderField = nullptr;
    UCheckBox* runBox = nullptr;
    UCheckBox* cacheBox = nullptr;
    UCheckBox* watchdogBox = nullptr;
    UButton* certificateButton = nullptr;
    UButton* cacheFolderButton = nullptr;
    ULabel* statusLabel = nullptr;
    ULabel* httpHint = nullptr;   // what "http" means, shown while it is chosen
    UProgressBar* loadBar = nullptr;
    UButton* addUserButton = nullptr;
    UListView* userList = nullptr;
};
