// The web server view on Qt's offscreen platform: settings from and to the preferences, the
// protocol choice, port clamping, a start that fails on a busy port and succeeds once it is
// free (through the bus messages), incomplete settings, accounts, the scrolled settings panel
// and the two choosers.
#include "catalogue/CMainCatalog.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "ui/support/TestAppHost.h"
#include "platform/Shell.h"
#include "ui/UButton.h"
#include "ui/UScrollBar.h"
#include "webserver/UHttpServerPanel.h"
#include "catalogue/CScopedConnection.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "platform/KernelSockets.h"
#include "ui/CApplicationBase.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/CListViewAdapter.h"
#include "ui/CGdiFont.h"
#include "ui/ULabel.h"
#include "ui/UListView.h"
#include "ui/RenameRequest.h"
#include "ui/UTextView.h"
#include "catalogue/WebUserEntry.h"
#include "ui/CDeferredMessage.h"
#include "imaging/PreviewQuality.h"
#include "webserver/USwitchableHttpServerView.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace
{
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The host's questions and folder chooser answer as the test says.
struct Application : TestAppHost
{
    Application() : TestAppHost(reinterpret_cast<HINSTANCE>(0x1000))
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = "HttpServerViewTestMain";
        RegisterClassA(&wc);
        CreateMainWindow("HttpServerViewTestMain", 0, 0, 800, 900);
    }
    bool AskQuestion(CStringObject* text) override
    {
        questions.emplace_back(text && text->CStr() ? text->CStr() : "");
        delete text;
        return answerYes;
    }
    int32_t AskYesNoCancel(CStringObject* text, HWND) override
    {
        delete text;
        return 0;
    }
    void ShowAlert(CStringObject* text) override { delete text; }
    // As the program's own: the folder with its separator at the end.
    const char* GetProgramFolder() override { return "/opt/tovix/"; }
    const char* GetUserDataFolder() override { return dataFolder.c_str(); }
    const char* BrowseForFolder(const char* title, const char* initial, bool newFolderButton, HWND) override
    {
        folderRequest = {title ? title : "", initial ? initial : "", newFolderButton};
        return folderChoice.c_str();
    }

    std::string dataFolder;
    bool answerYes = false;
    std::vector<std::string> questions;
    struct
    {
        std::string title, initial;
        bool newFolderButton = false;
    } folderRequest;
    std::string folderChoice;
};

std::string Text(int32_t id)
{
    const char* text = g_languageStore->GetText(id);
    return text ? text : "";
}

void SetField(UTextView* field, const std::string& text)
{
    field->SetText(new CStringObject(text.c_str()));
}

// Hands out posted bus messages until `done` holds or a minute passes (the limit only ends
// a hang: a busy machine takes many seconds for what an idle one does at once).
template <typename Condition>
bool PumpUntil(Condition done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) {
        while (g_controler->HasPending())
            g_controler->DispatchOne();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A socket bound to a port of loopback that the system hands out, and that port.
int BindLoopback(int* port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return s;
}

// The HTTP status of the server's front page as curl gets it ("000" when nothing answers),
// and curl's exit status; over HTTPS, the server's own certificate taken as it is.
std::string FrontPageStatus(int port, int* exitStatus = nullptr, bool https = false)
{
    char command[256];
    std::snprintf(command, sizeof command, "curl -s -k -o /dev/null -w '%%{http_code}' --max-time 120 %s://127.0.0.1:%d/",
                  https ? "https" : "http", port);
    FILE* curl = popen(command, "r");
    char code[8] = {};
    fread(code, 1, sizeof code - 1, curl);
    const int status = pclose(curl);
    if (exitStatus)
        *exitStatus = status;
    return code;
}
}

class HttpServerViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tovixviewXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        ASSERT_TRUE(g_languageStore->Load(new CStringObject(TOVIX_SOURCE_DIR "/resources/lang.xml")));
        catalogue = std::make_unique<CMainCatalog>(new CStringObject(folder.c_str()), false);
        prefs = std::make_unique<CPrefsStore>(folder.c_str());
        registry = std::make_unique<CFileTypeRegistry>("", nullptr, 0);
        app.SetVersionText("3.1.4");
        view = std::make_unique<USwitchableHttpServerView>(&app, catalogue.get(), prefs.get(), registry.get(), 0, 0,
                                                           420, 820);
        view->GetServer().SetBindAddress("127.0.0.1");
        SetField(view->GetCertificateField(), folder + "/certificate.pem");
        SetField(view->GetCacheFolderField(), folder + "/cache");
    }
    void TearDown() override
    {
        view.reset();
        catalogue.reset();
        std::filesystem::remove_all(folder);
    }
    std::string Status() { return view->GetStatusLabel()->GetText(); }

    Application app;
    std::string folder;
    std::unique_ptr<CMainCatalog> catalogue;
    std::unique_ptr<CPrefsStore> prefs;
    std::unique_ptr<CFileTypeRegistry> registry;
    std::unique_ptr<USwitchableHttpServerView> view;
};

