// The online update: reading the server's version answer, comparing versions part by part,
// and checking and downloading against a loopback HTTPS server (tests/data/update) whose
// certificate the test makes and trusts; a download counts only when size and SHA-256 match.
#include "AppTestEnv.h"
#include "ui/UiTestEnv.h"

#include "app/CUpdateCheck.h"
#include "app/UDialogUpdate.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "platform/Shell.h"
#include "platform/Window.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"

#include <QProcess>

#include <cstdlib>

using namespace apptest;
using uitest::Click;
using uitest::Script;

namespace {

// Sixty-four hex digits is the written length of a SHA-256, so this passes as a digest by form
// alone; the cases using it never compare it with a file.
const std::string kDigest(64, 'a');

std::string Answer(const std::string& version, const std::string& digest, int64_t size)
{
    // An answer is five lines, each closed by a newline: version, digest, two empty lines, size.
    // Answer("2.9.0", d, 1000) gives "2.9.0\n" + d + "\n\n\n1000\n".
    return version + "\n" + digest + "\n\n\n" + std::to_string(size) + "\n";
}

TEST(UpdateCheck, VersionsCompareByTheirParts)
{
    // Parts compare as numbers, so 2.8.3 is below 2.8.10 although '3' sorts after '1' as text. A
    // missing part counts as zero, which makes 2.8 equal to 2.8.0, and an earlier part outweighs
    // all later ones, as in 3 against 2.99.99.
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {{"2.8.3", "2.9.0", -1}, {"2.8.3", "3.0", -1},  {"2.8.3", "2.8.10", -1}, {"2.8.3", "2.8.3", 0},
                 {"2.8", "2.8.0", 0},    {"2.10", "2.9.9", 1}, {"3", "2.99.99", 1}};
    for (const auto& c : cases) {
        const int result = CUpdateCheck::CompareVersions(c.a, c.b);
        // Only the sign of the result is part of the contract, so any positive value is reduced to
        // 1 and any negative one to -1 before comparing.
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal versions must stay at 0 both ways.
        EXPECT_EQ(-c.sign, (CUpdateCheck::CompareVersions(c.b, c.a) > 0) - (CUpdateCheck::CompareVersions(c.b, c.a) < 0));
    }
}

TEST(UpdateCheck, AnswersAreJudgedAgainstTheRunningVersion)
{
    // The running version is 2.8.3 throughout. The status is a language text number: 64 goes with
    // a newer version, 65 with one that is equal or older, and 193 with an answer whose form is
    // refused, whatever version it names.
    const struct {
        std::string text;
        int32_t status;
        bool offered;
    } cases[] = {
        {Answer("2.9.0", kDigest, 1000), 64, true},
        {Answer("3.0", kDigest, 1000), 64, true},
        {Answer("2.8.3", kDigest, 1000), 65, false},
        {Answer("2.8.2", kDigest, 1000), 65, false},
        {Answer("2.9.0", kDigest, 1000) + "extra\n", 193, false},               // six lines
        {"2.9.0\n" + kDigest + "\n\n\n1000", 193, false},                       // last line unended
        {"2.9.0\r\n" + kDigest + "\n\n\n1000\n", 193, false},                   // carriage return
        {Answer("2.9.0", "1234", 1000), 193, false},                            // no SHA-256
        {Answer("2.9.0", kDigest, 0), 193, false},                              // no size
        {Answer("2.9.0", kDigest, CUpdateCheck::kInstallerCap + 1), 193, false},// over the cap
        {Answer("2.9.0;rm", kDigest, 1000), 193, false},
        {"", 193, false},
    };
    for (const auto& c : cases) {
        const UDialogUpdate::Verdict verdict = UDialogUpdate::JudgeAnswer(c.text, "2.8.3");
        EXPECT_EQ(c.status, verdict.text) << c.text;
        EXPECT_EQ(c.offered, verdict.newer) << c.text;
    }
}

// The application with the desktop's "open" recorded instead of carried out.
class ShellRecordingApp : public CTovixApp
{
public:
    using CTovixApp::CTovixApp;
    // Nothing is launched; the path is only noted. The return value is above 32, which is how the
    // Windows ShellExecute call reports success.
    INT_PTR ShellOpen(const char* path) override
    {
        // A std::string must not be built from a null pointer, so a null path is recorded as an
        // empty one.
        opened.push_back(path ? path : "");
        return 42;
    }
    std::vector<std::string> opened;
};

// The loopback server with a certificate made for 127.0.0.1.
class UpdateServer : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        served = scratch / "served";
        fs::create_directories(served);
        // The certificate is self-signed, so the same file serves as the server's identity and as
        // the trusted root the tests pass to SetTrustedRoots.
        cert = (scratch / "cert.pem").string();
        const std::string key = (scratch / "key.pem").string();
        QProcess openssl;
        // The key is left unencrypted with -nodes so that the server can load it without a
        // passphrase. The subjectAltName entry is needed because a client connecting to an IP
        // address matches it against the IP entries there.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.c_str(), "-out",
                                  cert.c_str(), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                  "subjectAltName=IP:127.0.0.1"});
        // This also fails when openssl cannot be started, so the exit code below is read only from
        // a process that really ended.
        ASSERT_TRUE(openssl.waitForFinished(30000));
        ASSERT_EQ(0, openssl.exitCode()) << openssl.readAllStandardError().toStdString();
        server.start("python3", {QString::fromStdString(std::string(TOVIX_TEST_DATA) + "/update/update_server.py"),
                                 QString::fromStdString(served.string()), QString::fromStdString(cert),
                                 QString::fromStdString(key)});
        ASSERT_TRUE(server.waitForStarted(10000));
        ASSERT_TRUE(server.waitForReadyRead(10000));
        // The server reports the port it listens on as its first output line, so no fixed port has
        // to be free. A failed assertion in SetUp makes the test body be skipped, so Base() is not
        // used with an empty port there.
        port = server.readLine().trimmed().toStdString();
        ASSERT_FALSE(port.empty());
    }
    void TearDown() override
    {
        server.kill();
        // Waiting lets the child end before the QProcess member is destroyed, which must not
        // happen while it still runs.
        server.waitForFinished(5000);
        AppTest::TearDown();
    }
    std::string Base() const { return "https://127.0.0.1:" + port + "/"; }
    // May be called again while the server runs: the dialog test swaps the answer between its
    // cases without a restart.
    void Serve(const std::string& answer, const std::string& installer)
    {
        WriteFile(served / "answer.txt", answer);
        WriteFile(served / "installer.bin", installer);
    }
    // Hashes through a scratch file because the program's own function takes a path. Each call
    // overwrites that file, so only the returned digest is worth keeping.
    std::string Sha256Of(const std::string& bytes)
    {
        const fs::path file = scratch / "digest.tmp";
        WriteFile(file, bytes);
        return CUpdateCheck::Sha256OfFile(file.string());
    }

    fs::path served;
    std::string cert;
    std::string port;
    QProcess server;
};

