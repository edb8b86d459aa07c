/*
 * Runs the settings page of the web server: it builds the controls, turns them into server
 * settings when the run box is ticked, and edits the web accounts. Input from controls, dialogs
 * and the server arrives in HandleMessage, which starts or stops the server and passes dialog
 * answers to the account methods. An account change is stored first and then announced through
 * NotifyAccountsChanged. The settings stay locked from a successful start until the server reports
 * that it has stopped. OnTick refreshes the load bar and the account list, and SavePrefs writes
 * the controls back to the preferences.
 */
#include "webserver/USwitchableHttpServerView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/WebUserEntry.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CDirectoryOps.h"
#include "core/CLanguageStore.h"
#include "core/CNameCounterTable.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CSecretFile.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"
#include "ui/CApplicationBase.h"
#include "ui/host/CAppHost.h"
#include "ui/CDeferredMessage.h"
#include "ui/CFileChooser.h"
#include "ui/CGdiFont.h"
#include "ui/CListViewAdapter.h"
#include "ui/CPopupMenu.h"
#include "ui/RenameRequest.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/ULabel.h"
#include "ui/UListView.h"
#include "ui/UProgressBar.h"
#include "ui/UScrollBar.h"
#include "ui/UControlHelpers.h"
#include "ui/UTextView.h"
#include "webserver/CWebUserListAdapter.h"
#include "webserver/UHttpServerPanel.h"
#include "catalogue/CScopedConnection.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <type_traits>

namespace
{
constexpr int32_t kTop = 26;   // the panel starts below the caption bar
constexpr int32_t kBarSize = 6;
constexpr int32_t kFirstBarSkin = 9040;
constexpr int32_t kWheelStep = 30;
constexpr const char* kBusyName = "USwitchableHttpServerView";
constexpr const char* kPassPhraseFile = "serverpassphrase";

// A missing field and a field without text both give an empty string, so callers need only test
// for empty.
std::string FieldText(UTextView* field)
{
    const char* text = field ? field->GetText() : nullptr;
    return text ? text : "";
}

// Fills the fixed arrays of the settings and dialog records. snprintf cuts a text that is too long
// and still ends it with a zero, so size must be that of the whole array.
void CopyText(char* target, size_t size, const std::string& text)
{
    std::snprintf(target, size, "%s", text.c_str());
}
}

// The order matters: the accounts are loaded and attached before the server's thread starts, and
// the controls are built before LoadWebUsers fills the list and SetStatusText writes to the label.
USwitchableHttpServerView::USwitchableHttpServerView(CApplicationBase* application, CMainCatalog* catalogue,
                                                     CPrefsStore* prefs, CFileTypeRegistry* fileTypes, int32_t x,
                                                     int32_t y, int32_t width, int32_t height)
    : USwitchableView(application, kViewId, x, y, width, height, 0, true), catalogue(catalogue), prefs(prefs)
{
    SetTitle(ui::LanguageText(722), false);
    server = std::make_unique<CImageServer>(application, catalogue, fileTypes);
    // The server gets the address of this view's meter, so the meter must outlive the server;
    // OnTick copies its value into the load bar.
    server->SetLoadMeter(&load);
    users.SetDatabase(catalogue);
    users.Reload();
    server->SetUserManager(&users);
    server->StartThread();
    BuildControls();
    LoadWebUsers();
    SetSettingsEnabled(true);
    SetStatusText(1175, kSteadyColor);
    // Registered last, because OnTick and the server messages use loadBar, runBox and other
    // controls without a null check.
    if (g_controler) {
        g_controler->AddListener(this);
        g_controler->AddTimerClient(this);
    }
}

USwitchableHttpServerView::~USwitchableHttpServerView()
{
    // The timer and the bus are left first: OnTick uses server, which is reset next.
    if (g_controler) {
        g_controler->RemoveTimerClient(this);
        g_controler->RemoveListener(this);
    }
    server.reset();   // stops the workers before the user manager goes
    DeleteOwnedChildren();   // the controls report to this view: they go before its members
}

// Common set-up for a control on the panel: it reports to this view, takes the panel's background,
// moves into the panel's inner window and listens on the bus. The panel must exist already. The
// same pointer comes back with its own type, so a control can be created, registered and stored in
// one statement.
template <typename Control>
Control* USwitchableHttpServerView::Register(Control* control)
{
    // Text fields keep their own window procedure (return, tab and escape).
    if constexpr (!std::is_same_v<Control, UTextView>)
        control->Subclass(control);
    control->SetListener(this);
    control->SetBackgroundColor(UHttpServerPanel::kBackground);
    control->Show();
    panel->GetClientWindow()->AdoptChild(control);
    if (g_controler)
        g_controler->AddListener(control);
    return control;
}

