// The e-mail dialog on the offscreen platform with a real catalogue and a real SMTP server:
// sending the marked images to the marked addresses, the history and counters it leaves, the
// size fields, the LDIF import and an address's picture.
#include "mail/CMailPassword.h"
#include "mail/UDialogEmailAccounts.h"
#include "mail/UDialogEmailRecipients.h"
#include "mail/UDialogEmailRecipientsPanel.h"
#include "ui/CDibBitmap.h"
#include "support/SmtpTestServer.h"
#include "ui/UiTestEnv.h"

#include "catalogue/AddressBookEntry.h"
#include "catalogue/CMainCatalog.h"
#include "ui/host/CImportHost.h"
#include "import/CImportJob.h"
#include "core/CBoundedCounter.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "catalogue/CScopedConnection.h"
#include "ui/CListViewAdapter.h"
#include "ui/UButton.h"
#include "ui/ULabel.h"
#include "ui/UListView.h"
#include "ui/USlider.h"
#include "ui_catalogue/UMultiImageView.h"
#include "ui/UTextView.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using uitest::Environment;
using uitest::Script;

namespace fs = std::filesystem;

namespace {

// Runs the e-mail dialog against a real catalogue, picture files and a test SMTP server, and
// checks labels, delivered mails and database rows. The fixture is itself the CImportHost from
// which the dialog and the import job take the catalogue and the file types. Typically a test
// fills address book and account, builds an image list with Pictures, queues steps for RunDialog
// and reads the tables back through Scalar. Work that outlasts a step is waited for with
// PumpUntil, mainly on IsBusy, before labels are copied. Two tests without the fixture check the
// painted pages and the freeing of history pictures.
class EmailDialog : public ::testing::Test, public CImportHost {
protected:
    void SetUp() override
    {
        folder = env.folder / "mail";
        // The folders must exist before the catalogue and the registry are opened in them.
        fs::create_directories(folder / "db");
        fs::create_directories(folder / "pictures");
        catalog = std::make_unique<CMainCatalog>(new CStringObject((folder / "db").c_str()), false);
        registry = std::make_unique<CFileTypeRegistry>((folder / "db").c_str(), nullptr, 0);
    }
    void TearDown() override { catalog.reset(); }

    // The raw pointers handed out here stay owned by the fixture, which therefore has to outlive
    // the dialogs and import jobs made with it.
    CMainCatalog* GetCatalogue() override { return catalog.get(); }
    CFileTypeRegistry* GetFileTypeRegistry() override { return registry.get(); }

