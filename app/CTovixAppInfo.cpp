#include "app/CTovixApp.h"

#include "app/UDialogInfo.h"
#include "core/AsciiText.h"
#include "core/CStringObject.h"
#include "core/CVirtualMachineProbe.h"
#include "platform/Windows.h"
#include "ui/UControlHelpers.h"

#include <curl/curlver.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <openjpeg.h>
#include <openssl/crypto.h>
#include <png.h>
#include <sqlite3.h>
#include <tiffvers.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int32_t kInfoTitleText = 82;
// The credits, in the program's language like every other line.
constexpr int32_t kJpegGroupText = 1900;
constexpr int32_t kJpegGroupNameText = 1901;
constexpr int32_t kLibRawText = 1902;

}  // namespace

namespace {

// A line of a language text used as a printf format with the given values.
template <typename... Values>
std::string FormatText(int32_t textId, Values... values)
{
    const char* format = ui::LanguageText(textId);
    char line[1024];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// Up when a network interface other than loopback reports its link up.
bool IsNetworkUp()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", error)) {
        if (entry.path().filename() == "lo")
            continue;
        std::ifstream state(entry.path() / "operstate");
        std::string word;
        state >> word;
        if (word == "up")
            return true;
    }
    return false;
}

}  // namespace

int32_t CTovixApp::BuildSystemInfoText(char* buffer, int32_t flag)
{
    if (!buffer)
        return 0;
    const bool full = flag != 0;
    // The kind of program is the line after the version (text 96), so the title is the name alone.
    std::string text = "Tovix\n\n";
    text += std::string("Version: ") + GetVersionText() + "\n";
    text += std::string(ui::LanguageText(96)) + "\n";

    // The short form (the splash) has no machine line, and no empty line for it either.
    if (full) {
        CVirtualMachineProbe probe;
        probe.Probe();
        text += "\n" + FormatText(84) + ui::LanguageText(probe.IsVirtualPc() ? 77 : probe.IsVmware() ? 76 : 0) + "\n";
    }

    const char* system = IsWindowsXP()      ? "Windows XP"
                         : IsWindowsVista() ? "Windows Vista"
                         : IsWindows2000()  ? "Windows 2000"
                         : IsWindows7()     ? "Windows 7"
                         : IsWindows8()     ? "Windows 8"
                         : IsWindows98()    ? "Windows 98"
                         : IsWindows95()    ? "Windows 95"
                                            : ui::LanguageText(18);
    CStringObject* servicePack = GetServicePackText();
    text += FormatText(81, system);
    if (servicePack && servicePack->CStr() && *servicePack->CStr())
        text += std::string(", ") + servicePack->CStr();
    text += "\n";

    DWORD load = 0;
    ULONGLONG total = 0;
    ULONGLONG available = 0;
    GetMemoryStatus(&load, &total, &available);
    text += FormatText(79, int32_t(load), double(total) / 1048576.0, double(available) / 1048576.0) + "\n";
    text += FormatText(78, ui::LanguageText(IsNetworkUp() ? 1 : 0)) + "\n";
    text += FormatText(80, GetProcessorCount()) + "\n";

    text += std::string("\n") + ui::LanguageText(kJpegGroupText) + "\n" + ui::LanguageText(kJpegGroupNameText) + "\n";
    text += "\n" +
            FormatText(kLibRawText,
                       rawPluginVersionText && rawPluginVersionText->CStr() ? rawPluginVersionText->CStr() : "---") +
            "\n";
    const char* sqlite = sqlite3_libversion();
    text += std::string("SQLite-Version: ") + (sqlite && *sqlite ? sqlite : "?") + "\n";
    text += std::string(OpenSSL_version(OPENSSL_VERSION)) + "\n";

    // The other libraries as the program runs with them (the JPEG library names its version
    // only when built).
    char line[256];
    std::snprintf(line, sizeof line, "Qt %s\n", GetWindowToolkitVersion());
    text += line;
#define TOVIX_TEXT_OF(x) #x
#define TOVIX_VALUE_TEXT(x) TOVIX_TEXT_OF(x)
    text += "libjpeg-turbo " TOVIX_VALUE_TEXT(LIBJPEG_TURBO_VERSION) "\n";
#undef TOVIX_VALUE_TEXT
#undef TOVIX_TEXT_OF
    text += std::string("libpng ") + png_get_libpng_ver(nullptr) + "\n";
    std::string tiff = TIFFGetVersion();
    text += tiff.substr(0, tiff.find('\n')) + "\n";
    text += std::string("OpenJPEG ") + opj_version() + "\n";
    const int cms = cmsGetEncodedCMMversion();
    std::snprintf(line, sizeof line, "Little CMS %d.%d\n", cms / 1000, (cms % 1000) / 10);
    text += line;
    // The version built against (the same soname is loaded): asking the library would load it,
    // with its TLS and directory libraries, for the splash of every start.
    text += std::string("libcurl ") + LIBCURL_VERSION + "\n";

    ascii::CopyBounded(buffer, text.c_str(), kSystemInfoSize - 1);
    return 1;
}

void CTovixApp::ShowInfo()
{
    auto text = std::make_unique<char[]>(kSystemInfoSize);
    text[0] = '\0';
    BuildSystemInfoText(text.get(), 1);
    if (infoWindow) {
        infoWindow->SetText(text.get());
        infoWindow->Focus();
        return;
    }
    infoWindow = std::make_unique<UDialogInfo>(instance, mainWindow);
    UDialog::SetCurrentDialog(infoWindow.get());
    if (!infoWindow->Run(UDialogInfo::kTemplate, false)) {
        infoWindow.reset();
        return;
    }
    infoWindow->SetText(text.get());
    infoWindow->Show(true);
    infoWindow->SetTitle(ui::LanguageText(kInfoTitleText));
}
