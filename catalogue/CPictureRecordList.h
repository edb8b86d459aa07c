// A chained list of picture records that describes a whole folder tree: folder start, the
// folder's files, folder end, nested as the tree is. It owns its records and their buffers,
// counts files and folders, keeps its creation time, a name, a few objects for its users and a
// side list of owned objects.
//
// All appends take place before the list is walked: `position` is both the point after which
// the next record is appended and the cursor of NextRecord.
#pragma once

#include "catalogue/CPictureRecord.h"
#include "core/CRootObject.h"
#include "platform/Kernel.h"

#include <cstdint>

class CFileTypeRegistry;
class CPtrList;
class CStringObject;

// What a replay of a list calls: one call per folder start and one per folder end, in the
// order of the walk.
class CPictureTreeVisitor : public CRootObject
{
public:
    virtual void OnFolderStart(const char* folderPath, const char* name, int32_t reserved1, int32_t reserved2,
                               int32_t folderNumber, int32_t reserved3) = 0;
    virtual void OnFolderEnd() = 0;
};

class CPictureRecordList : public CRootObject
{
public:
    static constexpr uint32_t kPixelLimit = 100000;
    static constexpr int32_t kTextSize = 1024;

    CPictureRecordList(int32_t rasterSide, int32_t secondParameter);
    CPictureRecordList(const CPictureRecordList&) = delete;
    CPictureRecordList& operator=(const CPictureRecordList&) = delete;
    ~CPictureRecordList() override;

    virtual int32_t GetFileRecordCount();
    virtual int32_t GetFolderRecordCount();
    virtual void SetName(const char* text);
    virtual const char* GetName();
    // A new deep copy of `source` that is not in the list (the caller frees it with
    // CPictureRecord::FreeBuffers and delete); null when it cannot be allocated.
    virtual CPictureRecord* CloneRecord(const CPictureRecord* source);
    virtual void GetParameters(int32_t* rasterSide, int32_t* secondParameter);
    virtual void SetFilter(CFileTypeRegistry* filter);
    virtual CFileTypeRegistry* GetFilter();
    virtual void GetCreationTime(SYSTEMTIME* time);
    virtual void SetCreationTime(const SYSTEMTIME* time);
    virtual void SetRootFolder(CStringObject* folder);
    virtual bool IsRootFolderSet();
    // The first record whose file name equals `name` ignoring ASCII case; the walking cursor
    // stays where it was.
    virtual CPictureRecord* FindByName(const char* name);
    virtual bool AddPointer(CRootObject* item);
    virtual CRootObject* PointerAt(int32_t index);
    virtual CPtrList* GetPointerList();
    virtual int32_t PointerCount();
    virtual bool Replay(CPictureTreeVisitor* visitor, int32_t* count);
    virtual void SetUserObject1(void* object);
    virtual void* GetUserObject1();
    virtual void SetUserObject2(void* object);
    virtual void* GetUserObject2();
    virtual void SetSecondText(const char* text);
    virtual const char* GetSecondText();
    virtual void SetFlagA(uint8_t flag);
    virtual uint8_t GetFlagA();
    virtual void SetOwnedObjectA(CStringObject* object);
    virtual const char* GetOwnedObjectAText();
    virtual void SetObjectC(void* object);
    virtual void* GetObjectC();
    virtual void SetObjectD(void* object);
    virtual void* GetObjectD();
    virtual void SetObjectE(void* object);
    virtual void* GetObjectE();
    virtual void SetOwnedObjectB(CRootObject* object);
    virtual CRootObject* GetOwnedObjectB();
    virtual void SetFlagB(uint8_t flag);
    virtual uint8_t GetFlagB();

    // The root folder's text ("" without one).
    const char* GetRootFolderText() const;

    // Appends a folder-start record for `folderPath` (which ends with a separator).
    bool AddFolderStart(const char* folderPath, int32_t folderNumber);
    bool AddFolderEnd();
    // Appends a deep copy of a file record; `folderText` becomes the copy's folder text.
    bool AddCopy(const CPictureRecord* source, const char* folderText);
    // The head when `restart` is set, else the record at the cursor; the cursor moves on.
    CPictureRecord* NextRecord(bool restart);
    // Frees every record with its buffers, the side list and the owned objects.
    void Clear();
    // The name of the last folder of a path that ends with a separator; a path of fewer than
    // 4 characters whole. The text lives in the list and is overwritten by the next call.
    const char* LastFolderName(const char* folderPath);

private:
    void Append(CPictureRecord* record);
    PictureCopyRules ListRules(const char* folderText, bool forClone) const;

    int32_t sideCount = 0;
    int32_t addLock = 0;
    CPictureRecord* head = nullptr;
    CPictureRecord* position = nullptr;
    char name[kTextSize] = {};
    int32_t fileRecordCount = 0;
    int32_t folderRecordCount = 0;
    void* userObject1 = nullptr;
    void* userObject2 = nullptr;
    int32_t rasterSide = 0;
    int32_t secondParameter = 0;
    CFileTypeRegistry* filter = nullptr;
    SYSTEMTIME creationTime{};
    CStringObject* rootFolder = nullptr;   // not owned
    uint8_t rootFolderSet = 0;
    CPtrList* sideList = nullptr;
    char scratch[kTextSize] = {};
    char secondText[kTextSize] = {};
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    CStringObject* ownedObjectA = nullptr;
    void* objectC = nullptr;
    void* objectD = nullptr;
    void* objectE = nullptr;
    CRootObject* ownedObjectB = nullptr;
};
