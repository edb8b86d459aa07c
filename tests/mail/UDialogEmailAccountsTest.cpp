// The mail account dialog on the offscreen platform: first use, saving (the password only in
// its owner-only file), reopening, the reveal button and test mails against a real SMTP
// server with STARTTLS and a login.
#include "mail/CMailPassword.h"
#include "mail/UDialogEmailAccounts.h"
#include "support/SmtpTestServer.h"
#include "ui/UiTestEnv.h"

#include "core/CStringObject.h"
#include "ui/UButton.h"
#include "ui/UImageButton.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>

using uitest::Click;
using uitest::Environment;
using uitest::Script;

namespace fs = std::filesystem;

namespace {

// Runs the mail account dialog in its own modal loop and checks the control texts, the
// preferences, the password file and the mails a test server received. RunDialog feeds a queue of
// steps into that loop; a step that returns false is run again, one that returns true gives way to
// the next. The steps copy what they see into locals of the test, because the dialog is deleted
// before those copies are checked. ChildById finds a control by id and type among the direct
// children and gives null if there is none; Type and Text build on it.
template <class Control>
Control* ChildById(UDialog& dialog, int32_t id)
{
    for (int32_t i = 0; i < dialog.GetChildCount(); ++i)
        if (UControl* child = dialog.GetChild(i); child && child->GetId() == id)
            if (auto* control = dynamic_cast<Control*>(child)) return control;
    return nullptr;
}

class EmailAccountsDialog : public ::testing::Test {
protected:
    // Opens the dialog as the application's factory does and runs the steps inside its loop,
    // then pumps the bus (as the main window's timer does) until the dialog has closed.
    INT_PTR RunDialog(UDialogEmailAccounts* dialog, std::deque<std::function<bool()>> steps)
    {
        UDialog::SetCurrentDialog(dialog);
        // The bus must know the dialog before the loop starts, since the steps work by dispatching
        // bus messages to it.
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        // Put before the caller's steps, so that they may rely on a window handle.
        steps.push_front([dialog] { return dialog->GetHwnd() != nullptr; });
        // The last step returns false for good: it keeps dispatching one message a round, which
        // lets the close that the caller's steps asked for take effect.
        steps.push_back([] {
            if (g_controler->HasPending()) g_controler->DispatchOne();
            return false;  // the dialog's end leaves the modal loop
        });
        Script script(std::move(steps));
        const INT_PTR result = dialog->Run(2000, true);
        // Callers delete the dialog right after this returns, so it has to leave the bus first.
        g_controler->RemoveListener(dialog);
        return result;
    }

    // A step that pumps the bus until the condition holds.
    static std::function<bool()> PumpUntil(std::function<bool()> condition)
    {
        // The condition is copied into the step, but what it captures by reference must live until
        // RunDialog returns. A message is dispatched before the check, so the check sees its
        // effect.
        return [condition] {
            if (g_controler->HasPending()) g_controler->DispatchOne();
            return condition();
        };
    }

    static void Type(UDialog& dialog, int32_t id, const char* text)
    {
        ChildById<UTextView>(dialog, id)->SetText(new CStringObject(text));
    }
    static std::string Text(UDialog& dialog, int32_t id)
    {
        const char* text = ChildById<UTextView>(dialog, id)->GetText();
        return text ? text : "";
    }