TEST_F(UpdateServer, DownloadIsKeptOnlyWhenSizeAndDigestMatch)
{
    const std::string installer(70000, 'I');
    const std::string good = Sha256Of(installer);
    CUpdateCheck check(Base(), "update.php");
    check.SetTrustedRoots(cert);

    Serve(Answer("2.9.0", good, int64_t(installer.size())), installer);
    std::string text;
    ASSERT_TRUE(check.RequestVersion(&text));
    const UDialogUpdate::Verdict verdict = UDialogUpdate::JudgeAnswer(text, "2.8.3");
    EXPECT_TRUE(verdict.newer);
    EXPECT_EQ("2.9.0", verdict.answer.version);

    // The served installer stays the same 70000 bytes for all cases; only the announced digest and
    // size vary, through answers built by hand rather than requested.
    const fs::path target = scratch / "SetupTovix.exe";
    struct Case {
        std::string digest;
        int64_t size;
        bool kept;
    };
    // The last two cases announce 69999 and 70001 bytes with the right digest, so the size alone
    // must cause the refusal.
    const Case cases[] = {
        {good, int64_t(installer.size()), true},
        {Sha256Of(installer + "x"), int64_t(installer.size()), false},   // another digest
        {good, int64_t(installer.size()) - 1, false},                    // more than announced
        {good, int64_t(installer.size()) + 1, false},                    // less than announced
    };
    for (const Case& c : cases) {
        // The first case leaves a kept file behind, which would make the later existence checks
        // see a download that did not happen.
        fs::remove(target);
        CUpdateCheck::Answer answer = CUpdateCheck::ParseAnswer(Answer("2.9.0", c.digest, c.size));
        // Even the mismatching answers are well formed, so the refusal has to come from Download
        // and not from parsing.
        ASSERT_TRUE(answer.valid);
        EXPECT_EQ(c.kept, check.Download(answer, target.string())) << c.size;
        EXPECT_EQ(c.kept, fs::exists(target)) << c.size;
        EXPECT_FALSE(fs::exists(target.string() + ".part"));
        if (c.kept) {
            EXPECT_EQ(installer, ReadFile(target));
        }
    }

    // A certificate the program does not trust gets no answer.
    CUpdateCheck untrusted(Base(), "update.php");
    EXPECT_FALSE(untrusted.RequestVersion(&text));
    // The string still held the good answer from the first request, so this shows that a failed
    // request clears it.
    EXPECT_TRUE(text.empty());
}