TEST_F(HttpServerViewTest, StartsStoppedWithTheDefaultSettings)
{
    EXPECT_STREQ("443", view->GetPortField()->GetText());
    EXPECT_EQ(1, view->GetProtocolChoice()->GetSelectedIndex());
    EXPECT_FALSE(view->GetRunBox()->IsChecked());
    EXPECT_EQ(Text(1175), Status());
    EXPECT_EQ("Stopped", Text(1175));
    EXPECT_TRUE(view->AreSettingsEnabled());
    EXPECT_FALSE(view->GetServer().IsListening());
    // Before anything is stored, the files in the user's data folder, not in the program's.
    app.dataFolder = "/home/anna/.local/share/tovix";
    CPrefsStore fresh((folder + "/fresh").c_str());
    USwitchableHttpServerView first(&app, catalogue.get(), &fresh, registry.get(), 0, 0, 420, 820);
    EXPECT_STREQ("/home/anna/.local/share/tovix/certificate.pem", first.GetCertificateField()->GetText());
    EXPECT_STREQ("/home/anna/.local/share/tovix/server", first.GetCacheFolderField()->GetText());
    // The server names the program's version in its answers ("tovixversion").
    EXPECT_EQ("3.1.4", view->GetServer().GetVersionText());
    // Previews made on request follow the program's quality level as it is then.
    const int32_t level = preview_quality::Level();
    for (const auto& [setLevel, quality] : {std::pair{0, 60}, {1, 75}, {2, 90}}) {
        preview_quality::SetLevel(setLevel);
        EXPECT_EQ(quality, view->GetServer().GetPreviewQuality()) << setLevel;
    }
    preview_quality::SetLevel(level);
    EXPECT_EQ(70, CWebServer().GetPreviewQuality()) << "a server without the program";
}

// A view closed right after it opened (the program ending at once): its server's threads, just
// started, end before any part of the server goes, never running on a half-destroyed server
// (ThreadSanitizer watches the threads' calls into it).
TEST_F(HttpServerViewTest, AViewClosedAtOnceEndsItsServersThreadsFirst)
{
    for (int round = 0; round < 5; ++round) {
        auto shortLived = std::make_unique<USwitchableHttpServerView>(&app, catalogue.get(), prefs.get(),
                                                                      registry.get(), 0, 0, 420, 820);
        EXPECT_FALSE(shortLived->GetServer().IsListening());
        shortLived.reset();
    }
}

TEST_F(HttpServerViewTest, TheProtocolChoiceSetsThePortAndPortsAreClamped)
{
    view->GetProtocolChoice()->Select(0);   // the box selects, then tells the view
    view->HandleMessage(USwitchableHttpServerView::kProtocol, UChoiceBox::kPicked, 0, 0);
    EXPECT_STREQ("80", view->GetPortField()->GetText());
    SetField(view->GetPortField(), "8443");
    view->GetProtocolChoice()->Select(1);
    view->HandleMessage(USwitchableHttpServerView::kProtocol, UChoiceBox::kPicked, 1, 0);
    EXPECT_STREQ("443", view->GetPortField()->GetText());

    struct Case
    {
        const char* text;
        int32_t port;
    } cases[] = {{"70", 80}, {"80", 80}, {"8080", 8080}, {"65535", 65535}, {"70000", 65535}, {"abc", 80}, {"", 80},
                 {nullptr, 80}, {"-5", 80}};
    for (const Case& c : cases)
        EXPECT_EQ(c.port, USwitchableHttpServerView::ClampPort(c.text)) << (c.text ? c.text : "null");

    std::string thumbnails, previews;
    for (const char* cache : {"/d/cache", "/d/cache/"}) {
        USwitchableHttpServerView::CacheFolders(cache, &thumbnails, &previews);
        EXPECT_EQ("/d/cache/thumbs", thumbnails) << cache;
        EXPECT_EQ("/d/cache/preview", previews) << cache;
    }

    SetField(view->GetPortField(), "70");
    view->SavePrefs();
    EXPECT_EQ(80, prefs->GetInt("httpserver.serverport", 0));
    EXPECT_EQ(folder + "/certificate.pem", prefs->GetString("httpserver.servercertificate", ""));
    EXPECT_EQ(1, prefs->GetInt("httpserver.serverhttps", -1));
}