// Creates the panel and both scroll bars first, because Register places every further control on
// the panel's inner window. Values come from the preferences, or from fixed defaults when prefs is
// null. Positions are absolute, so moving a row means changing its label and the controls beside
// it together.
void USwitchableHttpServerView::BuildControls()
{
    // The settings sit on the panel's inner window, which the scroll bars move; positions are
    // on that window.
    panel = new UHttpServerPanel(this, UHttpServerPanel::kId, 0, 0, UHttpServerPanel::kWidth,
                                 UHttpServerPanel::kHeight, 0, true);
    panel->Subclass(panel);
    panel->SetClientSize(UHttpServerPanel::kWidth, UHttpServerPanel::kHeight);
    panel->SetListener(this);
    AdoptChild(panel);
    panel->MoveTo(0, kTop);
    panel->Show();
    verticalBar = UScrollBar::CreateForOwner(this, kVerticalBar, GetWidth() - kBarSize, kTop, kBarSize,
                                             std::max(GetHeight() - kTop, 0), UScrollBar::kVertical, kFirstBarSkin);
    AdoptChild(verticalBar);
    verticalBar->SetWheelStep(kWheelStep);
    horizontalBar = UScrollBar::CreateForOwner(this, kHorizontalBar, 0, GetHeight() - kBarSize,
                                               std::max(GetWidth() - kBarSize, 0), kBarSize, UScrollBar::kHorizontal,
                                               kFirstBarSkin);
    AdoptChild(horizontalBar);
    horizontalBar->SetWheelStep(kWheelStep);

    HWND inner = panel->GetClientHandle();
    HINSTANCE instance = GetInstance();
    // Text numbers and rows run in step with i: label 3 takes text 1162 and y = 31 + 36 * 3 = 139,
    // beside the certificate field at 136. Label 9 leaves this pattern and shares the row of label
    // 6 at 247, to the right of the run box.
    for (int32_t i = 0; i < 11; ++i) {
        const bool status = i == 9;
        labels[i] = Register(new ULabel(instance, inner, kFirstLabel + i, status ? 170 : 10, status ? 247 : 31 + 36 * i,
                                        108, 18, ui::LanguageText(1159 + i)));
        labels[i]->SetFont(new CGdiFont(15, "Tahoma", false));
        if (status)
            labels[i]->SetAlignment("right");
        if (i == 2)
            labels[i]->Hide();   // the watchdog option has no effect
    }
    // Items are numbered from 0 in the order given. That index is what the preferences store and
    // what StartServer compares with 1, so reordering the items would change the meaning of
    // settings already stored.
    auto choice = [&](int32_t id, int32_t y, std::initializer_list<const char*> items, int32_t selected) {
        auto* box = Register(new UChoiceBox(instance, inner, id, 124, y, 162, 21, 0));
        auto* list = new CObjectList;
        int32_t value = 0;
        for (const char* item : items)
            list->Add(new CStringObject(item), value++, 0);
        box->SetItems(list);
        box->Select(selected);
        return box;
    };
    protocolChoice = choice(kProtocol, 26, {"http", "https"}, prefs ? prefs->GetInt("httpserver.serverhttps", 1) : 1);
    // Plain HTTP from another machine is only sent on to https: say so before anyone tries.
    httpHint = Register(
        new ULabel(instance, inner, kHttpHint, 124, 48, 280, 14, ui::LanguageText(1631)));
    httpHint->SetFont(new CGdiFont(11, "Tahoma", false));
    // Index 0 is http, the one choice the hint is about. HandleMessage shows or hides it again
    // when a protocol is picked.
    if (protocolChoice->GetSelectedIndex() != 0)
        httpHint->Hide();
    cipherChoice = choice(kCipher, 205, {"AES128-SHA", "AES256-SHA"},
                          prefs ? prefs->GetInt("httpserver.serveraestype", 1) : 1);

    auto field = [&](int32_t id, int32_t x, int32_t y, int32_t width, int32_t limit, const std::string& text) {
        auto* edit = Register(new UTextView(instance, inner, id, x, y, width, 18, 0, true, 0));
        edit->SetLimit(limit);
        edit->SetText(text);
        return edit;
    };
    auto browseButton = [&](int32_t id, int32_t y) {
        auto* button = Register(new UButton(instance, inner, id, 374, y, 24, 28, 0));
        button->SetText(">");
        return button;
    };
    // The stored number passes through text so that ClampPort can bound it: 70000 is shown as
    // 65535, and 0 or -5 as 80.
    portField = field(kPort, 124, 64, 162, 8,
                      std::to_string(ClampPort(std::to_string(prefs ? prefs->GetInt("httpserver.serverport", 443) : 443).c_str())));
    watchdogBox = Register(
        new UCheckBox(instance, inner, kWatchdog, 124, 106, 11, 11, prefs && prefs->GetInt("httpserver.watchdog", 0)));
    watchdogBox->Hide();   // stored only: nothing depends on it
    const std::string defaultCertificate = CAppHost::InUserDataFolder(application, kCertificateName);
    certificateField = field(kCertificate, 124, 136, 240, 512,
                             prefs ? prefs->GetString("httpserver.servercertificate", defaultCertificate.c_str())
                                   : defaultCertificate);
    certificateButton = browseButton(kCertificateBrowse, 134);
    // The pass phrase lives in its owner-only file; one left in the preferences by an older
    // version is taken over once and then removed from them (see SavePrefs).
    const std::string storedPhrase = prefs ? prefs->GetString("httpserver.serverpassword", "") : "";
    passPhraseField = field(kPassPhrase, 124, 172, 273, 128,
                            CSecretFile::Load(prefs, kPassPhraseFile, storedPhrase.empty() ? "-" : storedPhrase.c_str()));
    const std::string defaultCacheFolder = CAppHost::InUserDataFolder(application, kCacheFolderName);
    cacheFolderField = field(kCacheFolder, 158, 317, 211, 512,
                             prefs ? prefs->GetString("httpserver.servercachedir", defaultCacheFolder.c_str())
                                   : defaultCacheFolder);
    cacheFolderButton = browseButton(kCacheBrowse, 317);

    runBox = Register(new UCheckBox(instance, inner, kRun, 124, 250, 11, 11, false));   // never running at start
    cacheBox = Register(
        new UCheckBox(instance, inner, kCache, 124, 322, 11, 11, prefs && prefs->GetInt("httpserver.servercache", 0)));
    statusLabel = Register(
        new ULabel(instance, inner, kStatus, 291, 244, 108, 44, ui::LanguageText(1175)));
    statusLabel->SetFont(new CGdiFont(12, "Tahoma", false));
    statusLabel->SetWordWrap(true);
    loadBar = Register(new UProgressBar(instance, inner, kLoad, 124, 289, 268, 6, 0));
    loadBar->SetCaption("");
    loadBar->Enable(false);
    addUserButton = Register(new UButton(instance, inner, kAddUser, 124, 378, 120, 28, 0));
    addUserButton->SetText(ui::LanguageText(1188));
    // Starts with an adapter that has no rows; LoadWebUsers puts a filled one in its place.
    userList = Register(new UListView(instance, inner, kUserList, 8, 411, 400, 350, new CWebUserListAdapter(nullptr),
                                      UListView::kStyleCheckBoxes));
    userList->SetRowHeight(20);
    userList->SetColumnCount(3);
    // One preference key per column, ending in a, b or c. SavePrefs builds the same keys, so the
    // two loops must stay alike.
    const char letters[] = {'a', 'b', 'c'};
    for (int32_t column = 0; column < 3; ++column) {
        char key[32];
        std::snprintf(key, sizeof key, "httpwebuserview.%c", letters[column]);
        const int32_t width = prefs ? prefs->GetInt(key, 100) : 100;
        // Stored widths are held between 10 and 200, so that no column vanishes or fills the whole
        // list: 0 becomes 10 and 500 becomes 200.
        userList->SetColumnWidth(column, width < 10 ? 10 : width > 200 ? 200 : width);
        userList->AddColumnTitle(column, new CStringObject(ui::LanguageText(1172 + column)));
    }
    userList->SetColumnAlignment(2, 2);   // right
}

