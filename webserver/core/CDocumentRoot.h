// The files the web server delivers: a request path is percent-decoded and normalised and
// must stay under the document root ("..", absolute paths, back slashes and NUL bytes are
// refused). A file is read from the document root folder when it is there, else from the
// program's own web files embedded under the resource type "WEBFILES" (the name is the file
// name with '.' and '-' as '_': "login.html" is "LOGIN_HTML"). A symbolic link in the folder is
// followed only to a file inside the folder.
#pragma once

#include <cstdint>
#include <string>

class CDocumentRoot
{
public:
    enum class PathResult { Ok, Forbidden, Invalid };

    // An empty folder serves the embedded files only.
    explicit CDocumentRoot(std::string folder = {});

    // The normalised relative path of a request target's path part (before any '?'):
    // "" and a trailing '/' get "index.html".
    static PathResult Normalise(const std::string& rawPath, std::string& relative);
    // The lower-case extension after the last '.' of the last segment ("" when none).
    static std::string Extension(const std::string& relative);

    // The whole file; false when there is none.
    bool Read(const std::string& relative, std::string& content) const;
    const std::string& Folder() const { return folder; }

private:
    std::string folder;
};