TEST_F(HttpServerViewTest, ABusyPortIsShownAndTheStartCanBeRetried)
{
    int port = 0;
    const int blocker = BindLoopback(&port);
    ASSERT_GE(blocker, 0);
    ASSERT_EQ(0, ::listen(blocker, 1));
    SetField(view->GetPortField(), std::to_string(port));
    view->GetProtocolChoice()->Select(0);   // http
    SetField(view->GetPortField(), std::to_string(port));

    view->GetRunBox()->SetChecked(true);
    view->HandleMessage(USwitchableHttpServerView::kRun, 1, 0, 0);
    EXPECT_EQ(0u, Status().find(Text(1170))) << Status();
    EXPECT_GT(Status().size(), Text(1170).size());   // the reason follows
    {
        // The message and its reason are whole in the label: wrapped, in a size that fits.
        ULabel* label = view->GetStatusLabel();
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ previous = SelectObject(dc, label->GetFont()->GetHandle());
        std::string text = Status();
        RECT measured{0, 0, label->GetWidth(), 0};
        DrawTextA(dc, text.data(), -1, &measured, DT_CALCRECT | DT_WORDBREAK);
        SelectObject(dc, previous);
        DeleteDC(dc);
        EXPECT_TRUE(label->GetWordWrap());
        EXPECT_LE(measured.right, label->GetWidth()) << text;
        EXPECT_LE(measured.bottom, label->GetHeight()) << text;
    }
    EXPECT_FALSE(view->GetRunBox()->IsChecked());
    EXPECT_TRUE(view->AreSettingsEnabled());
    EXPECT_TRUE(std::filesystem::exists(folder + "/certificate.pem"));   // made at the first start
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/cache/thumbs"));

    ::close(blocker);
    view->GetRunBox()->SetChecked(true);
    view->HandleMessage(USwitchableHttpServerView::kRun, 1, 0, 0);
    EXPECT_FALSE(view->AreSettingsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return Status() == Text(1176); })) << Status();
    int status = -1;
    EXPECT_EQ("200", FrontPageStatus(port, &status));
    EXPECT_EQ(0, status);

    view->GetRunBox()->SetChecked(false);
    view->HandleMessage(USwitchableHttpServerView::kRun, 0, 0, 0);
    EXPECT_EQ(Text(814), Status());
    ASSERT_TRUE(PumpUntil([&] { return Status() == Text(1175); })) << Status();
    EXPECT_TRUE(view->AreSettingsEnabled());
    EXPECT_FALSE(view->GetServer().IsListening());
}

// Run unticked and ticked again at once: the server is still stopping (closing its
// connections, flushing its accounts) when the start comes, and starts once that is done, with
// its settings held; the stop's late message then changes nothing.
TEST_F(HttpServerViewTest, RunTickedAgainWhileTheServerStopsStartsItOnceTheStopIsDone)
{
    int port = 0;
    const int probe = BindLoopback(&port);   // a free port, given back for the server
    ASSERT_GE(probe, 0);
    ::close(probe);
    view->GetProtocolChoice()->Select(0);   // http
    SetField(view->GetPortField(), std::to_string(port));
    const auto tick = [&](bool on) {
        view->GetRunBox()->SetChecked(on);
        view->HandleMessage(USwitchableHttpServerView::kRun, on ? 1 : 0, 0, 0);
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        tick(true);
        ASSERT_TRUE(PumpUntil([&] { return Status() == Text(1176); })) << Status();
        EXPECT_EQ("200", FrontPageStatus(port));
        tick(false);
        tick(true);   // before the stopped message is handled
        EXPECT_EQ(Text(814), Status());
        EXPECT_TRUE(view->GetRunBox()->IsChecked());
        EXPECT_FALSE(view->AreSettingsEnabled());
        ASSERT_TRUE(PumpUntil([&] { return Status() == Text(1176) && !g_controler->HasPending(); })) << Status();
        // Every message of the stop and the start handled: running, as the box says.
        for (int i = 0; i < 20 && g_controler->HasPending(); ++i)
            g_controler->DispatchOne();
        EXPECT_EQ(Text(1176), Status());
        EXPECT_TRUE(view->GetRunBox()->IsChecked());
        EXPECT_FALSE(view->AreSettingsEnabled());
        EXPECT_TRUE(view->GetServer().IsListening());
        EXPECT_EQ("200", FrontPageStatus(port));
        tick(false);
        ASSERT_TRUE(PumpUntil([&] { return Status() == Text(1175); })) << Status();
        EXPECT_TRUE(view->AreSettingsEnabled());
        EXPECT_FALSE(view->GetServer().IsListening());
    }
}

