// "prefs.xml" and "lang.xml" may be edited by hand or damaged: both readers over arbitrary bytes.
#include "core/CLanguageStore.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path folder = fs::temp_directory_path() / ("tovix-fuzz-settings-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream((folder / "prefs.xml").string(), std::ios::binary | std::ios::trunc) << bytes;
    std::ofstream((folder / "lang.xml").string(), std::ios::binary | std::ios::trunc) << bytes;
    {
        CPrefsStore store(folder.c_str());
        store.GetInt("x.y", 5);
        volatile const char* text = store.GetString("dlgprefs.lang", "de");
        (void)text;
    }  // writes the file back; the next run reads its own bytes again
    // Damaged bytes are kept aside each run: the runs would pile them up.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("prefs.xml.damaged", 0) == 0)
            fs::remove(entry.path());
    CLanguageStore languages(nullptr);
    languages.Load(new CStringObject((folder / "lang.xml").c_str()));
    languages.SelectLanguageByKey("en");
    for (int id : {-1, 0, 5, 1399, 1400}) {
        volatile const char* text = languages.GetText(id);
        (void)text;
    }
    // The same bytes as the built-in copy the texts' formats are checked against.
    CLanguageStore builtIn(nullptr);
    builtIn.LoadText(bytes.data(), bytes.size());
    languages.KeepFormatsOf(builtIn);
    volatile size_t kinds = CLanguageStore::Conversions(bytes.c_str()).size();
    (void)kinds;
    return 0;
}
