// The mail account dialog "dialogemailaccounts": the SMTP server (optionally "host:port"),
// the login name, the password and the sender address that mails go out with. Saving stores
// server, user and sender in the preferences and the password in its owner-only file
// (CMailPassword); the test button sends a plain message with the values on screen to the
// sender's own address on the worker thread and shows the outcome in the heading.
#pragma once

#include "import/ImportDialogParts.h"
#include "ui/UDialog.h"

#include <atomic>
#include <string>

class UButton;
class UImageButton;
class ULabel;
class UTextView;

class UDialogEmailAccounts : public UDialog
{
public:
    static constexpr int32_t kCloseButton = 13595;
    static constexpr int32_t kSaveButton = 13596;
    static constexpr int32_t kTestButton = 13597;
    static constexpr int32_t kHeading = 13598;
    static constexpr int32_t kServerLabel = 13599;
    static constexpr int32_t kUserLabel = 13600;
    static constexpr int32_t kPasswordLabel = 13601;
    static constexpr int32_t kSenderLabel = 13602;
    static constexpr int32_t kServerField = 13603;
    static constexpr int32_t kUserField = 13604;
    static constexpr int32_t kPasswordField = 13605;
    static constexpr int32_t kSenderField = 13606;
    static constexpr int32_t kRevealButton = 13608;

    static constexpr const char* kHostKey = "email_host.txt";
    static constexpr const char* kUserKey = "email_username.txt";
    static constexpr const char* kSenderKey = "email_mailfrom.txt";

    UDialogEmailAccounts(HINSTANCE instance, HWND parent);
    ~UDialogEmailAccounts() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    // Server, user, password and sender from the fields into the store and the password file.
    void SaveSettings();
    // The worker's body: one test message with the values taken when the test started.
    DWORD SendTestMail();

    // For the tests: the worker's mail goes to a server with its own certificate authority.
    void SetAuthorityFile(const char* path) { authorityFile = path != nullptr ? path : ""; }
    void SetTimeout(uint32_t milliseconds) { timeout = milliseconds; }
    int GetLastResult() const { return lastResult; }

private:
    void SetButtonsGreyed(bool greyed);
    // The heading shows the dialog's title, or a test's status in the body's size, wrapped.
    void ShowTitle();
    void ShowStatus(const std::string& line);
    UTextView* AddField(int32_t id, int32_t x, int32_t y, int32_t width, const char* text, DWORD style);

    importui::DialogWorker worker{[this] { return SendTestMail(); }};
    UButton* saveButton = nullptr;
    UButton* closeButton = nullptr;
    UButton* testButton = nullptr;
    ULabel* heading = nullptr;
    ULabel* labels[4] = {};
    UTextView* serverField = nullptr;
    UTextView* userField = nullptr;
    UTextView* passwordField = nullptr;
    UTextView* senderField = nullptr;
    UImageButton* revealButton = nullptr;
    // The values on their way between the store, the fields and the mailer.
    std::string server, user, password, sender;
    std::string authorityFile;
    uint32_t timeout = 30000;
    std::atomic<int> lastResult{1};
};
