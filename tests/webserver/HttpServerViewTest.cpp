// The web server view on Qt's offscreen platform: settings from and to the preferences, the
// protocol choice, port clamping, a start that fails on a busy port and succeeds once it is
// free (through the bus messages), incomplete settings, and new accounts.
#include "catalogue/CMainCatalog.h"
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
#include "ui/ULabel.h"
#include "ui/UListView.h"
#include "ui/RenameRequest.h"
#include "ui/UTextView.h"
#include "catalogue/WebUserEntry.h"
#include "ui/CDeferredMessage.h"
#include "webserver/USwitchableHttpServerView.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace
{
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

struct Application : CApplicationBase
{
    Application() : CApplicationBase(reinterpret_cast<HINSTANCE>(0x1000))
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = "HttpServerViewTestMain";
        RegisterClassA(&wc);
        CreateMainWindow("HttpServerViewTestMain", 0, 0, 800, 900);
    }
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

// Hands out posted bus messages until `done` holds or 3 seconds pass.
template <typename Condition>
bool PumpUntil(Condition done)
{
    for (int i = 0; i < 600 && !done(); ++i) {
        while (g_controler->HasPending())
            g_controler->DispatchOne();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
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
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(blocker, 1));
    socklen_t length = sizeof address;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    SetField(view->GetPortField(), std::to_string(port));
    view->GetProtocolChoice()->Select(0);   // http
    SetField(view->GetPortField(), std::to_string(port));

    view->GetRunBox()->SetChecked(true);
    view->HandleMessage(USwitchableHttpServerView::kRun, 1, 0, 0);
    EXPECT_EQ(0u, Status().find(Text(1170))) << Status();
    EXPECT_GT(Status().size(), Text(1170).size());   // the reason follows
    EXPECT_FALSE(view->GetRunBox()->IsChecked());
    EXPECT_TRUE(view->AreSettingsEnabled());
    EXPECT_TRUE(std::filesystem::exists(folder + "/certificate.pem"));   // made at the first start
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/cache/thumbs"));

    ::close(blocker);
    view->GetRunBox()->SetChecked(true);
    view->HandleMessage(USwitchableHttpServerView::kRun, 1, 0, 0);
    EXPECT_FALSE(view->AreSettingsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return Status() == Text(1176); })) << Status();
    int status = 0;
    char command[256];
    std::snprintf(command, sizeof command, "curl -s -o /dev/null -w '%%{http_code}' --max-time 10 http://127.0.0.1:%d/",
                  port);
    FILE* curl = popen(command, "r");
    char code[8] = {};
    fread(code, 1, sizeof code - 1, curl);
    status = pclose(curl);
    EXPECT_EQ(0, status);
    EXPECT_STREQ("200", code);

    view->GetRunBox()->SetChecked(false);
    view->HandleMessage(USwitchableHttpServerView::kRun, 0, 0, 0);
    EXPECT_EQ(Text(814), Status());
    ASSERT_TRUE(PumpUntil([&] { return Status() == Text(1175); })) << Status();
    EXPECT_TRUE(view->AreSettingsEnabled());
    EXPECT_FALSE(view->GetServer().IsListening());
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

TEST_F(HttpServerViewTest, NewAccountsAreInactiveWithoutPasswordUntilActivated)
{
    view->HandleMessage(USwitchableHttpServerView::kAddUser, 0, 0, 0);
    CListViewAdapter* adapter = view->GetUserList()->GetAdapter();
    ASSERT_EQ(1, adapter->GetRowCount());
    void* row = adapter->GetRow(0);
    EXPECT_FALSE(adapter->IsRowMarked(row));
    int32_t active = -1;
    EXPECT_TRUE(view->GetUserManager().GetUser("username", nullptr, nullptr, &active));
    EXPECT_EQ(0, active);
    EXPECT_EQ(-1, view->GetUserManager().VerifyLogin("username", ""));

    adapter->ToggleRowMark(row);   // the list flips the row, then tells the view
    view->HandleMessage(USwitchableHttpServerView::kUserList, UListView::kMarkToggled, 0,
                        reinterpret_cast<BusWord>(row));
    EXPECT_TRUE(view->GetUserManager().GetUser("username", nullptr, nullptr, &active));
    EXPECT_EQ(1, active);
    EXPECT_EQ(-1, view->GetUserManager().VerifyLogin("username", ""));   // still no password
}

namespace
{
// Stands in for the application's dialog factory: keeps the rename requests posted as 49.
struct RenameCatcher : CRootObject
{
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
    {
        if (code != RenameRequest::kMessage)
            return false;
        request = reinterpret_cast<RenameRequest*>(object);
        return true;
    }
    RenameRequest* request = nullptr;
};
}

TEST_F(HttpServerViewTest, AccountsAreRenamedGivenAPasswordAndResetThroughTheRenameDialog)
{
    view->AddWebUser();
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