TEST_F(HttpServerViewTest, TheAccountListIsRefreshedWhileTheServerRunsAtMostEveryFiveSeconds)
{
    const auto addAccount = [&](const char* name) {
        CScopedConnection conn(catalogue.get(), true);
        ASSERT_EQ(0, catalogue->AddWebUser(conn.get(), new CStringObject(name), new CStringObject("secret")));
    };
    const auto rows = [&] { return view->GetUserList()->GetAdapter()->GetRowCount(); };
    const int32_t before = rows();
    addAccount("anna");
    view->OnTick();
    EXPECT_EQ(before, rows()) << "no refresh while the server is stopped";

    // A free port for the server.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address));
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    view->GetProtocolChoice()->Select(0);
    SetField(view->GetPortField(), std::to_string(ntohs(address.sin_port)));
    view->GetRunBox()->SetChecked(true);
    view->HandleMessage(USwitchableHttpServerView::kRun, 1, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return view->GetServer().IsRunning(); })) << Status();

    const auto firstTick = std::chrono::steady_clock::now();
    view->OnTick();
    EXPECT_EQ(before + 1, rows()) << "the first tick of a run refreshes";
    addAccount("bert");
    view->OnTick();
    // A busy machine may take five seconds to add the account: only a tick within them must wait.
    if (std::chrono::steady_clock::now() - firstTick < std::chrono::milliseconds(4900))
        EXPECT_EQ(before + 1, rows()) << "not again within five seconds";
    std::this_thread::sleep_for(std::chrono::milliseconds(5100));
    view->OnTick();
    EXPECT_EQ(before + 2, rows()) << "again once five seconds have passed";

    view->GetRunBox()->SetChecked(false);
    view->HandleMessage(USwitchableHttpServerView::kRun, 0, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Status() == Text(1175); })) << Status();
}

// The certificate the server makes (with its private key) and its picture cache go into the
// user's data folder, which an installed program's own folder is not; the folders made for them
// are the user's alone. Places the person chose stay.
TEST_F(HttpServerViewTest, TheMadeCertificateAndTheCacheDefaultToTheUsersDataFolder)
{
    app.dataFolder = folder + "/home/tovix";   // not there yet
    view.reset();
    prefs = std::make_unique<CPrefsStore>((folder + "/fresh").c_str());
    view = std::make_unique<USwitchableHttpServerView>(&app, catalogue.get(), prefs.get(), registry.get(), 0, 0, 420,
                                                       820);
    view->GetServer().SetBindAddress("127.0.0.1");
    const std::string certificate = app.dataFolder + "/certificate.pem";
    const std::string cache = app.dataFolder + "/server";
    EXPECT_EQ(certificate, view->GetCertificateField()->GetText());
    EXPECT_EQ(cache, view->GetCacheFolderField()->GetText());

    int port = 0;
    const int probe = BindLoopback(&port);   // a free port, given back for the server
    ASSERT_GE(probe, 0);
    ::close(probe);
    SetField(view->GetPortField(), std::to_string(port));
    ASSERT_EQ(1, view->GetProtocolChoice()->GetSelectedIndex());   // https
    view->GetCacheBox()->SetChecked(true);
    view->GetRunBox()->SetChecked(true);
    view->HandleMessage(USwitchableHttpServerView::kRun, 1, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Status() == Text(1176); })) << Status();
    int curlStatus = -1;
    EXPECT_EQ("200", FrontPageStatus(port, &curlStatus, true));
    EXPECT_EQ(0, curlStatus);

    struct Made
    {
        std::string path;
        mode_t type, mode;
    } made[] = {{folder + "/home", S_IFDIR, 0700},  {app.dataFolder, S_IFDIR, 0700},
                {certificate, S_IFREG, 0600},       {cache, S_IFDIR, 0700},
                {cache + "/thumbs", S_IFDIR, 0700}, {cache + "/preview", S_IFDIR, 0700}};
    for (const Made& m : made) {
        struct stat info {};
        ASSERT_EQ(0, ::stat(m.path.c_str(), &info)) << m.path;
        EXPECT_EQ(m.type, info.st_mode & S_IFMT) << m.path;
        EXPECT_EQ(m.mode, info.st_mode & 07777) << m.path;
    }
    // The file holds the certificate and its key, as openssl reads them.
    for (const char* tool : {"x509", "pkey"})
        EXPECT_EQ(0, std::system(("openssl " + std::string(tool) + " -noout -in '" + certificate + "'").c_str())) << tool;

    view->GetRunBox()->SetChecked(false);
    view->HandleMessage(USwitchableHttpServerView::kRun, 0, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Status() == Text(1175); })) << Status();
    view->SavePrefs();

    // Chosen places are shown and kept as they are.
    const std::string chosenCertificate = folder + "/mine/server.pem";
    const std::string chosenCache = folder + "/mine/cache";
    prefs->SetString("httpserver.servercertificate", chosenCertificate.c_str(), "");
    prefs->SetString("httpserver.servercachedir", chosenCache.c_str(), "");
    view.reset();
    view = std::make_unique<USwitchableHttpServerView>(&app, catalogue.get(), prefs.get(), registry.get(), 0, 0, 420,
                                                       820);
    EXPECT_EQ(chosenCertificate, view->GetCertificateField()->GetText());
    EXPECT_EQ(chosenCache, view->GetCacheFolderField()->GetText());
    view->SavePrefs();
    EXPECT_EQ(chosenCertificate, prefs->GetString("httpserver.servercertificate", ""));
    EXPECT_EQ(chosenCache, prefs->GetString("httpserver.servercachedir", ""));
}

