// Writes a static web gallery of a list of picture files into an output folder: "index.html"
// with a thumbnail per picture, a page per picture ("enlarged1.html", ...) with the large
// picture and links to the first, previous, overview, next and last pages, "css/styles.css"
// filled with the chosen colours and font size, and the scripts in "js" that fade the large
// picture in. Pages come from templates with bracketed placeholders, read from a template
// folder or taken from six texts in memory (the program's resources 4000 to 4005). Pictures
// that cannot be read are left out; the pages are numbered by the pictures written, so the
// links never point at a missing page. Texts are HTML-escaped and file names URL-encoded; a
// picture whose name is already taken in the run gets a free one.
#pragma once

#include "core/CRootObject.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"

#include <cstdint>
#include <string>

class CBoundedCounter;
class CDibBitmap;
class CImportHost;
class CObjectList;
class CStringObject;
struct BitmapScaleRecord;

class CHtmlGallery : public CRootObject
{
public:
    static constexpr int32_t kMemoryTexts = 6;
    static constexpr int32_t kFirstResource = 4000;

    // services: the file-type registry and the security attributes; not owned.
    explicit CHtmlGallery(CImportHost* services);
    ~CHtmlGallery() override;
    CHtmlGallery(const CHtmlGallery&) = delete;
    CHtmlGallery& operator=(const CHtmlGallery&) = delete;

    // 0 background, 1 text, 2 border, 3 rollover (index taken modulo 4).
    virtual void SetColor(int32_t index, COLORREF color);
    // 0 template folder, 1 output folder, any other value a third text kept unused; consumed.
    virtual void SetText(int32_t which, CStringObject* text);
    // files: CStringObject full paths. Always true.
    virtual bool Generate(CObjectList* files, int32_t largeWidth, int32_t largeHeight, CBoundedCounter* progress);
    // index 0 style sheet, 1 "js/effects.js", 2 "js/prototype.js", 3 "js/scriptaculous.js",
    // 4 overview template, 5 picture-page template; the bytes are copied.
    virtual void SetMemoryText(int32_t index, const char* data, int32_t length);
    virtual void SetUseResources(uint8_t flag);
    virtual void SetHeadline(CStringObject* headline);   // consumed
    virtual void SetFontSize(int32_t size);
    virtual void SetShowTexts(uint8_t flag);
    virtual void SetUseSourceNames(int32_t flag);

    // Hands the program's resources 4000 to 4005 over as the memory texts and switches to them.
    void UseProgramResources();
    // The target size of a w x h picture in the box (the export's rules).
    static void FitToBox(int32_t width, int32_t height, int32_t* boxWidth, int32_t* boxHeight);
    // "&", "<", ">", '"' and "'" as entities.
    static std::string EscapeHtml(const std::string& text);
    // Every byte outside the unreserved set as %XX.
    static std::string EncodeUrl(const std::string& text);

protected:
    // Scales the source into the record's target size and writes it as JPEG into
    // output folder + subfolder under fileName; the written path or "".
    std::string WritePicture(BitmapScaleRecord* size, CDibBitmap* source, const std::string& subfolder,
                             bool* folderMade, const std::string& fileName);

private:
    std::string ReadTemplate(int32_t index, const char* fileName) const;
    // Written under a temporary name and renamed over the target when complete.
    bool WriteFile(const std::string& path, const std::string& text) const;
    void WritePicturePage(int32_t page, int32_t count, const std::string& name) const;
    SECURITY_ATTRIBUTES* Attributes() const;

    CImportHost* services;
    std::string headline;
    std::string templateFolder;
    std::string outputFolder;
    std::string thirdText;
    CBoundedCounter* progress = nullptr;
    int32_t fontSize = 12;
    int32_t largeWidth = 350;
    int32_t largeHeight = 350;
    COLORREF colors[4] = {};
    char pathBuffer[1024] = {};
    uint8_t useResources = 0;
    uint8_t showTexts = 1;
    int32_t useSourceNames = 1;
    std::string memoryTexts[kMemoryTexts];
    bool memoryPresent[kMemoryTexts] = {};
};
