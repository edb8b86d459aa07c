// The online update's network side: the version answer of the update server and the download
// of the installer, over HTTPS with certificate checks (CHttpClient).
//
// The server's version answer is five lines, each ended by a line feed: the latest version,
// the installer's SHA-256 (hex), two spare lines, and the installer's size in bytes. A download
// counts only when its size and its SHA-256 match that answer; it is written beside its
// target and renamed into place then, and it stops at the announced size and at a size cap.
// Nothing downloaded is ever run.
#pragma once

#include <cstdint>
#include <string>

class CUpdateCheck
{
public:
    static constexpr int32_t kAnswerLimit = 100000;
    static constexpr int64_t kInstallerCap = int64_t(512) << 20;

    struct Answer {
        bool valid = false;        // exactly five lines with a version, a digest and a size
        std::string version;
        std::string sha256;        // lower-case hex
        int64_t size = 0;
    };

    // "2.10" > "2.9.1" > "2.9": dot-separated parts compared as numbers, missing parts 0.
    // Negative, 0 or positive as a is older, equal or newer than b.
    static int CompareVersions(const std::string& a, const std::string& b);
    static Answer ParseAnswer(const std::string& text);
    static std::string Sha256OfFile(const std::string& path);

    // serverBase: the update server's address (an https URL ending in a folder); script: the
    // update script's name there.
    CUpdateCheck(std::string serverBase, std::string script);

    bool HasServer() const { return !serverBase.empty(); }
    // One version request; false when no answer came (the text is then empty).
    bool RequestVersion(std::string* answer);
    // Downloads the installer to `target`; true only when it arrived whole and matched.
    bool Download(const Answer& answer, const std::string& target);

    // Roots the server's certificate must lead to, instead of the system's.
    void SetTrustedRoots(const std::string& file) { trustedRoots = file; }
    std::string VersionUrl() const { return serverBase + script + "?update=getversion"; }
    std::string DownloadUrl() const { return serverBase + script + "?update=downloadversion"; }

private:
    std::string serverBase;
    std::string script;
    std::string trustedRoots;
};