TEST_F(HttpServerViewTest, IncompleteSettingsDoNotStartTheServer)
{
    SetField(view->GetPassPhraseField(), "");
    view->HandleMessage(USwitchableHttpServerView::kRun, 1, 0, 0);
    EXPECT_EQ(Text(1179), Status());
    EXPECT_FALSE(view->GetServer().IsListening());

    SetField(view->GetPassPhraseField(), "-");
    std::ofstream(folder + "/broken.pem") << "not a certificate";
    SetField(view->GetCertificateField(), folder + "/broken.pem");
    view->HandleMessage(USwitchableHttpServerView::kRun, 1, 0, 0);
    EXPECT_EQ(Text(1179), Status());
    EXPECT_FALSE(view->GetServer().IsListening());
}

namespace
{
// Stands in for the application's dialog factory: keeps the rename requests posted as 49.
struct RenameCatcher : CRootObject
{
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
    {
        if (code != bus::kRename)
            return false;
        request = reinterpret_cast<RenameRequest*>(object);
        return true;
    }
    RenameRequest* request = nullptr;
};
}

TEST_F(HttpServerViewTest, AddingAnAccountAsksForItsNameAndPasswordFirst)
{
    RenameCatcher dialogs;
    g_controler->AddListener(&dialogs);
    // The next rename dialog the view opens, answered with the text (changed) or cancelled.
    // The password's dialog masks what is typed; the name's does not.
    auto answer = [&](const char* text, bool changed, bool secret) {
        if (!PumpUntil([&] { return dialogs.request != nullptr; }))
            return false;
        RenameRequest* request = dialogs.request;
        dialogs.request = nullptr;
        EXPECT_EQ(secret ? 1 : 0, request->secret) << text;
        std::snprintf(request->name, sizeof request->name, "%s", text);
        request->changed = changed;
        request->reply->Send();
        RenameRequest::Free(request);
        return true;
    };
    auto rows = [&] { return view->GetUserList()->GetAdapter()->GetRowCount(); };
    const struct {
        const char* name;
        bool nameGiven;
        const char* password;
        bool passwordGiven;
        int32_t expectedRows;
    } cases[] = {
        {"", false, nullptr, false, 0},           // the name dialog cancelled
        {"", true, nullptr, false, 0},            // no name typed
        {"anna", true, "", false, 0},             // the password dialog cancelled
        {"anna", true, "", true, 0},              // no password typed
        {"anna", true, "her secret", true, 1},
    };
    for (const auto& c : cases) {
        view->HandleMessage(USwitchableHttpServerView::kAddUser, 0, 0, 0);
        ASSERT_TRUE(answer(c.name, c.nameGiven, false)) << "no name asked for";
        if (c.password)
            ASSERT_TRUE(answer(c.password, c.passwordGiven, true)) << "no password asked for " << c.name;
        while (g_controler->HasPending())
            g_controler->DispatchOne();
        EXPECT_EQ(nullptr, dialogs.request) << "a third dialog";
        EXPECT_EQ(c.expectedRows, rows()) << c.name << " / " << (c.password ? c.password : "-");
    }
    g_controler->RemoveListener(&dialogs);
    int32_t active = -1;
    EXPECT_TRUE(view->GetUserManager().GetUser("anna", nullptr, nullptr, &active));
    EXPECT_EQ(0, active);   // switched on in the list, not by adding
    const int64_t id = static_cast<WebUserEntry*>(view->GetUserList()->GetAdapter()->GetRow(0))->id;
    view->SetWebUserActive(id, true);
    EXPECT_EQ(id, view->GetUserManager().VerifyLogin("anna", "her secret"));
    EXPECT_EQ(-1, view->GetUserManager().VerifyLogin("anna", ""));
}