// Lays out the bars, brings the scroll positions back into range and only then moves the panel by
// them. Until the panel and both bars exist, only the base class's part is done.
void USwitchableHttpServerView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (!panel || !verticalBar || !horizontalBar)
        return;
    verticalBar->MoveTo(width - kBarSize, kTop);
    verticalBar->SetSize(kBarSize, std::max(height - kTop - kBarSize, 0));
    horizontalBar->MoveTo(0, height - kBarSize);
    horizontalBar->SetSize(std::max(width - kBarSize, 0), kBarSize);
    CBoundedCounter* vertical = verticalBar->GetPosition();
    vertical->SetUpper(std::max(UHttpServerPanel::kHeight - height + kTop, 1));
    // A larger view shortens the range, so the old position may lie beyond its new end and would
    // push the panel too far.
    if (vertical->Get() > vertical->GetUpper())
        vertical->Set(vertical->GetUpper());
    verticalBar->SetPage(std::clamp((height - kBarSize) * 100 / UHttpServerPanel::kHeight, 1, 100));
    CBoundedCounter* horizontal = horizontalBar->GetPosition();
    // The bar's thickness is added because it covers part of the width: a view 300 wide shows 294
    // of the panel's 410, and 410 - 300 + 6 = 116 remain to scroll. A view wider than the panel
    // would give a negative number, so the range is kept at 1 or more.
    horizontal->SetUpper(std::max(UHttpServerPanel::kWidth - width + kBarSize, 1));
    if (horizontal->Get() > horizontal->GetUpper())
        horizontal->Set(horizontal->GetUpper());
    // The visible share in percent: 294 * 100 / 410 = 71 at a width of 300. The clamp covers views
    // that are tiny or wider than the panel.
    horizontalBar->SetPage(std::clamp((width - kBarSize) * 100 / UHttpServerPanel::kWidth, 1, 100));
    panel->SetSize(std::max(width - kBarSize, 0), std::max(height - kTop - kBarSize, 0));
    // Scrolling moves the inner window the opposite way, hence the minus signs: position 116 puts
    // its left edge at -116.
    panel->MoveClient(-horizontal->Get(), -vertical->Get());
    panel->InvalidateAll();
}

// The wheel goes to the vertical bar alone. The panel itself is moved in HandleMessage, when the
// bar reports kPositionChanged.
bool USwitchableHttpServerView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    if (verticalBar)
        verticalBar->OnMouseWheel(wParam, lParam);
    return true;
}

void USwitchableHttpServerView::Show()
{
    USwitchableView::Show();
    if (panel)
        panel->Show();
}

void USwitchableHttpServerView::Hide()
{
    USwitchableView::Hide();
    if (panel)
        panel->Hide();
}

