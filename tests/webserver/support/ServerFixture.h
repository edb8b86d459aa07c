// A running web server on 127.0.0.1 over a fresh catalogue: two media ("C:\Bilder" and a
// temporary folder holding one folder with two pictures: one with a stored thumbnail, one
// real JPEG file without preview), an active account "anna" and an inactive "bert". Clients
// are curl and raw sockets.
#pragma once

#include "catalogue/CMainCatalog.h"
#include "core/CBoundedCounter.h"
#include "imaging/CFileTypeRegistry.h"
#include "webserver/CUserManager.h"
#include "webserver/core/CWebServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

extern const char* const kAnnaPassword;

// Runs a shell command; its standard output.
std::string RunCommand(const std::string& command, int* status = nullptr);
// One connection: sends the bytes, reads the answer (until its Content-Length is complete,
// the server closes, or `timeoutMs` passes).
// From `source` (an address of this machine's 127/8) when one is given.
std::string RawRequest(uint16_t port, const std::string& bytes, int timeoutMs = 60000, const std::string& source = {});
// Logs in over raw HTTP (token, then the posted form) from `source`, without a cookie jar: the
// new session's id, or "" when the login failed; the login's answer in `answer` when given.
std::string LoginSession(uint16_t port, const std::string& name, const std::string& password,
                         const std::string& source = {}, std::string* answer = nullptr);
// The body after the empty line of a response ("" when there is none).
std::string BodyOf(const std::string& response);
std::string ReadFile(const std::string& path);

class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts `server` (made by the test or by SetUp) on a free port and waits until it runs.
    void StartServer(CWebServer& target);
    std::string Url(const std::string& path) const;
    // curl with the fixture's cookie jar; the response with its header lines (-i).
    std::string Curl(const std::string& arguments);
    // Logs in with the cookie jar: the JSON answer of dologin; from `source` (an address of
    // this machine's 127/8) when one is given.
    std::string Login(const char* name, const char* password, const std::string& source = {});
    int64_t CountRows(const std::string& sql);
    // The logged-in session's token (from the media list), which changes are posted with.
    std::string SessionToken();
    // A POST of the form fields and the session's token to `path`, with the cookie jar.
    std::string PostWithToken(const std::string& path, const std::string& fields);

    std::string folder;
    std::string cookieJar;
    std::string scheme = "http";
    std::unique_ptr<CMainCatalog> catalogue;
    std::unique_ptr<CFileTypeRegistry> registry;
    std::unique_ptr<CUserManager> users;
    std::unique_ptr<CWebServer> server;
    CBoundedCounter load;
    MediumKey bilder = 0, temp = 0;
    FolderKey pictures = 0;
    FileKey withThumbnail = 0, withoutPreview = 0;
    std::string thumbnailBytes;
};