TEST_F(HttpServerViewTest, TickingAnAccountsBoxInTheListSwitchesItOnAndOff)
{
    ASSERT_TRUE(view->AddWebUser("username", "secret"));
    UListView* list = view->GetUserList();
    ASSERT_EQ(1, list->GetAdapter()->GetRowCount());
    EXPECT_FALSE(list->GetAdapter()->IsRowMarked(list->GetAdapter()->GetRow(0)));
    int32_t active = -1;
    EXPECT_TRUE(view->GetUserManager().GetUser("username", nullptr, nullptr, &active));
    EXPECT_EQ(0, active);
    EXPECT_EQ(-1, view->GetUserManager().VerifyLogin("username", ""));

    // A click on the first row's check box, as the mouse gives it: the list flips the row and
    // sends its own notification to the view.
    const LPARAM box = MAKELPARAM(UListView::kCheckStrip / 2, list->GetHeaderHeight() + 10);
    for (const int32_t expected : {1, 0, 1}) {
        SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, box);
        SendMessageA(list->GetHwnd(), WM_LBUTTONUP, 0, box);
        EXPECT_TRUE(view->GetUserManager().GetUser("username", nullptr, nullptr, &active));
        EXPECT_EQ(expected, active);
        EXPECT_EQ(expected == 1, list->GetAdapter()->IsRowMarked(list->GetAdapter()->GetRow(0)));
        // What the catalogue holds, read back as the view does.
        view->LoadWebUsers();
        list->Invalidate(true);
        list->Update();
        EXPECT_EQ(expected == 1, list->GetAdapter()->IsRowMarked(list->GetAdapter()->GetRow(0)));
    }
    EXPECT_EQ(-1, view->GetUserManager().VerifyLogin("username", ""));   // the password stays needed
}

TEST_F(HttpServerViewTest, AccountsAreRenamedGivenAPasswordAndResetThroughTheRenameDialog)
{
    ASSERT_TRUE(view->AddWebUser("username", "secret"));
    CListViewAdapter* adapter = view->GetUserList()->GetAdapter();
    auto* row = static_cast<WebUserEntry*>(adapter->GetRow(0));
    ASSERT_NE(nullptr, row);
    const int64_t id = row->id;
    view->SetWebUserActive(id, true);

    RenameCatcher dialogs;
    g_controler->AddListener(&dialogs);
    auto answer = [&](int32_t command, const char* text, bool changed) {
        view->RunWebUserCommand(command, static_cast<WebUserEntry*>(view->GetUserList()->GetAdapter()->GetRow(0)));
        EXPECT_TRUE(PumpUntil([&] { return dialogs.request != nullptr; }));
        RenameRequest* request = dialogs.request;
        dialogs.request = nullptr;
        if (!request)
            return std::string();
        const std::string shown = request->name;
        std::snprintf(request->name, sizeof request->name, "%s", text);
        request->changed = changed;
        request->reply->Send();   // the dialog answers while it is open
        RenameRequest::Free(request);
        return shown;
    };
    EXPECT_EQ("", answer(USwitchableHttpServerView::kNewPassword, "first secret", true));   // no hash shown
    EXPECT_EQ(id, view->GetUserManager().VerifyLogin("username", "first secret"));
    EXPECT_EQ("username", answer(USwitchableHttpServerView::kRenameUser, "anna", true));
    EXPECT_EQ(id, view->GetUserManager().VerifyLogin("anna", "first secret"));
    EXPECT_EQ("anna", answer(USwitchableHttpServerView::kRenameUser, "ignored", false));   // cancelled
    EXPECT_TRUE(view->GetUserManager().GetUser("anna", nullptr, nullptr, nullptr));
    g_controler->RemoveListener(&dialogs);

    view->GetUserManager().AddBytesServed(id, 5000);
    view->GetUserManager().Flush();
    view->RunWebUserCommand(USwitchableHttpServerView::kResetBytes,
                            static_cast<WebUserEntry*>(view->GetUserList()->GetAdapter()->GetRow(0)));
    EXPECT_EQ("0", view->GetUserManager().GetBytesServedText("anna"));
}

TEST_F(HttpServerViewTest, AccountsAreDeletedOnlyAfterAYes)
{
    ASSERT_TRUE(view->AddWebUser("username", "secret"));
    auto firstRow = [&] { return static_cast<WebUserEntry*>(view->GetUserList()->GetAdapter()->GetRow(0)); };
    ASSERT_NE(nullptr, firstRow());

    app.answerYes = false;
    EXPECT_FALSE(view->DeleteWebUser(firstRow()));
    ASSERT_EQ(1u, app.questions.size());
    EXPECT_EQ("Really delete “username”?", app.questions[0]) << "the pattern's question (text 607)";
    EXPECT_EQ(1, view->GetUserList()->GetAdapter()->GetRowCount());

    app.answerYes = true;
    view->RunWebUserCommand(USwitchableHttpServerView::kDeleteUser, firstRow());
    EXPECT_EQ(2u, app.questions.size());
    EXPECT_EQ(0, view->GetUserList()->GetAdapter()->GetRowCount());
    EXPECT_TRUE(PumpUntil([&] { return !view->GetUserManager().GetUser("username", nullptr, nullptr, nullptr); }));
    // The row is gone from the catalogue file, as sqlite3 reads it.
    FILE* sqlite = popen(("sqlite3 '" + std::string(catalogue->CatalogPath()) + "' 'select count(*) from webuser'").c_str(), "r");
    ASSERT_NE(nullptr, sqlite);
    char count[16] = {};
    fread(count, 1, sizeof count - 1, sqlite);
    pclose(sqlite);
    EXPECT_STREQ("0\n", count);
}

