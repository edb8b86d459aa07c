#include "views/organise/metadata/CPendingWriteBacks.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace {

// A path on one line: the backslash and the line end are escaped.
std::string Escape(const std::string& path)
{
    std::string out;
    for (char c : path)
        out += c == '\\' ? std::string("\\\\") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

CPendingWriteBacks::CPendingWriteBacks(const std::string& folder, const std::vector<std::string>& paths)
{
    if (folder.empty() || paths.empty())
        return;
    file = folder + (folder.back() == '/' ? "" : "/") + kFileName;
    // The user's own: the record names the user's files.
    HANDLE made = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_OWNER_ONLY, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        file.clear();
        return;
    }
    CloseHandle(made);
    out = std::fopen(file.c_str(), "w");
    for (const std::string& path : paths)
        Line('P', path);
}

CPendingWriteBacks::~CPendingWriteBacks()
{
    if (out)
        std::fclose(out);
    if (!file.empty())
        DeleteFileA(file.c_str());
}

void CPendingWriteBacks::Done(const std::string& path)
{
    Line('D', path);
}

void CPendingWriteBacks::Line(char kind, const std::string& path)
{
    if (!out)
        return;
    std::fprintf(out, "%c %s\n", kind, Escape(path).c_str());
    // In the system's hands before the file is replaced: a kill cannot lose it.
    std::fflush(out);
}

std::vector<std::string> CPendingWriteBacks::TakeUnfinished(const std::string& folder)
{
    std::vector<std::string> pending;
    if (folder.empty())
        return pending;
    const std::string file = folder + (folder.back() == '/' ? "" : "/") + kFileName;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return pending;
    std::multiset<std::string> done;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line[1] != ' ')
            continue;   // a line the kill cut short
        const std::string path = Unescape(line.substr(2));
        if (line[0] == 'P')
            pending.push_back(path);
        else if (line[0] == 'D')
            done.insert(path);
    }
    in.close();
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const std::string& path) {
                                     const auto found = done.find(path);
                                     if (found == done.end())
                                         return false;
                                     done.erase(found);
                                     return true;
                                 }),
                  pending.end());
    DeleteFileA(file.c_str());
    return pending;
}