// The strict reading, used to start the server: one to five digits with a value from 80 to 65535,
// otherwise -1. "8080" gives 8080, while "79", "65536", "80a" and an empty text give -1. The
// length is checked before strtol, so the number fits a long.
int32_t USwitchableHttpServerView::ParsePort(const char* text)
{
    if (!text || !*text || std::strlen(text) > 5)
        return -1;
    // The cast keeps characters above 127 from reaching isdigit as negative values, which it does
    // not accept.
    for (const char* p = text; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return -1;
    const long port = std::strtol(text, nullptr, 10);
    return port >= 80 && port <= 65535 ? static_cast<int32_t>(port) : -1;
}

// The lenient reading, used for the preferences: the result lies between 80 and 65535 whatever the
// text. strtol stops at the first character that is not a digit, so "8080x" gives 8080; "70000"
// gives 65535, and "79" or a text that does not start with a digit gives 80. A number too long for
// strtol comes back as the largest long and ends at 65535 too.
int32_t USwitchableHttpServerView::ClampPort(const char* text)
{
    if (!text || !std::isdigit(static_cast<unsigned char>(*text)))
        return 80;
    const long port = std::strtol(text, nullptr, 10);
    return port < 80 ? 80 : port > 65535 ? 65535 : static_cast<int32_t>(port);
}

// The slash is added only where it is missing: "/data/cache" and "/data/cache/" both give
// "/data/cache/thumbs" and "/data/cache/preview". An empty folder gives the bare names, which are
// relative paths; StartServer creates the folders only when one is set.
void USwitchableHttpServerView::CacheFolders(const std::string& folder, std::string* thumbnails, std::string* previews)
{
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    *thumbnails = base + "thumbs";
    *previews = base + "preview";
}

// Locks or frees what StartServer reads, together with the account controls. The run box is not
// among them, since it must still take the click that stops the server.
void USwitchableHttpServerView::SetSettingsEnabled(bool on)
{
    settingsEnabled = on;
    for (UControl* control : std::initializer_list<UControl*>{
             protocolChoice, cipherChoice, portField, certificateField, passPhraseField, cacheFolderField, cacheBox,
             watchdogBox, userList, addUserButton, certificateButton, cacheFolderButton})
        if (control)
            control->Enable(on);
    // Buttons have a greyed state apart from Enable, so both are set here to keep look and
    // behaviour in step.
    for (UButton* button : {addUserButton, certificateButton, cacheFolderButton})
        if (button) {
            button->SetGreyed(!on);
            button->Invalidate(false);
        }
}

// Shows the text with the given number, followed by a space and the detail if there is one;
// StartListening passes the server's last error that way. Does nothing before the label exists.
void USwitchableHttpServerView::SetStatusText(int32_t textId, COLORREF color, const std::string& detail)
{
    if (!statusLabel)
        return;
    const char* text = ui::LanguageText(textId);
    std::string shown = text;
    if (!detail.empty())
        shown += " " + detail;
    statusLabel->SetTextColor(color);
    statusLabel->SetText(shown);
    statusLabel->FitFont("Tahoma", 12, 9);   // a failure's reason is read whole
    statusLabel->Invalidate(false);
}

// Checks the fields, hands the settings to the server and prepares TLS; opening the port is left
// to StartListening. Returns 0 when ready, -1 for refused fields and -2 when InitTls fails; in
// both failures the status text is already set. The fields are checked before a folder is made or
// the server is touched.
int USwitchableHttpServerView::StartServer()
{
    const bool https = protocolChoice->GetSelectedIndex() == 1;
    const bool strong = cipherChoice->GetSelectedIndex() == 1;
    const bool cache = cacheBox->IsChecked();
    const std::string cacheFolder = FieldText(cacheFolderField);
    const std::string passPhrase = FieldText(passPhraseField);
    const std::string certificate = FieldText(certificateField);
    const int32_t port = ParsePort(FieldText(portField).c_str());
    // ClampPort is not used here: 70000 is refused with a message instead of quietly becoming
    // 65535.
    if (port < 0) {
        SetStatusText(1630, kBusyColor);
        return -1;
    }
    // The cache folder is needed only while the cache box is ticked. Certificate and pass phrase
    // are needed for http as well, because TLS is set up for both protocols.
    if (passPhrase.empty() || certificate.empty() || (cache && cacheFolder.empty())) {
        SetStatusText(1179, kBusyColor);
        return -1;
    }
    auto* settings = new WebServerSettings{};
    CopyText(settings->certificateFile, sizeof settings->certificateFile, certificate);
    // Key and certificate come from the same path, so an existing file chosen by the user has to
    // hold both.
    CopyText(settings->keyFile, sizeof settings->keyFile, certificate);
    CopyText(settings->cipherList, sizeof settings->cipherList, strong ? "AES256-SHA" : "AES128-SHA");
    CopyText(settings->passPhrase, sizeof settings->passPhrase, passPhrase);
    std::string thumbnails, previews;
    CacheFolders(cacheFolder, &thumbnails, &previews);
    CopyText(settings->thumbnailCacheFolder, sizeof settings->thumbnailCacheFolder, thumbnails);
    CopyText(settings->previewCacheFolder, sizeof settings->previewCacheFolder, previews);
    settings->cacheOn = cache && !cacheFolder.empty();
    // On for http too; the chosen protocol reaches the server separately, through SetHttps.
    settings->tlsOn = 1;
    // The folders the server writes into, made owner-only where missing: the made certificate
    // holds the private key, the cache the pictures.
    if (!cacheFolder.empty()) {
        CDirectoryOps::CreateOwnPath(thumbnails);
        CDirectoryOps::CreateOwnPath(previews);
    }
    // The folder is made only when the certificate file does not exist yet, and a bare file name
    // has no folder to make. With an error_code, exists returns false on a failure instead of
    // throwing.
    std::error_code error;
    if (const std::filesystem::path folder = std::filesystem::path(certificate).parent_path();
        !folder.empty() && !std::filesystem::exists(certificate, error))
        CDirectoryOps::CreateOwnPath(folder.string());
    // The settings have to reach the server before InitTls is called. They are not deleted here.
    server->SetTlsSettings(settings);
    if (server->InitTls() < 0) {
        SetStatusText(1179, kBusyColor);
        return -2;
    }
    // The cast cannot cut the number, since ParsePort lets nothing above 65535 through.
    server->SetPort(static_cast<uint16_t>(port));
    server->SetHttps(https);
    return 0;
}

// Returns true only if this call opened the port. False has two meanings: a stop is still under
// way, in which case the box stays ticked and kWebServerStopped tries again, or the port could not
// be opened, in which case the box is cleared and the settings are unlocked. Callers mark the
// application busy only on true.
bool USwitchableHttpServerView::StartListening()
{
    const int result = server->StartListening();
    if (result == 0)
        return true;
    if (result == -1 && !server->IsListening())
        return false;   // still stopping: its stopped message starts it
    // The port cannot be opened: say why and let the user change it and try again.
    SetStatusText(1170, kBusyColor, server->GetLastError());
    runBox->SetChecked(false);
    SetSettingsEnabled(true);
    return false;
}

// Reads all accounts afresh and gives the list a new adapter. Row pointers taken from the old
// adapter must not be used after this call, so callers copy the id they need beforehand. Without
// an open connection the list keeps its present rows.
void USwitchableHttpServerView::LoadWebUsers()
{
    CScopedConnection conn(catalogue);
    if (!conn.IsOpen() || !userList)
        return;
    auto* rows = new CPtrList(true);
    catalogue->ListWebUsers(conn.get(), rows);
    userList->SetAdapter(new CWebUserListAdapter(rows), true);
    userList->Invalidate(false);
}

// Called after a change has been stored. Without a controler there is no bus to carry the news, so
// the user manager that the server uses is reloaded directly.
void USwitchableHttpServerView::NotifyAccountsChanged()
{
    if (g_controler)
        g_controler->Send(bus::kWebUsersChanged, 1, 0, 0);
    else
        users.Reload();
}

// Opens the first of two dialogs and returns at once. Id 0 marks a new account: the name reply
// leads to the password dialog, and the password reply calls the other AddWebUser with both texts.
void USwitchableHttpServerView::AddWebUser()
{
    // Nothing is stored before a person has given both name and password.
    AskForAccountText(bus::kWebAccountNameReply, 0, "", "", 1188, 1185);
}

// Returns false for a missing or empty name or password and when the catalogue refuses the
// account; in these cases neither list nor server is told anything.
bool USwitchableHttpServerView::AddWebUser(const char* name, const char* password)
{
    if (!name || !*name || !password || !*password)
        return false;
    // A new account stays inactive until it is switched on in the list.
    {
        // The inner block ends this connection's life before LoadWebUsers opens its own.
        CScopedConnection conn(catalogue, true);
        if (!conn.IsOpen() ||
            catalogue->AddWebUser(conn.get(), new CStringObject(name), new CStringObject(password)) != 0)
            return false;
    }
    LoadWebUsers();
    NotifyAccountsChanged();
    return true;
}

// Posts a request for one text and returns without waiting; the answer comes back to HandleMessage
// under the code given in reply. The id travels with the request, so the view need not remember
// which account was meant. The shown text travels too, as oldName, and carries the new account's
// name from the first dialog to the second.
void USwitchableHttpServerView::AskForAccountText(int32_t reply, int64_t id, const char* shown, const char* text,
                                                  int32_t firstPrompt, int32_t secondPrompt)
{
    auto* request = new RenameRequest;
    CopyText(request->oldName, sizeof request->oldName, shown);
    CopyText(request->name, sizeof request->name, text);
    const char* first = ui::LanguageText(firstPrompt);
    const char* second = ui::LanguageText(secondPrompt);
    CopyText(request->firstPrompt, sizeof request->firstPrompt, std::string(first) + ":");
    CopyText(request->secondPrompt, sizeof request->secondPrompt,
             std::string(second) + ":");
    // The 64-bit id is split into two 32-bit halves, low half first: 4294967301 is stored as 5 and
    // 1. HandleMessage puts them together in the same order.
    request->requesterValues[0] = static_cast<int32_t>(id & 0xFFFFFFFF);
    request->requesterValues[1] = static_cast<int32_t>(id >> 32);
    // The reply carries the request itself, which is how HandleMessage gets the typed text as
    // word3.
    request->reply = new CDeferredMessage(reply, 678, 0, request);
    // Only the password dialog is marked secret; names are typed openly.
    request->secret = reply == bus::kWebAccountPasswordReply;
    RenameRequest::Post(request);
}

// Called when the list has already flipped the row's flag in memory. On success the row is right
// as it stands and only the announcement is needed; on failure the reload takes the flip back.
void USwitchableHttpServerView::SetWebUserActive(int64_t id, bool active)
{
    bool stored = false;
    {
        CScopedConnection conn(catalogue, true);
        stored = conn.IsOpen() && catalogue->SetWebUserActive(conn.get(), id, active ? 1 : 0) == 0;
    }
    if (!stored) {
        LoadWebUsers();   // the mark shows what the catalogue holds, not the failed click
        return;
    }
    NotifyAccountsChanged();
}

// The field is "username" or "password", as chosen in HandleMessage. Sessions are ended only after
// the new password has been stored, so a failed write leaves logged-in users alone.
bool USwitchableHttpServerView::UpdateWebUserField(const char* field, int64_t id, const char* text)
{
    {
        CScopedConnection conn(catalogue, true);
        if (!conn.IsOpen() || catalogue->UpdateWebUser(conn.get(), id, field, new CStringObject(text)) != 0)
            return false;
    }
    // Whoever logged in with the old password is logged out (a new name, a switched-off or
    // deleted account end their sessions at the next request).
    if (std::strcmp(field, "password") == 0)
        server->EndSessionsOf(id);
    LoadWebUsers();
    NotifyAccountsChanged();
    return true;
}

// Builds the menu for the clicked row and runs the choice at once. A click beside the rows, which
// gives no row, opens no menu.
void USwitchableHttpServerView::ShowWebUserMenu(const WebUserEntry* row)
{
    if (!row)
        return;
    CPopupMenu menu(GetHwnd(), false);
    // Puts the account name into a translated text. With "Delete %s" and the account guest the
    // item reads "Delete guest"; a translation without %s leaves the name alone as the item's
    // text.
    auto named = [row](int32_t textId) {
        const char* format = ui::LanguageText(textId);
        char text[512];
        std::snprintf(text, sizeof text, "%s", row->accountName);
        if (std::strstr(format, "%s"))
            std::snprintf(text, sizeof text, format, row->accountName);
        return std::string(text);
    };
    menu.AddItem(kRenameUser, ui::LanguageText(1180), false, false, false);
    menu.AddItem(kNewPassword, ui::LanguageText(1183), false, false, false);
    menu.AddItem(0, "-", false, false, false);
    menu.AddItem(kResetBytes, named(1181).c_str(), false, false, false);
    menu.AddItem(0, "-", false, false, false);
    menu.AddItem(kDeleteUser, named(1182).c_str(), false, false, false);
    menu.AddItem(0, "-", false, false, false);
    menu.AddItem(kCancelMenu, ui::LanguageText(26), false, false, false);
    POINT cursor{};
    GetCursorPos(&cursor);
    RunWebUserCommand(menu.Track(cursor.x, cursor.y), row);
}

// Renaming and a new password only open a dialog here, and the change follows with its reply.
// Resetting the byte count and deleting go to the catalogue from here; a failed reset leaves list
// and server as they were.
void USwitchableHttpServerView::RunWebUserCommand(int32_t command, const WebUserEntry* row)
{
    if (!row)
        return;
    if (command == kRenameUser) {
        // The present name is given twice: once as the name shown and once as the text to edit.
        AskForAccountText(bus::kWebAccountNameReply, row->id, row->accountName, row->accountName, 1184, 1185);
    } else if (command == kNewPassword) {
        // The stored password is a hash: the password dialog starts empty.
        AskForAccountText(bus::kWebAccountPasswordReply, row->id, "", "", 1186, 1187);
    } else if (command == kResetBytes) {
        {
            CScopedConnection conn(catalogue, true);
            if (!conn.IsOpen() || catalogue->SetBytesServed(conn.get(), row->id, 0) != 0)
                return;
        }
        LoadWebUsers();
        NotifyAccountsChanged();
    } else if (command == kDeleteUser) {
        DeleteWebUser(row);
    }
}

// Asks first, then deletes through the user manager. Returns false without touching the list when
// there is no row, no host to ask with, a refusal or a failed deletion.
bool USwitchableHttpServerView::DeleteWebUser(const WebUserEntry* row)
{
    if (!row)
        return false;
    // The row belongs to the list's adapter, which the reload replaces.
    const int64_t id = row->id;
    const char* format = ui::LanguageText(kDeleteQuestion);
    char question[512];
    std::snprintf(question, sizeof question, "%s", row->accountName);
    if (std::strstr(format, "%s"))
        std::snprintf(question, sizeof question, format, row->accountName);
    CAppHost* host = CAppHost::From(application);
    if (!host || !host->AskQuestion(new CStringObject(question)))
        return false;
    if (users.DeleteUser(id) != 0)
        return false;
    LoadWebUsers();
    NotifyAccountsChanged();
    return true;
}

// Puts the chosen path into the field and does no more; the file is first used when the server
// starts. Cancelling, or an empty result, leaves the field as it was.
void USwitchableHttpServerView::BrowseCertificate()
{
    CFileChooser chooser(static_cast<UControl*>(this));
    if (application && application->GetProgramFolder())
        chooser.SetInitialFolder(new CStringObject(application->GetProgramFolder()));
    chooser.SetTitle(ui::LanguageText(1177));
    chooser.SetDefaultExtension(new CStringObject("pem"));
    const char* kind = ui::LanguageText(1162);
    // The filter is a pair of zero-ended strings, label and pattern, closed by one more zero. The
    // zeros are added as single characters and the size is passed along, because a plain C string
    // would end at the first of them.
    const std::string filter = std::string(kind) + " (*.pem)" + '\0' + "*.pem" + '\0' + '\0';
    chooser.SetFilterBytes(filter.data(), static_cast<int32_t>(filter.size()));
    if (!chooser.ChooseOpen(false) || !chooser.GetFileBuffer() || !*chooser.GetFileBuffer())
        return;
    certificateField->SetText(chooser.GetFileBuffer());
    certificateField->Invalidate(false);
}

// The dialog opens at the folder in the field, or at the default cache folder when the field is
// empty. Cancelling leaves the field as it was.
void USwitchableHttpServerView::BrowseCacheFolder()
{
    CAppHost* host = CAppHost::From(application);
    if (!host)
        return;
    std::string start = FieldText(cacheFolderField);
    if (start.empty())
        start = CAppHost::InUserDataFolder(application, kCacheFolderName);
    const char* title = ui::LanguageText(1178);
    const char* chosen = host->BrowseForFolder(title, start.c_str(), true, GetHwnd());
    if (!chosen || !*chosen)
        return;
    cacheFolderField->SetText(chosen);
    cacheFolderField->Invalidate(false);
}

// The single entry point for controls, bus and dialogs. The meaning of the three words depends on
// the code, and word3 often carries a pointer, so each case must read it as the type its sender
// put there. Codes not listed go to the base class.
bool USwitchableHttpServerView::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    auto setBusy = [this](int32_t value) {
        if (application && application->GetNameCounterTable()) {
            // The table takes the name over.
            application->GetNameCounterTable()->SetNamedValue(new CStringObject(kBusyName), value);
            application->UpdateMenuStates();
        }
    };
    switch (code) {
    case UScrollBar::kPositionChanged: {
        // Only the view's own bars: other scroll bars report the same code.
        const auto* bar = reinterpret_cast<const UScrollBar*>(word3);
        // Each bar moves one axis, and the other axis is read from the other bar so that it keeps
        // its place.
        if (bar == verticalBar && word1 == UScrollBar::kVertical)
            panel->MoveClient(-horizontalBar->GetPosition()->Get(), -static_cast<int32_t>(word2));
        else if (bar == horizontalBar && word1 == UScrollBar::kHorizontal)
            panel->MoveClient(-static_cast<int32_t>(word2), -verticalBar->GetPosition()->Get());
        else
            return false;
        panel->InvalidateAll();
        return true;
    }
    case kCertificateBrowse:
        if (word1 == 0)   // on release
            BrowseCertificate();
        return true;
    case kCacheBrowse:
        if (word1 == 0)
            BrowseCacheFolder();
        return true;
    case kWatchdog:
    case kCipher:
    case kCache:
        return true;   // read when the server starts
    case kProtocol:
        // Picking a protocol replaces whatever port was typed with the usual one, 80 or 443; word2
        // is the index of the picked item.
        if (word1 == UChoiceBox::kPicked) {
            portField->SetText(word2 == 0 ? "80" : "443");
            if (word2 == 0)
                httpHint->Show();
            else
                httpHint->Hide();
        }
        return true;
    // Typing has no effect at once, since StartServer and SavePrefs read the fields themselves.
    // The cases are here because this handler has to free the text sent along.
    case kPort:
    case kPassPhrase:
    case kCertificate:
    case kCacheFolder:
        delete reinterpret_cast<CStringObject*>(word3);   // the field's notification text
        return true;
    case kRun:
        // Set before the start is tried, so that a failure in StartServer or StartListening can
        // replace it with its reason.
        SetStatusText(814, kBusyColor);
        if (word1 == 1) {
            // Locked before the fields are read; each failure that ends the attempt unlocks them
            // again.
            SetSettingsEnabled(false);
            if (StartServer() != 0) {
                // Refused settings (a port out of range, no certificate): the status says why,
                // the box shows the server is not running and the settings can be corrected.
                runBox->SetChecked(false);
                SetSettingsEnabled(true);
            } else if (StartListening()) {
                setBusy(1);
            }
        } else {
            // This only asks for the stop. The settings stay locked and the application stays
            // marked busy until kWebServerStopped arrives.
            server->StopListening();
        }
        return true;
    case kAddUser:
        if (word1 == 0)   // on release
            AddWebUser();
        return true;
    case bus::kWebAccountNameReply:
    case bus::kWebAccountPasswordReply: {
        const RenameRequest* request = code == bus::kWebAccountNameReply ? bus::Take<bus::kWebAccountNameReply>(word3)
                                                                         : bus::Take<bus::kWebAccountPasswordReply>(word3);
        // A dialog closed without a change does nothing, which also ends the creation of a new
        // account between its two steps.
        if (request && request->changed) {
            // The low half goes through uint32_t because it may be negative as an int32_t; widened
            // directly, its sign would fill the upper 32 bits and spoil the id.
            const int64_t id = (static_cast<int64_t>(request->requesterValues[1]) << 32) |
                               static_cast<uint32_t>(request->requesterValues[0]);
            // An id other than 0 names an existing account. With id 0, a name leads on to the
            // password dialog, and the password creates the account, its name being read back from
            // oldName.
            if (id != 0)
                UpdateWebUserField(code == bus::kWebAccountNameReply ? "username" : "password", id, request->name);
            else if (code == bus::kWebAccountNameReply && request->name[0])
                AskForAccountText(bus::kWebAccountPasswordReply, 0, request->name, "", 1186, 1187);   // a new account's name
            else if (code == bus::kWebAccountPasswordReply)
                AddWebUser(request->oldName, request->name);
        }
        return true;
    }
    case kUserList:
        if (word1 == UListView::kRightClick) {
            ShowWebUserMenu(reinterpret_cast<const WebUserEntry*>(word3));
            return true;
        }
        // The new state is read from the row, not from the message, and passed on to be stored.
        if (word1 == UListView::kMarkToggled) {
            // The list reports the adapter's result, not the row: the toggled row is the
            // list's selected one, its flag already flipped.
            CListViewAdapter* adapter = userList->GetAdapter();
            const int32_t index = userList->GetSelectedRow();
            const auto* row = adapter && index >= 0 ? static_cast<const WebUserEntry*>(adapter->GetRow(index)) : nullptr;
            if (row)
                SetWebUserActive(row->id, row->active != 0);
        }
        return true;
    case bus::kWebServerNoOp:
        return true;
    case bus::kWebServerRebind:
        StartListening();
        return true;
    case bus::kWebServerRunning:
        SetStatusText(1176, kSteadyColor);
        return true;
    case bus::kWebServerStopped:
        // The box tells what the user wants now, while the message tells what the server has just
        // done. Unlocking the settings here with the box ticked would free them during a start
        // that is waiting or done.
        if (runBox->IsChecked()) {
            // Ticked again before the stop was done: the start waited for it, or went through
            // already (the server listens), and this message is late.
            if (!server->IsListening() && StartListening())
                setBusy(1);
            return true;
        }
        // The box is clear, so the stop is final: the settings are unlocked, the meter returns to
        // zero and the application is no longer busy.
        SetSettingsEnabled(true);
        load.Set(0);
        SetStatusText(1175, kSteadyColor);
        setBusy(0);
        return true;
    // Returns false although it has acted, unlike the cases above.
    case 2:
        SavePrefs();
        return false;
    default:
        return USwitchableView::HandleMessage(code, word1, word2, word3);
    }
}