TEST_F(HttpServerViewTest, ThePanelScrollsWhenTheViewIsSmallerThanTheSettings)
{
    UControl* surface = view->GetPanel()->GetClientWindow();
    view->SetSize(300, 400);
    CBoundedCounter* vertical = view->GetVerticalBar()->GetPosition();
    CBoundedCounter* horizontal = view->GetHorizontalBar()->GetPosition();
    EXPECT_EQ(790 - 400 + 26, vertical->GetUpper());
    EXPECT_EQ(410 - 300 + 6, horizontal->GetUpper());
    EXPECT_EQ(394 * 100 / 790, view->GetVerticalBar()->GetPage()->Get());
    EXPECT_EQ(294 * 100 / 410, view->GetHorizontalBar()->GetPage()->Get());
    EXPECT_EQ(300 - 6, view->GetVerticalBar()->GetX());

    horizontal->Set(40);
    EXPECT_TRUE(view->HandleMessage(UScrollBar::kPositionChanged, UScrollBar::kVertical, 200,
                                    reinterpret_cast<BusWord>(view->GetVerticalBar())));
    EXPECT_EQ(-40, surface->GetX());
    EXPECT_EQ(-200, surface->GetY());
    vertical->Set(200);
    EXPECT_TRUE(view->HandleMessage(UScrollBar::kPositionChanged, UScrollBar::kHorizontal, 10,
                                    reinterpret_cast<BusWord>(view->GetHorizontalBar())));
    EXPECT_EQ(-10, surface->GetX());
    EXPECT_EQ(-200, surface->GetY());
    // Another bar's position is not the view's.
    UScrollBar other(view.get(), 77, 0, 0, 6, 100, UScrollBar::kVertical);
    EXPECT_FALSE(view->HandleMessage(UScrollBar::kPositionChanged, UScrollBar::kVertical, 5,
                                     reinterpret_cast<BusWord>(&other)));
    EXPECT_EQ(-200, surface->GetY());

    // Large enough again: the positions fall back into the new ranges.
    view->SetSize(420, 820);
    EXPECT_EQ(1, vertical->GetUpper());
    EXPECT_LE(vertical->Get(), 1);
    EXPECT_LE(horizontal->Get(), 1);
    EXPECT_EQ(100, view->GetVerticalBar()->GetPage()->Get());
}

namespace
{
platform::CommonDialogRequest g_request;
std::vector<std::string> g_paths;
bool Scripted(const platform::CommonDialogRequest& request, platform::CommonDialogResult* result)
{
    g_request = request;
    result->paths = g_paths;
    return !g_paths.empty();
}
}

TEST_F(HttpServerViewTest, TheBrowseButtonsFillTheCertificateAndCacheFolderFields)
{
    platform::SetCommonDialogAnswer(Scripted);
    g_paths = {folder + "/mine.pem"};
    view->HandleMessage(USwitchableHttpServerView::kCertificateBrowse, 0, 0, 0);
    EXPECT_EQ(folder + "/mine.pem", std::string(view->GetCertificateField()->GetText()));
    EXPECT_EQ(Text(1177), g_request.title);
    ASSERT_EQ(1u, g_request.filters.size());
    EXPECT_EQ(Text(1162) + " (*.pem)", g_request.filters[0].first);
    EXPECT_EQ("*.pem", g_request.filters[0].second);
    g_paths.clear();   // cancelled: the field keeps its text
    view->BrowseCertificate();
    EXPECT_EQ(folder + "/mine.pem", std::string(view->GetCertificateField()->GetText()));
    platform::SetCommonDialogAnswer(nullptr);

    app.folderChoice = "/srv/webcache";
    view->HandleMessage(USwitchableHttpServerView::kCacheBrowse, 0, 0, 0);
    EXPECT_EQ("/srv/webcache", std::string(view->GetCacheFolderField()->GetText()));
    EXPECT_EQ(Text(1178), app.folderRequest.title);
    EXPECT_EQ(folder + "/cache", app.folderRequest.initial);   // starts in the field's folder
    EXPECT_TRUE(app.folderRequest.newFolderButton);
    app.folderChoice = "";
    view->BrowseCacheFolder();
    EXPECT_EQ("/srv/webcache", std::string(view->GetCacheFolderField()->GetText()));

    // A start refused for incomplete settings leaves the buttons usable with the other
    // settings, and the run box unticked.
    SetField(view->GetPassPhraseField(), "");
    view->GetRunBox()->SetChecked(true);
    view->HandleMessage(USwitchableHttpServerView::kRun, 1, 0, 0);
    EXPECT_FALSE(view->GetCertificateButton()->IsGreyed());
    EXPECT_FALSE(view->GetCacheFolderButton()->IsGreyed());
    EXPECT_FALSE(view->GetRunBox()->IsChecked());
}

