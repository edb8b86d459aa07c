/*
 * Keeps a small text file that outlives a killed process, so that a later start can tell which
 * files of a batch were not finished. The constructor writes the ticked texts (T lines) and then
 * the paths (P lines), Done adds a D line for each path dealt with, and the destructor deletes the
 * file. A file that Read finds therefore belongs to a batch whose destructor has not run. Read
 * takes the D lines off the P lines and returns the rest.
 */
#include "views/organise/metadata/CPendingWriteBacks.h"

#include "platform/Kernel.h"
#include "views/organise/metadata/UMetadataIptcPanel.h"

#include <algorithm>
#include <cstdlib>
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
    // Left to right, taking the escaped pair whole: the written \\n gives a backslash and then a
    // plain n, while \n gives a line end.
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

// The rows a write-back puts into the files (the GPS rows after them stay in the catalogue).
constexpr int32_t kFileRows = 21;

}  // namespace

std::string CPendingWriteBacks::RecordPath(const std::string& folder)
{
    return folder.empty() ? std::string() : folder + (folder.back() == '/' ? "" : "/") + kFileName;
}

CPendingWriteBacks::CPendingWriteBacks(const std::string& folder, const std::vector<std::string>& paths,
                                       const IptcPresetRecord* texts)
{
    if (folder.empty() || paths.empty())
        return;
    file = RecordPath(folder);
    // The user's own: the record names the user's files.
    HANDLE made = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_OWNER_ONLY, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        // With the name cleared, the destructor does not delete a file this object failed to
        // create.
        file.clear();
        return;
    }
    CloseHandle(made);
    out = std::fopen(file.c_str(), "w");
    // Texts go before the paths because Read ignores a T line once it has seen a P line.
    for (int32_t row = 0; texts != nullptr && row < kFileRows; ++row)
        if (texts->editFlags[row])
            Line('T', std::to_string(row) + " " + UMetadataIptcPanel::FieldText(*texts, row));
    for (const std::string& path : paths)
        Line('P', path);
}

CPendingWriteBacks::~CPendingWriteBacks()
{
    // Closed first, since Windows does not delete a file that stdio still holds open. Paths never
    // marked done go too, so the object must live until their failures have been told.
    if (out)
        std::fclose(out);
    if (!file.empty())
        DeleteFileA(file.c_str());
}

void CPendingWriteBacks::Done(const std::string& path)
{
    Line('D', path);
}

void CPendingWriteBacks::Line(char kind, const std::string& text)
{
    if (!out)
        return;
    std::fprintf(out, "%c %s\n", kind, Escape(text).c_str());
    // In the system's hands before the file is replaced: a kill cannot lose it.
    std::fflush(out);
}

CPendingWriteBacks::Unfinished CPendingWriteBacks::Read(const std::string& folder)
{
    Unfinished unfinished;
    std::ifstream in(RecordPath(folder), std::ios::binary);
    if (folder.empty() || !in)
        return unfinished;
    std::vector<std::string>& pending = unfinished.paths;
    // A multiset, because a path may be listed twice: P a, P a, D a leaves one a pending.
    std::multiset<std::string> done;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line[1] != ' ')
            continue;   // a line the kill cut short
        const std::string text = Unescape(line.substr(2));
        if (line[0] == 'P') {
            pending.push_back(text);
        } else if (line[0] == 'D') {
            done.insert(text);
        } else if (line[0] == 'T') {
            // "<row> <text>"; the texts all come before the first file.
            const size_t blank = text.find(' ');
            const int32_t row = blank == std::string::npos ? -1 : std::atoi(text.substr(0, blank).c_str());
            if (row < 0 || row >= kFileRows || !pending.empty())
                continue;
            if (!unfinished.texts)
                unfinished.texts = std::make_unique<IptcPresetRecord>();
            unfinished.texts->editFlags[row] = 1;
            // "T 3 Rome" sets row 3 to "Rome"; "T 3 " still ticks the row, with an empty text.
            UMetadataIptcPanel::SetFieldText(*unfinished.texts, row, text.substr(blank + 1));
        }
    }
    // Each D line cancels one P line of exactly the same path, and the remaining paths keep their
    // order.
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const std::string& path) {
                                     const auto found = done.find(path);
                                     if (found == done.end())
                                         return false;
                                     done.erase(found);
                                     return true;
                                 }),
                  pending.end());
    return unfinished;
}

void CPendingWriteBacks::Forget(const std::string& folder)
{
    if (!folder.empty())
        DeleteFileA(RecordPath(folder).c_str());
}

// Returns the paths only and deletes the record, so a second call finds nothing; a caller that
// needs the texts uses Read and then Forget.
std::vector<std::string> CPendingWriteBacks::TakeUnfinished(const std::string& folder)
{
    std::vector<std::string> paths = Read(folder).paths;
    Forget(folder);
    return paths;
}
