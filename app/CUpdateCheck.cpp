/*
 * Asks a server which version it offers, judges the reply and fetches the installer it describes.
 * RequestVersion gets the raw text, ParseAnswer turns it into an Answer, and Download accepts only
 * a valid Answer and moves the file to its target once length and SHA-256 match. Both requests use
 * the same serverBase and script and differ in the query string; an empty serverBase makes both
 * fail without a connection.
 */
#include "app/CUpdateCheck.h"

#include "core/CBinaryFile.h"
#include "core/CHttpClient.h"
#include "core/CStringObject.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

// Compares number by number, so 1.10 is newer than 1.9: the first parts are equal, then 10 against
// 9 returns 1. A text that runs out gives 0 for its missing parts, which makes 1.2 equal to 1.2.0.
int CUpdateCheck::CompareVersions(const std::string& a, const std::string& b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        auto part = [](const std::string& text, size_t& at) {
            uint64_t value = 0;
            while (at < text.size() && text[at] != '.') {
                // Characters other than digits are skipped. Further digits are ignored once value
                // reaches 2^40, so the multiplication cannot overflow however long a part is.
                if (std::isdigit(static_cast<unsigned char>(text[at])) && value < (uint64_t(1) << 40))
                    value = value * 10 + uint64_t(text[at] - '0');
                ++at;
            }
            if (at < text.size())
                ++at;   // the dot
            return value;
        };
        const uint64_t x = part(a, i);
        const uint64_t y = part(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Sets valid only in the last step; each earlier return leaves it at its default, even if some
// fields are already filled. The third and fourth lines are checked for carriage returns only.
CUpdateCheck::Answer CUpdateCheck::ParseAnswer(const std::string& text)
{
    Answer answer;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    if (start != text.size() || lines.size() != 5)
        return answer;   // a last line without its line feed, or another number of lines
    for (const std::string& line : lines)
        if (line.find('\r') != std::string::npos)
            return answer;
    answer.version = lines[0];
    answer.sha256 = lines[1];
    for (char& c : answer.sha256)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (answer.version.empty() || answer.version.find_first_not_of("0123456789.") != std::string::npos)
        return answer;
    if (answer.sha256.size() != 64 || answer.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
        return answer;
    // At most 12 digits keeps std::stoll within its range, so it cannot throw here.
    if (lines[4].empty() || lines[4].size() > 12 || lines[4].find_first_not_of("0123456789") != std::string::npos)
        return answer;
    answer.size = std::stoll(lines[4]);
    answer.valid = answer.size > 0 && answer.size <= kInstallerCap;
    return answer;
}

// Gives lower-case hex, the form ParseAnswer brings the announced hash into, so the two compare
// directly. A file that cannot be opened gives an empty text, which never equals the 64 characters
// of a valid Answer.
std::string CUpdateCheck::Sha256OfFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::vector<unsigned char> block(65536);
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;)
        EVP_DigestUpdate(context.get(), block.data(), n);
    std::fclose(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

CUpdateCheck::CUpdateCheck(std::string serverBase, std::string script)
    : serverBase(std::move(serverBase)), script(std::move(script))
{
}

bool CUpdateCheck::RequestVersion(std::string* answer)
{
    answer->clear();
    if (serverBase.empty())
        return false;
    CHttpClient client(nullptr);
    client.SetTrustedRoots(trustedRoots);
    client.SetMaxResponseSize(kAnswerLimit);
    client.SetTimeouts(5, 5, 10);
    client.SetHost(new CStringObject(serverBase.c_str()));
    client.SetPath(new CStringObject((script + "?update=getversion").c_str()));
    int32_t length = 0;
    const bool ok = client.Get(nullptr, &length) && client.GetLastStatus() == 200;
    if (ok && length > 0)
        answer->assign(client.GetResponse(), size_t(std::min(length, kAnswerLimit)));
    client.Close();
    // A reply with status 200 but no body counts as a failure too.
    return ok && !answer->empty();
}

bool CUpdateCheck::Download(const Answer& answer, const std::string& target)
{
    if (serverBase.empty() || !answer.valid || target.empty())
        return false;
    const std::string partial = target + ".part";
    bool ok = false;
    {
        CBinaryFile file(partial.c_str(), 2, nullptr);
        CHttpClient client(nullptr);
        client.SetTrustedRoots(trustedRoots);
        // More than announced ends the transfer: the cap is the announced size.
        client.SetMaxResponseSize(answer.size);
        client.SetSink(&file);
        client.SetHost(new CStringObject(serverBase.c_str()));
        client.SetPath(new CStringObject((script + "?update=downloadversion").c_str()));
        int32_t length = 0;
        ok = client.Get(nullptr, &length) && client.GetLastStatus() == 200 && length == answer.size;
        client.SetSink(nullptr);
        client.Close();
        // Closed before the checks below, which open the partial file again by its path.
        file.Close();
    }
    std::error_code error;
    // The hash is computed only if the size fits. When file_size fails it returns the largest
    // possible value, which no valid size equals.
    ok = ok && fs::file_size(partial, error) == uint64_t(answer.size) && Sha256OfFile(partial) == answer.sha256;
    if (!ok) {
        fs::remove(partial, error);
        return false;
    }
    // The partial file lies beside the target, so until this rename the target path is untouched
    // by the download.
    fs::rename(partial, target, error);
    if (error) {
        fs::remove(partial, error);
        return false;
    }
    return true;
}