TEST_F(HttpServerViewTest, TheHiddenWatchdogBoxKeepsItsStoredValue)
{
    EXPECT_FALSE(view->GetWatchdogBox()->IsShown());
    EXPECT_FALSE(view->GetWatchdogBox()->IsChecked());
    prefs->SetInt("httpserver.watchdog", 1, 0);
    view.reset();
    view = std::make_unique<USwitchableHttpServerView>(&app, catalogue.get(), prefs.get(), registry.get(), 0, 0, 420,
                                                       820);
    EXPECT_TRUE(view->GetWatchdogBox()->IsChecked());
    prefs->SetInt("httpserver.watchdog", 0, 0);
    view->SavePrefs();
    EXPECT_EQ(1, prefs->GetInt("httpserver.watchdog", 0));
}

TEST_F(HttpServerViewTest, AnInvalidPortIsRefusedWithAMessageNotBent)
{
    struct Case
    {
        const char* text;
        int32_t port;
    } cases[] = {{"8018143", -1}, {"65536", -1}, {"70", -1}, {"80", 80}, {"8080", 8080}, {"65535", 65535},
                 {"80a", -1},     {"", -1},      {"-80", -1}, {nullptr, -1}, {" 80", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.port, USwitchableHttpServerView::ParsePort(c.text)) << (c.text ? c.text : "null");

    view->GetProtocolChoice()->Select(0);
    view->HandleMessage(USwitchableHttpServerView::kProtocol, UChoiceBox::kPicked, 0, 0);
    SetField(view->GetPortField(), "8018143");
    view->GetRunBox()->SetChecked(true);
    view->HandleMessage(USwitchableHttpServerView::kRun, 1, 0, 0);
    EXPECT_EQ(Text(1630), Status());
    EXPECT_FALSE(view->GetServer().IsListening());
    EXPECT_STREQ("8018143", view->GetPortField()->GetText());   // left for the person to correct
    // The box shows the server is not running, and the port can be corrected.
    EXPECT_FALSE(view->GetRunBox()->IsChecked());
    EXPECT_TRUE(view->AreSettingsEnabled());
}

TEST_F(HttpServerViewTest, TheViewSaysWhatHttpMeansWhileItIsChosen)
{
    EXPECT_FALSE(view->GetHttpHint()->IsShown());   // https is chosen at first
    view->GetProtocolChoice()->Select(0);
    view->HandleMessage(USwitchableHttpServerView::kProtocol, UChoiceBox::kPicked, 0, 0);
    EXPECT_TRUE(view->GetHttpHint()->IsShown());
    EXPECT_EQ(Text(1631), std::string(view->GetHttpHint()->GetText()));
    view->GetProtocolChoice()->Select(1);
    view->HandleMessage(USwitchableHttpServerView::kProtocol, UChoiceBox::kPicked, 1, 0);
    EXPECT_FALSE(view->GetHttpHint()->IsShown());
}

TEST_F(HttpServerViewTest, ThePassPhraseIsKeptInAnOwnerOnlyFileNotInThePreferences)
{
    // One left in the preferences by an older version is taken over, then removed from them.
    prefs->SetString("httpserver.serverpassword", "old phrase", "");
    view.reset();
    view = std::make_unique<USwitchableHttpServerView>(&app, catalogue.get(), prefs.get(), registry.get(), 0, 0, 420,
                                                       820);
    EXPECT_STREQ("old phrase", view->GetPassPhraseField()->GetText());
    SetField(view->GetPassPhraseField(), "geheim & gut");
    view->SavePrefs();
    EXPECT_STREQ("", prefs->GetString("httpserver.serverpassword", "?"));
    const std::string file = folder + "/serverpassphrase";
    std::ifstream in(file);
    EXPECT_EQ("geheim & gut", std::string(std::istreambuf_iterator<char>(in), {}));
    struct stat info {};
    ASSERT_EQ(0, ::stat(file.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);

    view.reset();
    view = std::make_unique<USwitchableHttpServerView>(&app, catalogue.get(), prefs.get(), registry.get(), 0, 0, 420,
                                                       820);
    EXPECT_STREQ("geheim & gut", view->GetPassPhraseField()->GetText());
}
