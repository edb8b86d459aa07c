// Turns a text file into a CObjectList of lines (CStringObject), decoding the character
// references "&#13;", "&#10;", "<BR>" and "&quot;" on the way.
//
// A line ends with CR LF, CR alone or LF alone; a last line without a line end is returned as
// well. Lines longer than 8188 bytes are cut there.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>
#include <string>

class CBinaryFile;
class CBoundedCounter;
class CObjectList;
class CStringObject;

class CTextFileReader : public CRootObject
{
public:
    static constexpr int32_t kMaxLine = 8188;

    // `target` receives the lines; it stays the caller's.
    explicit CTextFileReader(CObjectList* target);
    CTextFileReader(const CTextFileReader&) = delete;
    CTextFileReader& operator=(const CTextFileReader&) = delete;
    ~CTextFileReader() override;

    // Reads the file into the target list; true (a missing file gives no lines).
    virtual bool Load();
    virtual void SetFileName(const CStringObject& name);
    // Reset to 0 when loading starts, one step (Increment) per line.
    virtual void SetProgressListener(CBoundedCounter* progress);
    virtual bool IsOpen();
    virtual void SetOpen(bool flag);
    virtual bool IsLoaded();
    virtual void SetLoaded(bool flag);

    // Whether Load decodes the references in each line (on at construction). A reader that
    // splits lines into quoted attributes first turns it off and decodes each value itself,
    // so that "&quot;" inside a value does not end the value.
    void SetDecodeReferences(bool flag) { decodeReferences = flag; }
    // Replaces "&#13;" by CR, "&#10;" by LF, "<BR>" by a blank and "&quot;" by '"', in that order.
    static void DecodeReferences(std::string& text);

protected:
    CBinaryFile* file = nullptr;
    CObjectList* target;
    CStringObject* fileNameString;
    CBoundedCounter* progress = nullptr;
    bool open = false;
    bool loaded = false;

private:
    void EmitLine(std::string& line);
    bool decodeReferences = true;
};
