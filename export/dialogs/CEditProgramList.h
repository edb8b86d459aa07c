// The external program per image file extension: one entry for every extension the file-type
// registry lists, with the program the user chose for it (empty when none). The application
// owns the one instance and loads it at start; the external programs dialog edits the entries
// in place and writes them under "editprogram" + extension; opening an image with its program
// asks FindForFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CImportHost;
class CPrefsStore;

class CEditProgramList
{
public:
    struct Entry
    {
        std::string extension;   // as the registry lists it, with its point (".jpg")
        std::string program;     // the program's path; empty when none is set
    };

    explicit CEditProgramList(CImportHost* application);
    virtual ~CEditProgramList() = default;

    // Builds the entries from the registry's listed extensions and the preferences (a missing
    // key is created empty). Always true; without a registry the list stays empty.
    virtual bool Load();
    // The entries themselves; the dialog changes their programs in place.
    virtual std::vector<Entry>& GetEntries() { return entries; }
    // The program of the first entry whose extension equals the file name's last one ignoring
    // case; null when the name has no extension or no entry has it. The text belongs to the
    // entry and may be empty.
    virtual const char* FindForFile(const char* fileName) const;

    // The preference key of an extension: "editprogram.jpg".
    static std::string PrefsKey(const std::string& extension) { return "editprogram" + extension; }

private:
    CImportHost* application;
    CPrefsStore* prefs;
    std::vector<Entry> entries;
};