TEST_F(UpdateServer, DialogOffersTheNewerVersionAndOpensOnlyTheFolder)
{
    // Static because the dialog answer below is a lambda without captures, which can name a static
    // variable but not an ordinary local one. It is assigned separately so that each run of the
    // test gets its own scratch path.
    static std::string savedTo;
    savedTo = (scratch / "downloads/SetupTovix.exe").string();
    fs::create_directories(scratch / "downloads");
    const std::string installer(5000, 'J');
    // Written before StartUp so that the preferences later handed to the dialog name the loopback
    // server.
    WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}}, {{"update.server", Base().c_str()}}));
    auto* shell = new ShellRecordingApp(nullptr);
    // The application is owned by app from here on; the raw pointer is kept only to reach the
    // recorded paths.
    app.reset(shell);
    tovix_entry::SetApplication(shell);
    tovix_entry::RegisterMainWindowClass(nullptr);
    ASSERT_TRUE(tovix_entry::StartUp(shell));

    struct Case {
        std::string answer;
        std::string status;   // what the status line then says
        bool offered;
    };
    // The second answer differs only by one more newline, which makes it six lines and therefore
    // malformed despite its newer version.
    const Case cases[] = {
        {Answer("2.9.0", Sha256Of(installer), int64_t(installer.size())), "2.9.0", true},
        {Answer("2.9.0", Sha256Of(installer), int64_t(installer.size())) + "\n", ui::LanguageText(193), false},
    };
    for (const Case& c : cases) {
        Serve(c.answer, installer);
        fs::remove(savedTo);
        shell->opened.clear();
        platform::SetCommonDialogAnswer(
            [](const platform::CommonDialogRequest&, platform::CommonDialogResult* result) {
                result->paths = {savedTo};
                return true;
            });
        static int questions;
        // The static is initialised only once, so the count has to be set back for each case.
        questions = 0;
        platform::SetMessageBoxAnswer([](HWND, const char*, const char*, UINT) {
            ++questions;
            return IDYES;
        });
        auto dialog = std::make_unique<UDialogUpdate>(app.get(), nullptr, app->GetMainWindow());
        dialog->SetTrustedRoots(cert);
        UDialogUpdate* d = dialog.get();
        std::string status;
        bool offered = false;
        // A step that returns false is not finished yet and is tried again, which is how the
        // script waits for the window to exist and for the check and the download to end.
        Script script({[&] {
                           if (!d->GetHwnd())
                               return false;
                           d->HandleMessage(UDialogUpdate::kCheckButton, 0, 0, 0);
                           return true;
                       },
                       [&] {
                           if (d->IsBusy())
                               return false;
                           // Read after the check has ended and before the download is started, so
                           // the text is the outcome of the check.
                           status = d->GetStatusText();
                           offered = d->IsDownloadOffered();
                           if (offered)
                               d->HandleMessage(UDialogUpdate::kDownloadButton, 0, 0, 0);
                           return true;
                       },
                       [&] {
                           if (d->IsBusy())
                               return false;
                           d->Close(0);
                           return true;
                       }});
        UDialog::SetCurrentDialog(d);
        g_controler->AddListener(d);
        d->SetPrefs(app->GetAppPrefs());
        d->Run(2000, true);
        // The listener is removed before the dialog is destroyed, so the controller is not left
        // with a pointer to a dead object.
        g_controler->RemoveListener(d);
        dialog.reset();
        platform::SetCommonDialogAnswer(nullptr);
        platform::SetMessageBoxAnswer(nullptr);
        EXPECT_TRUE(script.Done());
        EXPECT_NE(std::string::npos, status.find(c.status)) << status;
        EXPECT_EQ(c.offered, offered);
        // The malformed answer offers no download, so the button is not pressed, no file appears
        // and no question is asked.
        EXPECT_EQ(c.offered, fs::exists(savedTo));
        EXPECT_EQ(c.offered ? 1 : 0, questions);
        // The installer's folder is opened, never the installer.
        if (c.offered) {
            // Fatal on purpose: the next line indexes the first entry, which must exist.
            ASSERT_EQ(1u, shell->opened.size());
            EXPECT_EQ((scratch / "downloads").string(), shell->opened[0]);
        }
    }
}

}  // namespace