    // Pictures made with ImageMagick, imported so that the catalogue has their thumbnails.
    // A picture named in `made` is made with those ImageMagick arguments instead.
    CPtrList* Pictures(const std::vector<std::string>& names, const std::map<std::string, std::string>& made = {})
    {
        // Makes one file for each name, imports the whole folder, then builds a list with one
        // record per name, holding its path and catalogue id. Tests hand the list to SetImageList
        // and do not delete it themselves.
        for (const std::string& name : names) {
            const std::string path = (folder / "pictures" / name).string();
            const auto custom = made.find(name);
            // The command goes through a shell: the path is put in single quotes here, while the
            // arguments from the map are inserted as they are and must bring their own quotes.
            const std::string command = "convert " +
                                        (custom != made.end() ? custom->second : "-size 640x480 plasma:fractal -seed 3") +
                                        " '" + path + "' >/dev/null 2>&1";
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function has
            // to return a list.
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        CImportJob job(catalog.get(), registry.get(), nullptr, nullptr);
        job.SetApplication(this);
        CBoundedCounter progress(0);
        // The job is given the folder and not the names, so files of an earlier call in the same
        // test are met again.
        EXPECT_GE(job.Run(new CStringObject((folder / "pictures").c_str()), &progress), 0);
        auto* list = new CPtrList(true, new CImageRecordDeleter());
        CScopedConnection connection(catalog.get());
        std::vector<std::pair<int64_t, std::string>> files;
        // The rows are copied out first, so the thumbnail queries on the same connection start
        // after this one has ended.
        catalog->ForEachRow("SELECT id, filename FROM files", {}, connection.get(),
                            [&](const SqlRowView& row) { files.emplace_back(row.Int64(0), row.Text(1)); });
        for (const std::string& name : names) {
            auto* record = new CImageRecord();
            std::snprintf(record->filename, sizeof(record->filename), "%s", (folder / "pictures" / name).c_str());
            // The stored name is matched by its end, since it may carry a path: /x/Dog.jpg ends in
            // Dog.jpg. A row for BigDog.jpg would match Dog.jpg too, so no name in a test may be
            // the end of another. If several rows match, the last one read wins.
            for (const auto& [id, stored] : files)
                if (stored.size() >= name.size() && stored.compare(stored.size() - name.size(), name.size(), name) == 0)
                    record->fileId = id;
            int32_t size = 0, width = 0, height = 0, algo = 0;
            // Loaded just to show that the import stored a thumbnail; it is freed at the end of
            // the round and not put in the record.
            std::unique_ptr<uint8_t[]> thumbnail(
                catalog->LoadThumbnail(record->fileId, connection.get(), &size, &width, &height, &algo));
            EXPECT_TRUE(thumbnail != nullptr) << name << " has no stored thumbnail";
            list->Add(record);
        }
        return list;
    }

    void AddAddresses(std::initializer_list<std::array<const char*, 3>> addresses)
    {
        CScopedConnection connection(catalog.get());
        for (const auto& a : addresses)
            catalog->AddAddress(connection.get(), new CStringObject(a[0]), new CStringObject(a[1]),
                                new CStringObject(a[2]));
    }

    // Returns the first column of the first row as text. A failed query, an empty result and a
    // NULL all give "", so a statement that returns no rows, such as DELETE, can be run through it
    // too.
    std::string Scalar(const std::string& sql)
    {
        CScopedConnection connection(catalog.get());
        if (catalog->Query(sql, {}, connection.get()) != 0 || catalog->RowCount(connection.get()) < 1) return {};
        // The text may belong to the connection; the returned string is built before the
        // connection goes out of scope.
        const char* text = catalog->NextRow(true, connection.get())->Text(0);
        return text ? text : "";
    }

    // Opens the dialog as the factory does; the steps run inside its modal loop, and after
    // them the bus is pumped as the main window's timer does until the dialog has closed.
    INT_PTR RunDialog(UDialogEmailRecipients* dialog, std::deque<std::function<bool()>> steps)
    {
        UDialog::SetCurrentDialog(dialog);
        // Listening starts before Run and ends before the caller deletes the dialog, so the bus is
        // not left with a listener that is gone.
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        steps.push_front([dialog] { return dialog->GetHwnd() != nullptr; });
        // Returns false for good, so it goes on pumping until the dialog closes and Run returns.
        steps.push_back([] {
            Pump();
            return false;
        });
        Script script(std::move(steps));
        const INT_PTR result = dialog->Run(2000, true);
        g_controler->RemoveListener(dialog);
        return result;
    }
    static void Pump()
    {
        // Timer clients come first, so a message they post can be dispatched in the same round if
        // nothing waits ahead of it. One message a round leaves the modal loop its turn between
        // messages.
        if (g_controler->HasTimerClients()) g_controler->TickTimerClients();
        if (g_controler->HasPending()) g_controler->DispatchOne();
    }
    static std::function<bool()> PumpUntil(std::function<bool()> condition)
    {
        return [condition] {
            Pump();
            return condition();
        };
    }
    static std::string Text(UDialogEmailRecipients& dialog, int32_t id)
    {
        // A missing control, a control of another type and a null text all read as empty.
        auto* field = dynamic_cast<UTextView*>(dialog.FindControl(id));
        const char* text = field ? field->GetText() : nullptr;
        return text ? text : "";
    }
    static void Type(UDialogEmailRecipients& dialog, int32_t id, const char* text)
    {
        // Unlike Text, this needs the id of a text view that exists, as the cast result is used
        // directly.
        dynamic_cast<UTextView*>(dialog.FindControl(id))->SetText(new CStringObject(text));
    }
    static void PressEnter(UDialogEmailRecipients& dialog, int32_t id, const char* text)
    {
        Type(dialog, id, text);
        // The message carries a text object of its own, apart from the one given to the field.
        dialog.HandleMessage(id, 0, 0, reinterpret_cast<BusWord>(new CStringObject(text)));
    }
    static std::string LabelText(UDialogEmailRecipients& dialog, int32_t id)
    {
        auto* label = dynamic_cast<ULabel*>(dialog.FindControl(id));
        const char* text = label ? label->GetText() : nullptr;
        return text ? text : "";
    }
    // Double-clicks the address list's row with this e-mail.
    static bool DoubleClickAddress(UDialogEmailRecipients& dialog, const char* email)
    {
        auto* list = dynamic_cast<UListView*>(dialog.FindControl(UDialogEmailRecipients::kAddressList));
        CListViewAdapter* adapter = list ? list->GetAdapter() : nullptr;
        // Searches the rows by address and not by position, so callers need not know the list's
        // order. Without a list or a matching row the result is false.
        for (int32_t i = 0; adapter && i < adapter->GetRowCount(); ++i) {
            auto* entry = static_cast<AddressBookEntry*>(adapter->GetRow(i));
            if (std::string(entry->email) == email) {
                // Goes to the dialog's handler directly with the row's id and entry, as if the
                // list had reported the double click.
                dialog.HandleMessage(UDialogEmailRecipients::kAddressList, UListView::kDoubleClick, entry->id,
                                     reinterpret_cast<BusWord>(entry));
                return true;
            }
        }
        return false;
    }
    // Marks these addresses, sends, and returns the status the dialog ends with; the dialog is
    // closed and deleted.
    std::string SendToMarked(UDialogEmailRecipients* dialog, std::initializer_list<const char*> emails)
    {
        std::string status;
        RunDialog(dialog, {[&] {
                               for (const char* email : emails) EXPECT_TRUE(DoubleClickAddress(*dialog, email)) << email;
                               // Sends straight from the address page; Next is not pressed.
                               dialog->HandleMessage(UDialogEmailRecipients::kSendButton, 0, 0, 0);
                               return true;
                           },
                           PumpUntil([&] { return !dialog->IsBusy(); }),
                           [&] {
                               status = LabelText(*dialog, UDialogEmailRecipients::kStatusLabel);
                               dialog->HandleMessage(UDialogEmailRecipients::kCloseButton, 0, 0, 0);
                               return true;
                           }});
        delete dialog;
        return status;
    }
    // A wide-gamut RGB profile (Adobe RGB primaries, gamma 2.2) in a file of the test's own.
    std::string WideGamutProfile()
    {
        const cmsCIExyY white = {0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        // The three channels share one curve, so it is freed once.
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(gamma);
        const std::string path = (folder / "wide.icc").string();
        EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
        cmsCloseProfile(profile);
        return path;
    }
    // Little CMS's sRGB values of a colour in that profile.
    static void ToSrgb(const std::string& profilePath, const uint8_t in[3], uint8_t out[3])
    {
        cmsHPROFILE input = cmsOpenProfileFromFile(profilePath.c_str(), "r");
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        // Little CMS works out the expected colour, so the test does not depend on numbers written
        // by hand. The profile is read back from the same file that ImageMagick put into the
        // picture.
        cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        cmsDoTransform(transform, in, out, 1);
        cmsDeleteTransform(transform);
        cmsCloseProfile(srgb);
        cmsCloseProfile(input);
    }

    // Fills in an account that needs no login: the unset mark "?" as user name and password. Tests
    // using it run a server without --user, or none at all.
    void MailSettings(const std::string& server)
    {
        env.prefs->SetString("email_host.txt", server.c_str(), "?");
        env.prefs->SetString("email_username.txt", "?", "?");
        env.prefs->SetString("email_mailfrom.txt", "anna@example.org", "?");
        CMailPassword::Save(env.prefs.get(), "?");
    }

    // Declared first and so destroyed last: catalogue and registry go before the environment whose
    // folder they use.
    Environment env;
    fs::path folder;
    std::unique_ptr<CMainCatalog> catalog;
    std::unique_ptr<CFileTypeRegistry> registry;
};

// Sends three pictures to two of three addresses and follows them to the end: labels, mails, the
// colours of a converted picture, counters and history rows.
TEST_F(EmailDialog, SendsTheMarkedImagesToEachMarkedAddressAndRecordsThem)
{
    SmtpTestServer server({});
    ASSERT_GT(server.Port(), 0);
    MailSettings("127.0.0.1:" + std::to_string(server.Port()));
    AddAddresses({{"Ben", "Berg", "ben@example.org"}, {"Carl", "Dorn", "carl@example.org"},
                  {"Dora", "Ek", "dora@example.org"}});
    {
        // A mark left from before is cleared when the dialog opens.
        CScopedConnection connection(catalog.get());
        // Carl is marked here too but not clicked below, so a mail to him would show that the old
        // mark had survived.
        catalog->SetAllAddressesSelected(connection.get(), 1);
    }
    auto* dialog = new UDialogEmailRecipients(this, nullptr, env.mainWindow);
    // Tree.jpg is one flat colour in a wide-gamut RGB (Adobe RGB primaries), which must arrive in sRGB.
    const std::string wide = WideGamutProfile();
    // The same numbers stand in the rgb() of the ImageMagick command below; change both together.
    const uint8_t colour[3] = {60, 160, 60};
    // ImageMagick attaches the profile to the flat picture without changing its numbers, as the
    // picture has no profile yet. The high quality keeps the JPEG near that colour.
    dialog->SetImageList(Pictures({"Beach.jpg", "Dog.jpg", "Tree.jpg"},
                                  {{"Tree.jpg", "-size 200x100 xc:'rgb(60,160,60)' -profile '" + wide + "' -quality 98"}}),
                         2);
    bool nextGreyedAtFirst = false;
    std::string recipientsLabel, status;
    RunDialog(dialog, {
                          [&] {
                              // Next is grey while nobody is marked and is freed by the marks; the
                              // step checks both sides.
                              nextGreyedAtFirst = dialog->FindControl(UDialogEmailRecipients::kNextButton)->IsGreyed();
                              EXPECT_TRUE(DoubleClickAddress(*dialog, "ben@example.org"));
                              EXPECT_TRUE(DoubleClickAddress(*dialog, "dora@example.org"));
                              EXPECT_FALSE(dialog->FindControl(UDialogEmailRecipients::kNextButton)->IsGreyed());
                              dialog->HandleMessage(UDialogEmailRecipients::kNextButton, 0, 0, 0);
                              return true;
                          },
                          PumpUntil([&] { return !dialog->FindControl(UDialogEmailRecipients::kSendButton)->IsGreyed(); }),
                          [&] {
                              recipientsLabel = LabelText(*dialog, UDialogEmailRecipients::kRecipientsLabel);
                              Type(*dialog, UDialogEmailRecipients::kSubjectField, "Holiday");
                              // In SMTP a line with a lone point ends the mail, and a sender
                              // doubles a point at the start of a line. The second line here has
                              // to arrive with its single point.
                              Type(*dialog, UDialogEmailRecipients::kTextField, "Three pictures\n.and a point");
                              PressEnter(*dialog, UDialogEmailRecipients::kWidthField, "320");
                              PressEnter(*dialog, UDialogEmailRecipients::kHeightField, "320");
                              dialog->HandleMessage(UDialogEmailRecipients::kSendButton, 0, 0, 0);
                              return true;
                          },
                          PumpUntil([&] { return !dialog->IsBusy(); }),
                          [&] {
                              status = LabelText(*dialog, UDialogEmailRecipients::kStatusLabel);
                              dialog->HandleMessage(UDialogEmailRecipients::kCloseButton, 0, 0, 0);
                              return true;
                          },
                      });
    delete dialog;

    EXPECT_TRUE(nextGreyedAtFirst);
    EXPECT_EQ(recipientsLabel, "Marked recipients: 2");
    EXPECT_EQ(status, "Status (0):\nAll messages were sent.");
    ASSERT_EQ(server.MessageCount(), 2);
    std::vector<std::string> recipients;
    for (int n = 1; n <= 2; ++n) {
        const auto message = server.Message(n);
        const auto rcpt = Values(message, "rcpt");
        ASSERT_EQ(rcpt.size(), 1u);  // each recipient gets a message of its own
        // The order of the two mails is left open: the addresses are sorted before they are
        // compared.
        recipients.push_back(rcpt[0]);
        EXPECT_EQ(Value(message, "header.Subject"), "Holiday");
        EXPECT_EQ(Value(message, "defects"), "0");
        const auto parts = Values(message, "part");
        // The text is part 0 and the pictures follow, so three pictures give four parts and
        // picture i is parts[i + 1].
        ASSERT_EQ(parts.size(), 4u);
        EXPECT_EQ(Value(message, "text"), "Three pictures\n.and a point\n");
        const char* names[3] = {"Beach.jpg", "Dog.jpg", "Tree.jpg"};
        // rfind from position 0 tests for a prefix: the part must begin with type and name,
        // whatever follows the second bar.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(parts[i + 1].rfind(std::string("image/jpeg|") + names[i] + "|", 0), 0u) << parts[i + 1];
    }
    std::sort(recipients.begin(), recipients.end());
    EXPECT_EQ(recipients, (std::vector<std::string>{"ben@example.org", "dora@example.org"}));

    // The wide-gamut picture was converted: its pixels are the sRGB values of its colour.
    uint8_t expected[3];
    ToSrgb(wide, colour, expected);
    // If the profile were ignored, the picture would arrive with the original numbers; the pixel
    // check can tell this only if they differ from the expected ones.
    ASSERT_NE(std::memcmp(expected, colour, 3), 0);  // the conversion changes this colour
    // Message 1, part 3: Tree.jpg comes after the text, Beach.jpg and Dog.jpg.
    const std::string tree = server.Part(1, 3);
    CJpegBlobDecoder decoder;
    CImageRecord decoded;
    decoder.DecodeBlob(&decoded, reinterpret_cast<const uint8_t*>(tree.data()), int32_t(tree.size()), 0, 0, 0);
    std::unique_ptr<uint8_t[]> pixels(decoded.pixels);
    int32_t w = 0, h = 0;
    decoder.GetSize(&w, &h);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(w, 200);  // fits the 320 x 320 box already: never enlarged
    EXPECT_EQ(h, 100);
    // Byte offset of the middle pixel, three bytes to a pixel and no padding between rows. For 200
    // x 100 it is (50 * 200 + 100) * 3 = 30300.
    const uint8_t* centre = pixels.get() + (size_t(h / 2) * w + w / 2) * 3;
    // A difference of up to 3 leaves room for JPEG loss.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], expected[c], 3) << "channel " << c;

    // Each recipient: counters +1 and +3, one mail of three rows with one time stamp, no mark.
    EXPECT_EQ(Scalar("SELECT group_concat(email||':'||numemailssent||':'||numimagessent||':'||selected, ' ') FROM "
                     "(SELECT * FROM addressbook ORDER BY email)"),
              "ben@example.org:1:3:0 carl@example.org:0:0:0 dora@example.org:1:3:0");
    EXPECT_EQ(Scalar("SELECT count(*) FROM sent_images WHERE email='ben@example.org'"), "3");
    // Three rows with one stamp are one mail: the history test below expects rows of equal stamp
    // as a single entry.
    EXPECT_EQ(Scalar("SELECT count(DISTINCT datum) FROM sent_images WHERE email='ben@example.org'"), "1");
    EXPECT_EQ(Scalar("SELECT group_concat(DISTINCT subject) FROM sent_images"), "Holiday");
}

// The test mail and the sending judge an account alike: a user name left empty or at its
// unset mark means no login, and the picture then goes through a server without TLS as the
// test mail does; an account without server or sender is refused by both with the same words.
TEST_F(EmailDialog, TestMailAndSendingJudgeAnAccountAlike)
{
    SmtpTestServer server({});
    ASSERT_GT(server.Port(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(server.Port());
    AddAddresses({{"Ben", "Berg", "ben@example.org"}});
    const std::string incomplete = std::string("The e-mail account is not complete: enter server, user name, "
                                               "password and sender.");
    // The last column says whether both ways should send. Without a user name the password does
    // not matter, be it "" or "?"; with the user name anna the password must be set; server and
    // sender are needed in both cases.
    const struct Account {
        std::string server, user, password, sender;
        bool sends;
    } accounts[] = {{address, "?", "?", "anna@example.org", true},
                    {address, "", "", "anna@example.org", true},
                    {address, "", "?", "anna@example.org", true},
                    {"?", "", "", "anna@example.org", false},
                    {address, "", "", "", false},
                    {address, "anna", "?", "anna@example.org", false}};
    // Runs on through the whole loop, as the server keeps its messages. A sending account adds
    // two, the test mail and the picture: 2, 4, 6 after the first three accounts, and still 6
    // after the others.
    int expectedMessages = 0;
    for (const Account& a : accounts) {
        const std::string what = "server '" + a.server + "' user '" + a.user + "' password '" + a.password +
                                 "' sender '" + a.sender + "'";
        // The test mail, with the values typed into the account dialog.
        auto* accountsDialog = new UDialogEmailAccounts(nullptr, env.mainWindow);
        accountsDialog->SetTimeout(5000);
        std::string heading;
        // The fixture's RunDialog takes the recipients dialog, so the same sequence is written out
        // here for the account dialog.
        UDialog::SetCurrentDialog(accountsDialog);
        g_controler->AddListener(accountsDialog);
        accountsDialog->SetPrefs(env.prefs.get());
        auto child = [&](int32_t id) -> UControl* {
            for (int32_t i = 0; i < accountsDialog->GetChildCount(); ++i)
                if (UControl* c = accountsDialog->GetChild(i); c && c->GetId() == id) return c;
            return nullptr;
        };
        auto field = [&](int32_t id, const std::string& text) {
            dynamic_cast<UTextView*>(child(id))->SetText(new CStringObject(text.c_str()));
        };
        auto testButton = [&] { return dynamic_cast<UButton*>(child(UDialogEmailAccounts::kTestButton)); };
        {
            // The block ends the script, whose steps refer to the dialog, before the dialog is
            // deleted.
            Script script({[&] { return accountsDialog->GetHwnd() != nullptr; },
                           [&] {
                               // The four fields are overwritten in each round, as the preferences
                               // still hold the values the previous round saved.
                               field(UDialogEmailAccounts::kServerField, a.server);
                               field(UDialogEmailAccounts::kUserField, a.user);
                               field(UDialogEmailAccounts::kPasswordField, a.password);
                               field(UDialogEmailAccounts::kSenderField, a.sender);
                               accountsDialog->HandleMessage(UDialogEmailAccounts::kTestButton, 0, 0, 0);
                               return true;
                           },
                           PumpUntil([&] { return !testButton()->IsGreyed(); }),
                           [&] {
                               heading = dynamic_cast<ULabel*>(child(UDialogEmailAccounts::kHeading))->GetText();
                               accountsDialog->HandleMessage(UDialogEmailAccounts::kCloseButton, 0, 0, 0);
                               return true;
                           },
                           [] {
                               Pump();
                               return false;
                           }});
            accountsDialog->Run(2000, true);
        }
        g_controler->RemoveListener(accountsDialog);
        delete accountsDialog;
        expectedMessages += a.sends ? 1 : 0;
        // Both dialogs use the same words, but the heading puts a space after the colon and the
        // status label below a line break.
        EXPECT_EQ(heading, a.sends ? "Status (0): All messages were sent." : "Status: " + incomplete) << what;
        EXPECT_EQ(server.MessageCount(), expectedMessages) << what;

        // The sending of a picture, with the same values saved.
        env.prefs->SetString("email_host.txt", a.server.c_str(), "?");
        env.prefs->SetString("email_username.txt", a.user.c_str(), "?");
        env.prefs->SetString("email_mailfrom.txt", a.sender.c_str(), "?");
        CMailPassword::Save(env.prefs.get(), a.password.c_str());
        auto* dialog = new UDialogEmailRecipients(this, nullptr, env.mainWindow);
        dialog->SetImageList(Pictures({"Beach.jpg"}), 2);
        const std::string status = SendToMarked(dialog, {"ben@example.org"});
        expectedMessages += a.sends ? 1 : 0;
        EXPECT_EQ(status, a.sends ? "Status (0):\nAll messages were sent." : "Status:\n" + incomplete) << what;
        ASSERT_EQ(server.MessageCount(), expectedMessages) << what;
        if (a.sends) {
            const auto parts = Values(server.Message(expectedMessages), "part");
            ASSERT_EQ(parts.size(), 2u) << what;
            EXPECT_EQ(parts[1].rfind("image/jpeg|Beach.jpg|", 0), 0u) << parts[1];
        }
    }
}

TEST_F(EmailDialog, ARefusedRecipientStopsTheRunAndStaysMarked)
{
    // Carl's address is the one refused; Ben sorts before him and Dora after, so the test sees a
    // recipient on either side of the failure.
    SmtpTestServer server({"--refuse", "carl@example.org"});
    ASSERT_GT(server.Port(), 0);
    MailSettings("127.0.0.1:" + std::to_string(server.Port()));
    AddAddresses({{"Ben", "Berg", "ben@example.org"}, {"Carl", "Dorn", "carl@example.org"},
                  {"Dora", "Ek", "dora@example.org"}});
    auto* dialog = new UDialogEmailRecipients(this, nullptr, env.mainWindow);
    dialog->SetImageList(Pictures({"Beach.jpg"}), 2);
    const std::string status = SendToMarked(dialog, {"ben@example.org", "carl@example.org", "dora@example.org"});
    EXPECT_EQ(status, "Status (-10):\nThe server refused the recipient address.");
    // Recipients go in name order: Ben was served and recorded, Carl refused, Dora not tried.
    EXPECT_EQ(server.MessageCount(), 1);
    // The last number is the mark. Ben's is cleared, Carl's and Dora's stay, so sending again
    // would go to just the two who got nothing.
    EXPECT_EQ(Scalar("SELECT group_concat(email||':'||numemailssent||':'||selected, ' ') FROM "
                     "(SELECT * FROM addressbook ORDER BY email)"),
              "ben@example.org:1:0 carl@example.org:0:1 dora@example.org:0:1");
}

TEST_F(EmailDialog, SizeFieldsAndRunsThatSendNothing)
{
    // Nothing has to listen on this port: both runs end before a connection is made.
    MailSettings("127.0.0.1:1");
    AddAddresses({{"Ben", "Berg", "ben@example.org"}});
    auto* dialog = new UDialogEmailRecipients(this, nullptr, env.mainWindow);
    dialog->SetImageList(Pictures({"Beach.jpg"}), 2);
    std::string fresh[3], clamped[2], noRecipient, incomplete;
    RunDialog(dialog, {[&] {
                           fresh[0] = Text(*dialog, UDialogEmailRecipients::kWidthField);
                           fresh[1] = Text(*dialog, UDialogEmailRecipients::kHeightField);
                           fresh[2] = std::to_string(
                               dynamic_cast<USlider*>(dialog->FindControl(UDialogEmailRecipients::kQualitySlider))->GetValue());
                           // Sizes are held between 32 and 2048: 9999 becomes 2048 and 0 becomes
                           // 32.
                           PressEnter(*dialog, UDialogEmailRecipients::kWidthField, "9999");
                           PressEnter(*dialog, UDialogEmailRecipients::kHeightField, "0");
                           clamped[0] = Text(*dialog, UDialogEmailRecipients::kWidthField);
                           clamped[1] = Text(*dialog, UDialogEmailRecipients::kHeightField);
                           // Nobody marked: the run says that nothing was sent.
                           dialog->HandleMessage(UDialogEmailRecipients::kSendButton, 0, 0, 0);
                           return true;
                       },
                       PumpUntil([&] { return !dialog->IsBusy(); }),
                       [&] {
                           noRecipient = LabelText(*dialog, UDialogEmailRecipients::kStatusLabel);
                           // Changed while the dialog is open: the account is read again for the
                           // next sending. Still nobody is marked, yet the second run reports the
                           // account, which shows that the account is checked before the
                           // recipients.
                           env.prefs->SetString("email_mailfrom.txt", "", "?");
                           dialog->HandleMessage(UDialogEmailRecipients::kSendButton, 0, 0, 0);
                           return true;
                       },
                       PumpUntil([&] { return !dialog->IsBusy(); }),
                       [&] {
                           incomplete = LabelText(*dialog, UDialogEmailRecipients::kStatusLabel);
                           dialog->HandleMessage(UDialogEmailRecipients::kCloseButton, 0, 0, 0);
                           return true;
                       }});
    delete dialog;
    EXPECT_EQ(fresh[0], "32");
    EXPECT_EQ(fresh[1], "32");
    EXPECT_EQ(fresh[2], "80");
    EXPECT_EQ(clamped[0], "2048");
    EXPECT_EQ(clamped[1], "32");
    EXPECT_EQ(noRecipient, "Status:\nNo recipient is marked; nothing was sent.");
    EXPECT_EQ(incomplete,
              "Status:\nThe e-mail account is not complete: enter server, user name, password and sender.");
    // Closing saved the clamped sizes.
    EXPECT_EQ(env.prefs->GetInt("vemailsimagewidth", 0), 2048);
    EXPECT_EQ(env.prefs->GetInt("vemailsimageheight", 0), 32);
}

TEST_F(EmailDialog, LdifImportAndAnAddressPicture)
{
    const std::string ldif = (folder / "book.ldif").string();
    // The temporary stream closes the file at the end of the statement, so the import reads it
    // whole. The full cn becomes the last name: Anna gets first name Anna and last name Anna Berg,
    // while Ben without givenName gets an empty first name. The addresses are stored in lower
    // case.
    std::ofstream(ldif) << "dn: cn=Anna Berg\ngivenName: Anna\ncn: Anna Berg\nmail: Anna.Berg@Example.ORG\n\n"
                           "dn: cn=Ben\ncn: Ben\nmail: ben@example.org\n\n";
    auto* dialog = new UDialogEmailRecipients(this, nullptr, env.mainWindow);
    dialog->SetImageList(nullptr, 0);
    int32_t counts[2] = {};
    int results[2] = {};
    std::string header, counters[2];
    RunDialog(dialog, {[&] {
                           results[0] = dialog->ImportLdifFile(ldif.c_str(), &counts[0]);
                           // The second import must count 2 again, the entries read, though it
                           // adds no address.
                           results[1] = dialog->ImportLdifFile(ldif.c_str(), &counts[1]);
                           // The import was called directly, so the list is asked to load again
                           // before the header is read.
                           dialog->StartCommand(UDialogEmailRecipients::kRefresh);
                           return true;
                       },
                       PumpUntil([&] { return !dialog->IsBusy(); }),
                       [&] {
                           header = LabelText(*dialog, UDialogEmailRecipients::kHeader);
                           // A new address with a picture chosen before it is saved.
                           dialog->ClearEditFields();
                           // Read after ClearEditFields, so these are the counters of a blank
                           // page.
                           counters[0] = LabelText(*dialog, UDialogEmailRecipients::kMailsSentLabel);
                           counters[1] = LabelText(*dialog, UDialogEmailRecipients::kImagesSentLabel);
                           const std::string picture = (folder / "face.jpg").string();
                           // 400 x 300 is stored as 128 x 96: the longer side comes down to 128,
                           // and 300 * 128 / 400 = 96.
                           EXPECT_EQ(std::system(("convert -size 400x300 gradient:red-blue '" + picture + "'").c_str()), 0);
                           dialog->SetPicturePath(picture.c_str());
                           // The address has no row yet. The picture chosen here has to be kept
                           // until SaveAddress has made one.
                           dialog->StoreChosenPicture();
                           Type(*dialog, UDialogEmailRecipients::kFirstNameField, "Carl");
                           Type(*dialog, UDialogEmailRecipients::kLastNameField, "Dorn");
                           Type(*dialog, UDialogEmailRecipients::kEmailField, "Carl@Example.org");
                           EXPECT_EQ(dialog->SaveAddress(), 0);
                           dialog->HandleMessage(UDialogEmailRecipients::kCloseButton, 0, 0, 0);
                           return true;
                       }});
    delete dialog;
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(header, "E-mail (2)");
    // A new address's page says that nothing was sent to it yet.
    EXPECT_EQ(counters[0], "Mails sent: 0");
    EXPECT_EQ(counters[1], "Pictures sent: 0");
    // Re-importing added none; the entry without givenName has none.
    EXPECT_EQ(Scalar("SELECT group_concat(vorname||'|'||nachname||'|'||email, ' ') FROM "
                     "(SELECT * FROM addressbook ORDER BY email)"),
              "Anna|Anna Berg|anna.berg@example.org |Ben|ben@example.org Carl|Dorn|carl@example.org");
    // The picture was stored under the new address's row.
    EXPECT_EQ(Scalar("SELECT breite||'x'||hoehe FROM addressbook WHERE email='carl@example.org'"), "128x96");
}

TEST_F(EmailDialog, HistoryOfAnAddressAndAPictureTakenFromAnImage)
{
    CPtrList* pictures = Pictures({"Beach.jpg", "Dog.jpg"});
    AddAddresses({{"Anna", "Berg", "anna@example.org"}});
    {
        // Two earlier mails: one of two pictures, a newer one of one.
        CScopedConnection connection(catalog.get());
        // The one address in the book; the history rows below hang on its id.
        const int64_t id = std::stoll(Scalar("SELECT id FROM addressbook"));
        // Two rows share stamp and text and so make one mail of two pictures; the third is a mail
        // of its own. That gives the 2 mails and 3 pictures the labels show.
        const struct {
            const char* stamp;
            int picture;
            const char* text;
        } rows[] = {{"2026-01-02 10:00:00", 0, "first mail"}, {"2026-01-02 10:00:00", 1, "first mail"},
                    {"2026-03-04 11:00:00", 0, "second mail"}};
        for (const auto& row : rows) {
            auto* record = static_cast<CImageRecord*>(pictures->GetAt(row.picture));
            int32_t size = 0, width = 0, height = 0, algo = 0;
            std::unique_ptr<uint8_t[]> thumbnail(
                catalog->LoadThumbnail(record->fileId, connection.get(), &size, &width, &height, &algo));
            ASSERT_TRUE(thumbnail);
            catalog->AddSentImageAt(connection.get(), row.stamp, thumbnail.get(), algo, width, height, size, id,
                                    new CStringObject("Pictures"), new CStringObject(row.text),
                                    new CStringObject("anna@example.org"));
        }
    }
    auto* dialog = new UDialogEmailRecipients(this, nullptr, env.mainWindow);
    // Mode 1 gives a picture to an address: saving the address takes the first image of this list.
    dialog->SetImageList(pictures, 1);
    std::string counters[2], shownText, dates[2];
    int32_t rowsBefore = 0, rowsAfter = 0, imagesShown = 0;
    // Points to a row of the history list. It is set in the first step and used in the one after
    // the wait, and not touched after DeleteCurrentMail.
    SentMailEntry* older = nullptr;
    // Looked up at each call, so the row count is that of the adapter in use at that moment.
    auto history = [dialog] {
        return dynamic_cast<UListView*>(dialog->FindControl(UDialogEmailRecipients::kHistoryList))->GetAdapter();
    };
    RunDialog(dialog, {[&] {
                           auto* list = dynamic_cast<UListView*>(dialog->FindControl(UDialogEmailRecipients::kAddressList));
                           auto* entry = static_cast<AddressBookEntry*>(list->GetAdapter()->GetRow(0));
                           // The click chooses the address, and Edit opens the page for the chosen
                           // one; the order matters.
                           dialog->HandleMessage(UDialogEmailRecipients::kAddressList, UListView::kRowClicked, 0,
                                                 reinterpret_cast<BusWord>(entry));
                           dialog->HandleMessage(UDialogEmailRecipients::kEditButton, 0, 0, 0);
                           counters[0] = LabelText(*dialog, UDialogEmailRecipients::kMailsSentLabel);
                           counters[1] = LabelText(*dialog, UDialogEmailRecipients::kImagesSentLabel);
                           rowsBefore = history()->GetRowCount();
                           dates[0] = static_cast<SentMailEntry*>(history()->GetRow(0))->date;
                           dates[1] = static_cast<SentMailEntry*>(history()->GetRow(1))->date;
                           older = static_cast<SentMailEntry*>(history()->GetRow(1));
                           // Newest first, so row 1 is the older mail. The click starts loading
                           // its pictures, which is why the next step waits.
                           dialog->HandleMessage(UDialogEmailRecipients::kHistoryList, UListView::kRowClicked, 0,
                                                 reinterpret_cast<BusWord>(older));
                           return true;
                       },
                       PumpUntil([&] { return !dialog->IsBusy(); }),
                       [&] {
                           shownText = Text(*dialog, UDialogEmailRecipients::kHistoryText);
                           auto* view = dynamic_cast<UMultiImageView*>(dialog->FindControl(UDialogEmailRecipients::kHistoryImages));
                           // -1 tells a view without a list from one with an empty list.
                           imagesShown = view->GetList() ? view->GetList()->Count() : -1;
                           dialog->DeleteCurrentMail(older);
                           rowsAfter = history()->GetRowCount();
                           // Saving the address unchanged in mode 1 gives it the first image's thumbnail.
                           dialog->HandleMessage(UDialogEmailRecipients::kSaveButton, 0, 0, 0);
                           return true;
                       },
                       PumpUntil([&] { return !dialog->IsBusy(); }),
                       [&] {
                           dialog->HandleMessage(UDialogEmailRecipients::kCloseButton, 0, 0, 0);
                           return true;
                       }});
    delete dialog;
    EXPECT_EQ(counters[0], "Mails sent: 2");
    EXPECT_EQ(counters[1], "Pictures sent: 3");
    EXPECT_EQ(rowsBefore, 2);
    EXPECT_EQ(dates[0], "2026-03-04 11:00:00");  // newest first
    EXPECT_EQ(dates[1], "2026-01-02 10:00:00");
    EXPECT_EQ(shownText, "first mail");
    EXPECT_EQ(imagesShown, 2);
    EXPECT_EQ(rowsAfter, 1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM sent_images"), "1");
    EXPECT_EQ(Scalar("SELECT CASE WHEN breite > 0 AND hoehe > 0 THEN 'picture' ELSE 'none' END FROM addressbook"),
              "picture");

    // Removing the picture stores no size, so the row loses its picture colour.
    dialog = new UDialogEmailRecipients(this, nullptr, env.mainWindow);
    dialog->SetImageList(nullptr, 0);
    COLORREF colourBefore = 0, colourAfter = 0;
    RunDialog(dialog, {[&] {
                           auto* list = dynamic_cast<UListView*>(dialog->FindControl(UDialogEmailRecipients::kAddressList));
                           auto* entry = static_cast<AddressBookEntry*>(list->GetAdapter()->GetRow(0));
                           colourBefore = list->GetAdapter()->GetRowTextColor(entry);
                           dialog->HandleMessage(UDialogEmailRecipients::kAddressList, UListView::kRowClicked, 0,
                                                 reinterpret_cast<BusWord>(entry));
                           dialog->HandleMessage(UDialogEmailRecipients::kEditButton, 0, 0, 0);
                           // Takes effect without Save: the dialog is closed next, and the row
                           // holds 0x0 afterwards.
                           dialog->HandleMessage(UDialogEmailRecipients::kRemovePictureButton, 0, 0, 0);
                           // The same entry is asked again without reloading the list, so the
                           // removal must change the entry in memory as well as the row.
                           colourAfter = list->GetAdapter()->GetRowTextColor(entry);
                           dialog->HandleMessage(UDialogEmailRecipients::kCloseButton, 0, 0, 0);
                           return true;
                       }});
    delete dialog;
    // A COLORREF holds blue, green, red from the high byte down, so this is red 0x77, green 0xBB,
    // blue 0xFF, a light blue.
    EXPECT_EQ(colourBefore, COLORREF(0xFFBB77));
    EXPECT_NE(colourAfter, COLORREF(0xFFBB77));
    EXPECT_EQ(Scalar("SELECT breite||'x'||hoehe FROM addressbook"), "0x0");
}

TEST_F(EmailDialog, AnEmptyAddressBookReachesANewAddressInEveryMode)
{
    // Opened on pictures (modes 1 and 2) as from the address book (mode 0), the dialog offers
    // the LDIF import and a new address; a new address made while giving a picture (mode 1)
    // gets that picture.
    const struct {
        int32_t mode;
        const char* email;
        const char* picture;
    } cases[] = {{0, "a0@example.org", "none"}, {1, "a1@example.org", "picture"}, {2, "a2@example.org", "none"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each round starts from an empty book; the result of Scalar is "" and is not needed.
        Scalar("DELETE FROM addressbook");
        auto* dialog = new UDialogEmailRecipients(this, nullptr, env.mainWindow);
        dialog->SetImageList(c.mode == 0 ? nullptr : Pictures({"Beach.jpg"}), c.mode);
        bool offered[2] = {};
        RunDialog(dialog, {[&] {
                               int32_t i = 0;
                               for (int32_t id : {UDialogEmailRecipients::kLdifButton, UDialogEmailRecipients::kNewButton}) {
                                   UControl* button = dialog->FindControl(id);
                                   offered[i++] = button != nullptr && button->IsEnabled() && !button->IsGreyed();
                               }
                               dialog->HandleMessage(UDialogEmailRecipients::kNewButton, 0, 0, 0);
                               // No last name is given: first name and e-mail are enough to save.
                               Type(*dialog, UDialogEmailRecipients::kFirstNameField, "Anna");
                               Type(*dialog, UDialogEmailRecipients::kEmailField, c.email);
                               // In mode 1 the picture is made as part of the saving, which may
                               // outlast this step; hence the wait that follows.
                               dialog->HandleMessage(UDialogEmailRecipients::kSaveButton, 0, 0, 0);
                               return true;
                           },
                           PumpUntil([&] { return !dialog->IsBusy(); }),
                           [&] {
                               dialog->HandleMessage(UDialogEmailRecipients::kCloseButton, 0, 0, 0);
                               return true;
                           }});
        delete dialog;
        EXPECT_TRUE(offered[0]) << "LDIF import";
        EXPECT_TRUE(offered[1]) << "New";
        EXPECT_EQ(Scalar("SELECT email FROM addressbook"), c.email);
        EXPECT_EQ(Scalar("SELECT CASE WHEN breite > 0 AND hoehe > 0 THEN 'picture' ELSE 'none' END FROM addressbook"),
                  c.picture);
    }
}

TEST_F(EmailDialog, DeletingOneAddressOrAll)
{
    AddAddresses({{"Anna", "Berg", "anna@example.org"}, {"Ben", "Berg", "ben@example.org"},
                  {"Carl", "Dorn", "carl@example.org"}});
    {
        CScopedConnection connection(catalog.get());
        const int64_t ben = std::stoll(Scalar("SELECT id FROM addressbook WHERE email='ben@example.org'"));
        const uint8_t jpeg[4] = {0xFF, 0xD8, 0xFF, 0xD9};
        const int64_t carl = std::stoll(Scalar("SELECT id FROM addressbook WHERE email='carl@example.org'"));
        // One history row each for Ben and Carl, none for Anna. The rows are just counted and told
        // apart by address id, so four bytes of picture data are enough.
        for (int64_t id : {ben, carl})
            catalog->AddSentImageAt(connection.get(), "2026-01-02 10:00:00", jpeg, 0, 1, 1, 4, id,
                                    new CStringObject("s"), new CStringObject("t"), new CStringObject("x"));
    }
    auto* dialog = new UDialogEmailRecipients(this, nullptr, env.mainWindow);
    dialog->SetImageList(nullptr, 0);
    int32_t rowsAfterOne = -1, rowsAfterAll = -1;
    std::string historyAfterOne;
    // Kept as text, because it is compared with the text group_concat gives; read before the
    // dialog deletes the rows.
    const std::string carl = Scalar("SELECT id FROM addressbook WHERE email='carl@example.org'");
    auto rows = [dialog] {
        auto* list = dynamic_cast<UListView*>(dialog->FindControl(UDialogEmailRecipients::kAddressList));
        list->Refresh();
        return list->GetAdapter() ? list->GetAdapter()->GetRowCount() : 0;
    };
    RunDialog(dialog, {[&] {
                           // false deletes the selected address and returns 1 when there is none;
                           // true, used below, empties the book.
                           EXPECT_EQ(dialog->DeleteAddresses(false), 1);  // nothing selected
                           return true;
                       },
                       [&] {
                           auto* list = dynamic_cast<UListView*>(dialog->FindControl(UDialogEmailRecipients::kAddressList));
                           // The book is in name order, Anna Berg, Ben Berg, Carl Dorn, so row 1
                           // is Ben.
                           auto* ben = static_cast<AddressBookEntry*>(list->GetAdapter()->GetRow(1));
                           dialog->HandleMessage(UDialogEmailRecipients::kAddressList, UListView::kRowClicked, 0,
                                                 reinterpret_cast<BusWord>(ben));
                           EXPECT_EQ(dialog->DeleteAddresses(false), 0);
                           rowsAfterOne = rows();
                           // If a row of Ben's were left, the joined text would hold two ids and
                           // not match Carl's alone.
                           historyAfterOne = Scalar("SELECT group_concat(fk_addressbook_id) FROM sent_images");
                           EXPECT_EQ(dialog->DeleteAddresses(true), 0);
                           dialog->StartCommand(UDialogEmailRecipients::kRefresh);
                           return true;
                       },
                       PumpUntil([&] { return !dialog->IsBusy(); }),
                       [&] {
                           rowsAfterAll = rows();
                           dialog->HandleMessage(UDialogEmailRecipients::kCloseButton, 0, 0, 0);
                           return true;
                       }});
    delete dialog;
    EXPECT_EQ(rowsAfterOne, 2);
    EXPECT_EQ(historyAfterOne, carl);  // Ben's history went with him
    EXPECT_EQ(rowsAfterAll, 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM addressbook"), "0");
    EXPECT_EQ(Scalar("SELECT count(*) FROM sent_images"), "0");
}

TEST(EmailDialogPanel, PagesBackground)
{
    Environment env;
    UDialogEmailRecipientsPanel panel(nullptr, env.mainWindow, 13545, 0, 0, 798, 371);
    // Wide enough for the pages side by side: four of 798 end at 3192, which leaves x = 3195
    // beyond the last.
    CDibBitmap picture(3200, 371, true);
    ASSERT_TRUE(picture.Create());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture.GetHandle());
    panel.PaintPages(dc, 371);
    // The colours are greys with equal bytes, so the order of red and blue in a COLORREF does not
    // matter here.
    const struct {
        int x, y;
        COLORREF colour;
    } points[] = {
        {100, 100, 0x292929},   // address page
        {810, 5, 0x373737},     // edit page area
        {900, 100, 0x3A3A3A},   // inside the picture box
        {834, 100, 0x444444},   // the picture box's frame
        {1200, 20, 0x444444},   // the frame round the fields
        {1700, 100, 0x3A3A3A},  // send page
        {2075, 200, 0x444444},  // the line between its columns
        {2409, 100, 0x444444},  // the history page's frame
        {3195, 100, 0x292929},  // beyond the last page
    };
    for (const auto& p : points) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << p.x << "," << p.y;
    // A bitmap has to leave the device context before it is deleted, and the picture object goes
    // at the end of the test.
    SelectObject(dc, old);
    DeleteDC(dc);
}

}  // namespace

TEST(UDialogEmailRecipientsTest, FreeSentImageDataKeepsTheImages)
{
    SentMailEntry mail{};
    // Made first, because the other node links to it. The list holds one loaded and one never
    // loaded picture, so both cases are covered.
    auto* second = new SentImageNode{2, 4, 4, 0, new uint8_t[3]{1, 2, 3}, 3, nullptr};
    auto* first = new SentImageNode{1, 4, 4, 0, nullptr, 0, second};   // never loaded
    mail.images = first;
    // Frees the picture data and leaves the nodes in place and in order.
    UDialogEmailRecipients::FreeSentImageData(&mail);
    ASSERT_EQ(first, mail.images);
    ASSERT_EQ(second, first->next);
    for (SentImageNode* node : {first, second}) {
        // Pointer and size are reset together, so a node does not state a size for data that is
        // gone.
        EXPECT_EQ(nullptr, node->picture);
        EXPECT_EQ(0, node->pictureSize);
    }
    EXPECT_EQ(2, second->id);
    // Null is accepted and does nothing.
    UDialogEmailRecipients::FreeSentImageData(nullptr);
    // The nodes were kept so far; this call is the one that frees them.
    FreeSentImages(&mail);
}
