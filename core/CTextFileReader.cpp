/*
 * Reads a file in blocks and cuts the bytes into lines, each added to the target list as a new
 * string. Load drives everything: it collects characters into one line buffer, and EmitLine
 * decodes the buffer, hands it over, steps the progress counter and empties it. The target is not
 * cleared first, so a second load appends to the lines already there.
 */
#include "core/CTextFileReader.h"
#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"

namespace {

void ReplaceAll(std::string& text, const char* pattern, const char* replacement)
{
    // The pattern must not be empty: find would then match at every position and the loop would
    // not end.
    const std::string from = pattern;
    const std::string to = replacement;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();  // the replacement is not searched again
    }
}

}  // namespace

CTextFileReader::CTextFileReader(CObjectList* targetIn) : target(targetIn), fileNameString(new CStringObject())
{
}

CTextFileReader::~CTextFileReader()
{
    delete file;
    delete fileNameString;
}

void CTextFileReader::DecodeReferences(std::string& text)
{
    ReplaceAll(text, "&#13;", "\r");
    ReplaceAll(text, "&#10;", "\n");
    ReplaceAll(text, "<BR>", " ");
    ReplaceAll(text, "&quot;", "\"");
}

void CTextFileReader::EmitLine(std::string& line)
{
    // Decoding comes after the split into lines, so a CR or LF that stems from a reference stays
    // inside its line.
    if (decodeReferences)
        DecodeReferences(line);
    // The CStringObject text constructor stops at 32767 bytes; lines are shorter than that.
    // A length of 0 means "the whole text" to the constructor, which gives "" for an empty line.
    target->Add(new CStringObject(line.c_str(), static_cast<int32_t>(line.size())), 0, 0);
    if (progress)
        progress->Increment();
    line.clear();
}

bool CTextFileReader::Load()
{
    // `file` is set only while Load runs, which makes it the guard against a nested call.
    if (file)
        return true;  // a load is running
    // With no target or no name nothing is read and `loaded` keeps its value, yet the result is
    // true.
    if (!target || !fileNameString->CStr())
        return true;
    file = new CBinaryFile(fileNameString->CStr(), 1, nullptr);
    open = true;
    if (progress)
        progress->Set(0);
    if (file->IsOpen()) {
        std::string line;
        bool lineOpen = false;  // characters (or a CR) seen since the last line end
        // Kept outside the block loop, so that a CR at the end of one block and the LF at the
        // start of the next still count as one line end.
        bool afterCr = false;
        for (;;) {
            int32_t got = 0;
            const BYTE* block = file->ReadBuffered(65536, &got);
            if (!block || got <= 0)
                break;
            for (int32_t i = 0; i < got; ++i) {
                const char c = static_cast<char>(block[i]);
                if (c == '\r') {
                    EmitLine(line);
                    lineOpen = false;
                    afterCr = true;
                    continue;
                }
                if (c == '\n') {
                    // The CR has already emitted the line, so its LF adds none: "a\r\nb" gives "a"
                    // and "b", while "a\n\nb" gives "a", "" and "b".
                    if (!afterCr)
                        EmitLine(line);
                    lineOpen = false;
                    afterCr = false;
                    continue;
                }
                afterCr = false;
                lineOpen = true;
                // Characters past the limit are dropped up to the next line end; they do not start
                // a new line.
                if (line.size() < static_cast<size_t>(kMaxLine))
                    line += c;
            }
        }
        // Emits a last line that has no line end. A file ending in a line end gets no extra empty
        // line.
        if (lineOpen)
            EmitLine(line);
    }
    delete file;
    file = nullptr;
    loaded = true;
    return true;
}

void CTextFileReader::SetFileName(const CStringObject& name)
{
    fileNameString->Assign(name.CStr());
    loaded = false;
}

void CTextFileReader::SetProgressListener(CBoundedCounter* listener)
{
    progress = listener;
}

bool CTextFileReader::IsOpen()
{
    return open;
}

void CTextFileReader::SetOpen(bool flag)
{
    open = flag;
}

bool CTextFileReader::IsLoaded()
{
    return loaded;
}

void CTextFileReader::SetLoaded(bool flag)
{
    loaded = flag;
}