// The start of a web resource as text, from a plain-HTTP server on loopback.
TEST(UpdateCheck, FetchUrlTextReadsTheStartOfAResource)
{
    // The process id keeps the directories of test runs going on at the same time apart.
    const fs::path served = fs::temp_directory_path() / ("tovix-fetch-" + std::to_string(getpid()));
    fs::create_directories(served);
    WriteFile(served / "answer.txt", "2.5\nabc\n");
    QProcess server;
    // Started without a certificate and key, the same script speaks plain HTTP.
    server.start("python3", {QString::fromStdString(std::string(TOVIX_TEST_DATA) + "/update/update_server.py"),
                             QString::fromStdString(served.string())});
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(server.waitForReadyRead(10000));
    const std::string base = "http://127.0.0.1:" + server.readLine().trimmed().toStdString() + "/";
    struct Case
    {
        const char* path;
        // The most characters wanted, not counting the terminator: with size 3, "2.5\nabc\n" comes
        // back as "2.5" with a count of 3.
        int32_t size;
        bool fetched;
        const char* text;
    } cases[] = {
        {"u?update=getversion", 100, true, "2.5\nabc\n"},
        {"u?update=getversion", 3, true, "2.5"},            // only the start
        {"u?update=none", 100, true, nullptr},              // the server's error page is text too
        {"u?update=getversion", 0, false, ""},
        // Read no further than asked: an answer that never ends gives its start at once.
        {"u?update=endless", 4, true, "2.5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.size));
        // One byte more than the size leaves room for the terminator, and the 'x' filling ensures
        // that a zero found at buffer[count] was written by the call.
        std::vector<char> buffer(size_t(c.size) + 1, 'x');
        int32_t count = -1;
        EXPECT_EQ(c.fetched, FetchUrlText(base.c_str(), c.path, buffer.data(), c.size, &count));
        if (!c.fetched) {
            // A refused fetch must leave the caller's count untouched.
            EXPECT_EQ(-1, count);
            continue;
        }
        EXPECT_EQ('\0', buffer[size_t(count)]);
        // A null text means that the content is not fixed, so only its being non-empty is checked.
        if (c.text)
            EXPECT_EQ(c.text, std::string(buffer.data(), size_t(count)));
        else
            EXPECT_GT(count, 0);
    }
    server.kill();
    server.waitForFinished(5000);
    int32_t count = -1;
    char buffer[8];
    // The server is gone by now, so the same address that answered above must make the fetch fail.
    EXPECT_FALSE(FetchUrlText(base.c_str(), "u?update=getversion", buffer, 7, &count)) << "nobody answers";
    fs::remove_all(served);
}