    Environment env;
};

TEST_F(EmailAccountsDialog, FirstUseSaveAndReopen)
{
    auto* dialog = new UDialogEmailAccounts(nullptr, env.mainWindow);
    std::string shown[4];
    RECT where{};
    // One step does it all, and it clicks Save without clicking Close: the saving itself has to
    // end the dialog for Run to return.
    RunDialog(dialog, {[&] {
                           const int32_t ids[4] = {UDialogEmailAccounts::kServerField, UDialogEmailAccounts::kUserField,
                                                   UDialogEmailAccounts::kPasswordField,
                                                   UDialogEmailAccounts::kSenderField};
                           for (int i = 0; i < 4; ++i) shown[i] = Text(*dialog, ids[i]);
                           GetWindowRect(dialog->GetHwnd(), &where);
                           // Moved away from the opening position, so the second opening can show
                           // that the place was remembered.
                           dialog->MoveTo(120, 90);
                           Type(*dialog, UDialogEmailAccounts::kServerField, "smtp.example.org:587");
                           Type(*dialog, UDialogEmailAccounts::kUserField, "anna");
                           Type(*dialog, UDialogEmailAccounts::kPasswordField, "s3cret pass");
                           Type(*dialog, UDialogEmailAccounts::kSenderField, "anna@example.org");
                           Click(ChildById<UButton>(*dialog, UDialogEmailAccounts::kSaveButton)->GetHwnd());
                           return true;
                       }});
    delete dialog;
    for (const std::string& text : shown) EXPECT_EQ(text, "?") << "the unset mark of a value never filled in";
    EXPECT_EQ(where.left, 40);
    EXPECT_EQ(where.top, 40);

    // RunDialog takes env.prefs.get() afresh at each call, so the later dialogs use the reopened
    // preferences too.
    env.ReopenPrefs();
    EXPECT_STREQ(env.prefs->GetString("email_host.txt", ""), "smtp.example.org:587");
    EXPECT_STREQ(env.prefs->GetString("email_username.txt", ""), "anna");
    EXPECT_STREQ(env.prefs->GetString("email_mailfrom.txt", ""), "anna@example.org");
    // The password is in its own file, readable by the user only, and nowhere in the preferences.
    const std::string passwordFile = CMailPassword::PathFor(env.prefs.get());
    struct stat info {};
    ASSERT_EQ(::stat(passwordFile.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(CMailPassword::Load(env.prefs.get(), "?"), "s3cret pass");
    std::ifstream prefsFile(env.prefs->FilePath());
    const std::string prefsText(std::istreambuf_iterator<char>(prefsFile), {});
    // Just the part before the space is searched for, so a different spelling of the space would
    // not hide the password.
    EXPECT_EQ(prefsText.find("s3cret"), std::string::npos);

    // Reopened, the dialog shows the saved values; the reveal button works once.
    dialog = new UDialogEmailAccounts(nullptr, env.mainWindow);
    std::string password;
    bool revealGreyed = false;
    RunDialog(dialog, {[&] {
                           GetWindowRect(dialog->GetHwnd(), &where);
                           password = Text(*dialog, UDialogEmailAccounts::kPasswordField);
                           Click(ChildById<UImageButton>(*dialog, UDialogEmailAccounts::kRevealButton)->GetHwnd());
                           revealGreyed = ChildById<UImageButton>(*dialog, UDialogEmailAccounts::kRevealButton)->IsGreyed();
                           Click(ChildById<UButton>(*dialog, UDialogEmailAccounts::kCloseButton)->GetHwnd());
                           return true;
                       }});
    delete dialog;
    EXPECT_EQ(password, "s3cret pass");
    EXPECT_TRUE(revealGreyed);
    EXPECT_EQ(where.left, 120);  // where it was when it closed
    EXPECT_EQ(where.top, 90);

    // A field emptied and saved is stored empty, as typed.
    dialog = new UDialogEmailAccounts(nullptr, env.mainWindow);
    RunDialog(dialog, {[&] {
                           // The user name is the one field changed; the server name checked below
                           // is what the dialog loaded and saved again.
                           Type(*dialog, UDialogEmailAccounts::kUserField, "");
                           Click(ChildById<UButton>(*dialog, UDialogEmailAccounts::kSaveButton)->GetHwnd());
                           return true;
                       }});
    delete dialog;
    // The fallback tells two cases apart: a missing key would give "?", a stored empty text gives
    // "".
    EXPECT_STREQ(env.prefs->GetString("email_username.txt", "?"), "");
    EXPECT_STREQ(env.prefs->GetString("email_host.txt", ""), "smtp.example.org:587");
}

TEST_F(EmailAccountsDialog, TestMailShowsItsOutcome)
{
    const std::string certificates = (env.folder / "certificates").string();
    fs::create_directories(certificates);
    SmtpTestServer::MakeCertificate(certificates, "DNS:localhost,IP:127.0.0.1");
    SmtpTestServer server({"--tls", "starttls", "--cert", certificates + "/cert.pem", "--key", certificates + "/key.pem",
                           "--user", "anna", "--password", "s3cret"});
    ASSERT_GT(server.Port(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(server.Port());

    // Unsaved values on screen are used; the test goes to the sender's own address.
    for (const char* password : {"s3cret", "wrong"}) {
        auto* dialog = new UDialogEmailAccounts(nullptr, env.mainWindow);
        dialog->SetAuthorityFile((certificates + "/cert.pem").c_str());
        dialog->SetTimeout(5000);
        std::string heading;
        bool greyedWhileSending = false;
        RunDialog(dialog, {[&] {
                               Type(*dialog, UDialogEmailAccounts::kServerField, address.c_str());
                               Type(*dialog, UDialogEmailAccounts::kUserField, "anna");
                               Type(*dialog, UDialogEmailAccounts::kPasswordField, password);
                               Type(*dialog, UDialogEmailAccounts::kSenderField, "anna@example.org");
                               Click(ChildById<UButton>(*dialog, UDialogEmailAccounts::kTestButton)->GetHwnd());
                               // Checked in the same step as the click, before PumpUntil
                               // dispatches anything.
                               greyedWhileSending =
                                   ChildById<UButton>(*dialog, UDialogEmailAccounts::kCloseButton)->IsGreyed();
                               return true;
                           },
                           PumpUntil([&] {
                               // The Test button is greyed by the click and freed at the end of
                               // the sending, which makes it the sign that the result is on
                               // screen.
                               return !ChildById<UButton>(*dialog, UDialogEmailAccounts::kTestButton)->IsGreyed();
                           }),
                           [&] {
                               heading = ChildById<ULabel>(*dialog, UDialogEmailAccounts::kHeading)->GetText();
                               Click(ChildById<UButton>(*dialog, UDialogEmailAccounts::kCloseButton)->GetHwnd());
                               return true;
                           }});
        const int result = dialog->GetLastResult();
        delete dialog;
        EXPECT_TRUE(greyedWhileSending);
        // Compared as std::string, since == on two char pointers would compare addresses.
        if (std::string(password) == "s3cret") {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(heading, "Status (0): All messages were sent.");
            const auto message = server.Message(1);
            EXPECT_EQ(Values(message, "rcpt"), std::vector<std::string>{"anna@example.org"});
            EXPECT_EQ(Value(message, "header.Subject"), "Test message");
        } else {
            EXPECT_EQ(result, -8);
            EXPECT_EQ(heading, "Status (-8): Login refused: check user name and password.");
            // The one message is that of the first round, which ran against the same server; the
            // order of the two passwords matters here.
            EXPECT_EQ(server.MessageCount(), 1);
        }
    }
    // Testing saves nothing: the store holds only the unset value the dialog read.
    EXPECT_STREQ(env.prefs->GetString("email_host.txt", "none"), "?");
}

}  // namespace
