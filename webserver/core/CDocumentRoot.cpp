/*
 * Turns the path of a request into a relative file name and fetches that file's bytes. Normalise
 * must run first, since Read joins the name to the folder as it stands and checks only where the
 * result really leads. Read prefers the folder and falls back to the embedded resources when the
 * folder has no regular file of that name.
 */
#include "webserver/core/CDocumentRoot.h"

#include "platform/Kernel.h"
#include "webserver/core/CHttpQueryParser.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>
#include <vector>

CDocumentRoot::CDocumentRoot(std::string folder) : folder(std::move(folder))
{
    if (!this->folder.empty() && this->folder.back() != '/')
        this->folder += '/';
}

CDocumentRoot::PathResult CDocumentRoot::Normalise(const std::string& rawPath, std::string& relative)
{
    relative.clear();
    if (rawPath.empty() || rawPath[0] != '/')
        return PathResult::Invalid;   // origin form only: no "http://host/..." or relative targets
    std::string decoded;
    // Decoding comes before the checks below, so "%2e%2e" is refused just as ".." is.
    if (!CHttpQueryParser::Decode(rawPath.substr(1), decoded, false))
        return PathResult::Invalid;
    if (decoded.find('\\') != std::string::npos || (!decoded.empty() && decoded[0] == '/'))
        return PathResult::Forbidden;
    std::vector<std::string> segments;
    std::stringstream stream(decoded);
    for (std::string segment; std::getline(stream, segment, '/');) {
        if (segment == "..")
            return PathResult::Forbidden;
        if (segment.empty() || segment == ".")
            continue;
        segments.push_back(segment);
    }
    for (size_t i = 0; i < segments.size(); ++i)
        relative += (i ? "/" : "") + segments[i];
    // "/a//./b/" has the segments "a" and "b" and becomes "a/b/index.html". For "/" the decoded
    // text is empty, and testing relative first keeps back() from being called on it.
    if (relative.empty() || decoded.back() == '/')
        relative += relative.empty() ? "index.html" : "/index.html";
    return PathResult::Ok;
}

std::string CDocumentRoot::Extension(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    const size_t dot = relative.rfind('.');
    // In "v1.2/readme" the last dot belongs to a folder, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = relative.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool CDocumentRoot::Read(const std::string& relative, std::string& content) const
{
    content.clear();
    if (!folder.empty()) {
        const std::string path = folder + relative;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            // A symbolic link is followed only while it stays in the folder: a link placed
            // there must not hand out the rest of the disk, without login to boot.
            std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
            std::unique_ptr<char, decltype(&std::free)> base(::realpath(folder.c_str(), nullptr), &std::free);
            // A link whose target is missing ends here as not found; the embedded files are not
            // tried.
            if (!resolved || !base)
                return false;
            // The closing slash makes the comparison end at a whole folder name: "/srv/www2/x"
            // does not count as inside "/srv/www".
            const std::string inside = std::string(base.get()) + "/";
            if (std::strncmp(resolved.get(), inside.c_str(), inside.size()) != 0)
                return false;
            if (::stat(resolved.get(), &info) == 0 && S_ISREG(info.st_mode)) {
                std::ifstream in(resolved.get(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                content = bytes.str();
                return static_cast<bool>(in);
            }
        }
    }
    // Embedded files have flat names of letters, digits, '_', '-' and '.'.
    std::string name;
    // "a-b.css" is looked up as "a_b_css". A slash fails the lookup, so files in subfolders come
    // from the folder only.
    for (char c : relative) {
        if (c == '.' || c == '-')
            name += '_';
        else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
            name += c;
        else
            return false;
    }
    HRSRC resource = FindResourceA(nullptr, name.c_str(), "WEBFILES");
    if (!resource)
        return false;
    const void* bytes = LockResource(LoadResource(nullptr, resource));
    if (!bytes)
        return false;
    content.assign(static_cast<const char*>(bytes), SizeofResource(nullptr, resource));
    return true;
}