// The load bar follows the meter on every tick, even when the server is idle. The accounts are
// reloaded only while it runs, which keeps the bytes served up to date in the list.
void USwitchableHttpServerView::OnTick()
{
    loadBar->GetCounter()->Set(load.Get());
    loadBar->Invalidate(false);
    if (!server->IsRunning())
        return;
    const uint32_t now = timeGetTime();
    // nextRefresh is set 10000 ahead but tested 5000 early, so reloads come about five seconds
    // apart: one at 20000 sets it to 30000, and the next follows once now passes 25000.
    if (now + 5000 > nextRefresh) {
        nextRefresh = now + 10000;
        LoadWebUsers();
    }
}

// Writes the controls as they stand, whether or not the server could start with them. Without
// preferences nothing is stored, the pass phrase included.
void USwitchableHttpServerView::SavePrefs()
{
    if (!prefs)
        return;
    // The old preference entry is emptied only after the file has been written, so a failed save
    // does not lose a phrase still kept there.
    if (CSecretFile::Save(prefs, kPassPhraseFile, FieldText(passPhraseField).c_str()))
        prefs->SetString("httpserver.serverpassword", "", "");   // never in the preferences in clear
    else
        std::fprintf(stderr, "tovix: the pass phrase cannot be stored in %s\n",
                     CSecretFile::PathFor(prefs, kPassPhraseFile).c_str());
    // Clamped instead of checked: a field with 70000, which StartServer would refuse, is stored as
    // 65535, and an empty one as 80.
    prefs->SetInt("httpserver.serverport", ClampPort(FieldText(portField).c_str()), 443);
    prefs->SetString("httpserver.servercertificate", FieldText(certificateField).c_str(), "");
    prefs->SetString("httpserver.servercachedir", FieldText(cacheFolderField).c_str(), "");
    prefs->SetInt("httpserver.watchdog", watchdogBox->IsChecked() ? 1 : 0, 0);
    prefs->SetInt("httpserver.serverrunning", runBox->IsChecked() ? 1 : 0, 0);
    prefs->SetInt("httpserver.servercache", cacheBox->IsChecked() ? 1 : 0, 0);
    const char letters[] = {'a', 'b', 'c'};
    for (int32_t column = 0; column < 3; ++column) {
        char key[32];
        std::snprintf(key, sizeof key, "httpwebuserview.%c", letters[column]);
        prefs->SetInt(key, userList->GetColumnWidth(column), 0);
    }
    // Both values are list positions, read back by BuildControls as the item to select: 0 or 1 in
    // the order given there.
    prefs->SetInt("httpserver.serverhttps", protocolChoice->GetSelectedIndex(), 1);
    prefs->SetInt("httpserver.serveraestype", cipherChoice->GetSelectedIndex(), 1);
}
