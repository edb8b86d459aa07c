#include "export/CHtmlGallery.h"

#include "ui/host/CImportHost.h"
#include "core/CFileOps.h"
#include "core/CBoundedCounter.h"
#include "core/CDirectoryOps.h"
#include "core/CObjectList.h"
#include "core/CSecurityAttributes.h"
#include "core/CStringObject.h"
#include "export/CHtmlTemplateText.h"
#include "export/UDialogImageExport.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoader.h"
#include "imaging/CJpegWriter.h"
#include "platform/Kernel.h"
#include "ui/CBitmapPixelReader.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace
{
constexpr const char* kScriptNames[3] = {"js/effects.js", "js/prototype.js", "js/scriptaculous.js"};

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string AfterLastSlash(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CutAtLastDot(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Format(const char* format, int32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Hex(COLORREF color)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}
}  // namespace

CHtmlGallery::CHtmlGallery(CImportHost* services) : services(services) {}

CHtmlGallery::~CHtmlGallery() = default;

void CHtmlGallery::SetColor(int32_t index, COLORREF color) { colors[((index % 4) + 4) % 4] = color; }

void CHtmlGallery::SetText(int32_t which, CStringObject* text)
{
    const std::string value = text && text->CStr() ? text->CStr() : "";
    delete text;
    if (which == 0)
        templateFolder = value;
    else if (which == 1)
        outputFolder = value;
    else
        thirdText = value;
}

void CHtmlGallery::SetMemoryText(int32_t index, const char* data, int32_t length)
{
    if (index < 0 || index >= kMemoryTexts)
        return;
    memoryPresent[index] = data != nullptr;
    memoryTexts[index] = data ? std::string(data, size_t(std::max(0, length))) : std::string();
}

void CHtmlGallery::SetUseResources(uint8_t flag) { useResources = flag; }

void CHtmlGallery::SetHeadline(CStringObject* text)
{
    headline = text && text->CStr() ? text->CStr() : "";
    delete text;
}

void CHtmlGallery::SetFontSize(int32_t size) { fontSize = size; }
void CHtmlGallery::SetShowTexts(uint8_t flag) { showTexts = flag; }
void CHtmlGallery::SetUseSourceNames(int32_t flag) { useSourceNames = flag; }

void CHtmlGallery::UseProgramResources()
{
    for (int32_t i = 0; i < kMemoryTexts; ++i) {
        HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(kFirstResource + i), "BINARY");
        HGLOBAL handle = resource ? LoadResource(nullptr, resource) : nullptr;
        const auto* data = handle ? static_cast<const char*>(LockResource(handle)) : nullptr;
        SetMemoryText(i, data, data ? int32_t(SizeofResource(nullptr, resource)) : 0);
    }
    useResources = 1;
}

void CHtmlGallery::FitToBox(int32_t width, int32_t height, int32_t* boxWidth, int32_t* boxHeight)
{
    UDialogImageExport::FitToBox(width, height, boxWidth, boxHeight);
}

std::string CHtmlGallery::EscapeHtml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string CHtmlGallery::EncodeUrl(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

SECURITY_ATTRIBUTES* CHtmlGallery::Attributes() const
{
    if (services)
        if (CSecurityAttributes* security = services->GetImportSecurityAttributes())
            return security->GetNullDaclAttributes();
    return nullptr;
}

std::string CHtmlGallery::ReadTemplate(int32_t index, const char* fileName) const
{
    if (useResources)
        return memoryPresent[index] ? memoryTexts[index] : std::string();
    return ReadWholeFile(templateFolder + fileName);
}

bool CHtmlGallery::WriteFile(const std::string& path, const std::string& text) const
{
    CFileOps::RemoveStaleTemporaries(path.substr(0, path.find_last_of('/') + 1));   // what a killed export left
    static std::atomic<uint32_t> serial{0};
    const std::string temporary = path + ".~" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(serial.fetch_add(1));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(text.data(), std::streamsize(text.size()));
        if (!out.flush()) {
            out.close();
            DeleteFileA(temporary.c_str());
            return false;
        }
    }
    // The gallery owns its pages: a new run replaces them whole, in one step.
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

std::string CHtmlGallery::WritePicture(BitmapScaleRecord* size, CDibBitmap* source, const std::string& subfolder,
                                       bool* folderMade, const std::string& fileName)
{
    CBitmapPixelReader reader(*size);
    auto target = std::make_unique<CDibBitmap>(size->targetWidth, size->targetHeight, true);
    if (!target->Create())
        return {};
    std::unique_ptr<uint8_t[]> scaled(reader.ReadScaled(source, target.get(), false));
    if (!scaled)
        return {};
    // The decoders' rows (top row first, R, G, B) go to the file as they are.
    CJpegWriter writer(".jpg", 200, nullptr, false);
    writer.SetSize(size->targetWidth, size->targetHeight);
    writer.SetSource(target.get());
    writer.SetBottomUp(0);
    writer.SetSwapRedBlue(0);
    const std::string folder = outputFolder + subfolder;
    if (!*folderMade) {
        CreateDirectoryA(folder.c_str(), Attributes());
        *folderMade = true;
    }
    const std::string path = folder + fileName;
    std::snprintf(pathBuffer, sizeof pathBuffer, "%s", path.c_str());
    if (!writer.Write(new CStringObject(CutAtLastDot(path).c_str()), Attributes()))
        return {};
    return path;
}

bool CHtmlGallery::Generate(CObjectList* files, int32_t width, int32_t height, CBoundedCounter* counter)
{
    largeWidth = width;
    largeHeight = height;
    progress = counter;
    if (!files)
        return true;
    templateFolder = WithSlash(templateFolder);
    outputFolder = WithSlash(outputFolder);
    CreateDirectoryA(outputFolder.c_str(), Attributes());

    // The item names: the picture file names written, in order. Pages are numbered by them.
    std::vector<std::string> items;
    std::set<std::string> claimed;
    CFileTypeRegistry* registry = services ? services->GetFileTypeRegistry() : nullptr;
    const int32_t n = files->Count();
    bool thumbnailsMade = false;
    bool imagesMade = false;
    if (n > 0 && progress)
        progress->SetUpper(n);
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (progress)
            progress->Set(i);
        auto* file = static_cast<CStringObject*>(files->GetBySequence(i));
        if (!file || !file->CStr() || !registry)
            continue;
        const std::string path = file->CStr();
        const int32_t type = registry->TypeForFileName(path.c_str());
        if (type == 0)
            continue;
        CImageLoader loader(registry);
        if (!loader.CreateDecoder(type))
            continue;
        loader.SetDecodeBox(std::max(largeWidth, 128), std::max(largeHeight, 128));
        int32_t w = 0, h = 0;
        if (!loader.Open(path.c_str(), &w, &h))
            continue;
        int32_t dw = w, dh = h;
        if (!loader.GetDecodeSize(&dw, &dh) || dw <= 0 || dh <= 0) {
            dw = w;
            dh = h;
        }
        auto bitmap = std::make_unique<CDibBitmap>(dw, dh, false);
        if (!bitmap->Create() || !loader.Decode(bitmap.get(), false, nullptr))
            continue;

        std::string name = useSourceNames ? CutAtLastDot(AfterLastSlash(path)) : Format("%d", k + 1);
        std::string fileName = name + ".jpg";
        for (int suffix = 2; claimed.count(fileName); ++suffix)
            fileName = name + "_" + std::to_string(suffix) + ".jpg";

        BitmapScaleRecord size{dw, dh, 0, 0, 128, 128};
        FitToBox(w, h, &size.targetWidth, &size.targetHeight);
        if (WritePicture(&size, bitmap.get(), "thumbnails/", &thumbnailsMade, fileName).empty())
            continue;
        claimed.insert(fileName);
        items.push_back(fileName);
        size.targetWidth = largeWidth;
        size.targetHeight = largeHeight;
        FitToBox(w, h, &size.targetWidth, &size.targetHeight);
        WritePicture(&size, bitmap.get(), "images/", &imagesMade, fileName);
        ++k;
    }
    const int32_t count = int32_t(items.size());

    const std::string overview = ReadTemplate(4, "index.html");
    if (!overview.empty()) {
        CHtmlTemplateText page(overview.data(), int32_t(overview.size()));
        SYSTEMTIME utc{};
        GetSystemTime(&utc);
        char date[32];
        std::snprintf(date, sizeof date, "%d.%d.%d", int(utc.wDay), int(utc.wMonth), int(utc.wYear));
        page.ReplaceAll("[headline]", showTexts ? EscapeHtml(headline).c_str() : "&nbsp;");
        page.ReplaceAll("[date]", showTexts ? date : "&nbsp;");
        std::unique_ptr<CHtmlTemplateText> item(page.Between("<li>", "</li>"));
        std::unique_ptr<CHtmlTemplateText> head(page.Before("<li>"));
        std::unique_ptr<CHtmlTemplateText> tail(page.After("</li>"));
        std::string text = head ? std::string(head->GetData(), size_t(head->GetLength())) : std::string();
        for (int32_t j = 1; j <= count; ++j) {
            const std::string& name = items[size_t(j - 1)];
            if (item) {
                CHtmlTemplateText block(item->GetData(), item->GetLength());
                block.ReplaceAll("[enlarged.html]", Format("enlarged%d.html", j).c_str());
                block.ReplaceAll("[imagepath]", ("thumbnails/" + EncodeUrl(name)).c_str());
                block.ReplaceAll("[dateiname]", EscapeHtml(name).c_str());
                text.append(block.GetData(), size_t(block.GetLength()));
                text += "\r\n";
            }
            WritePicturePage(j, count, name);
        }
        if (tail)
            text.append(tail->GetData(), size_t(tail->GetLength()));
        WriteFile(outputFolder + "index.html", text);
    }

    const std::string styles = ReadTemplate(0, "css/styles.css");
    if (!styles.empty()) {
        CHtmlTemplateText sheet(styles.data(), int32_t(styles.size()));
        sheet.ReplaceAll("[backgroundcolor]", Hex(colors[0]).c_str());
        sheet.ReplaceAll("[rollovercolor]", Hex(colors[3]).c_str());
        sheet.ReplaceAll("[bordercolor]", Hex(colors[2]).c_str());
        sheet.ReplaceAll("[textcolor]", Hex(colors[1]).c_str());
        sheet.ReplaceAll("[fontsize]", Format("%d", fontSize).c_str());
        CreateDirectoryA((outputFolder + "css").c_str(), Attributes());
        WriteFile(outputFolder + "css/styles.css", std::string(sheet.GetData(), size_t(sheet.GetLength())));
    }

    CreateDirectoryA((outputFolder + "js").c_str(), Attributes());
    for (int32_t s = 0; s < 3; ++s) {
        const std::string script = useResources ? memoryTexts[s + 1] : ReadWholeFile(templateFolder + kScriptNames[s]);
        if (!script.empty())
            WriteFile(outputFolder + kScriptNames[s], script);
    }
    return true;
}

void CHtmlGallery::WritePicturePage(int32_t j, int32_t count, const std::string& name) const
{
    const std::string source = ReadTemplate(5, "enlarged.html");
    if (source.empty())
        return;
    CHtmlTemplateText page(source.data(), int32_t(source.size()));
    char counter[64];
    std::snprintf(counter, sizeof counter, "%d / %d", j, count);
    page.ReplaceAll("[header]", showTexts ? EscapeHtml(headline).c_str() : "&nbsp;");
    page.ReplaceAll("[imgcounter]", showTexts ? counter : "&nbsp;");
    page.ReplaceAll("[bigimage]", ("images/" + EncodeUrl(name)).c_str());
    page.ReplaceAll("[hrefprevimage]", j == 1 ? "#" : Format("enlarged%d.html", j - 1).c_str());
    page.ReplaceAll("[hrefnextimage]", j == count ? "#" : Format("enlarged%d.html", j + 1).c_str());
    page.ReplaceAll("[hreflastimage]", Format("enlarged%d.html", count).c_str());
    page.ReplaceAll("[fontsize]", Format("%d", fontSize).c_str());
    WriteFile(outputFolder + Format("enlarged%d.html", j), std::string(page.GetData(), size_t(page.GetLength())));
}
