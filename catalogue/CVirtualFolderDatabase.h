// The separate virtual-folder file "virtualfolder.db": named folders and, for each, the
// images put into it with their path, path digest, sizes, thumbnail format and thumbnail.
// (The catalogue keeps its own virtual folders in its tables vfolder and vfolderdata; this
// is a different store, used by CVirtualFolderFiller.)
//
// The file is open only inside an operation: almost every operation with its manage flag set
// opens a connection of its own and closes it again, so operations may run on several
// threads. Every outside text is bound; names, comments and paths are stored as given.
#pragma once

#include "catalogue/CSqliteDatabase.h"

#include <cstdint>

class CStringObject;
class CPtrList;
class CObjectList;

// One folder as ListFolders hands it out.
struct VirtualFolderRecord
{
    static constexpr int kNameSize = 1024;
    int32_t reserved[2];
    int64_t folderId;
    int32_t imageCount;           // folder.anzahl
    char name[kNameSize];         // a longer name is cut
};

// One image as GetImage hands it out; the caller frees data (delete[]) and fileName.
struct VirtualFolderImage
{
    int32_t size;
    uint8_t* data;
    CStringObject* fileName;   // null when the stored name is empty
    int32_t width;
    int32_t height;
    int32_t rotation;
    int32_t algo;              // 0 JPEG, 1 raw 24-bit pixels
};

class CVirtualFolderDatabase : public CSqliteDatabase
{
public:
    static constexpr const char* kFileName = "virtualfolder.db";

    // Takes the folder over; creates or opens the file and ensures its tables.
    explicit CVirtualFolderDatabase(CStringObject* folder);
    ~CVirtualFolderDatabase() override;

    const char* FilePath() const;

    // Open and close the connection by its flags (beginOnOpen, commitOnClose).
    virtual int OpenConnection(DbConnection* conn);
    virtual int CloseConnection(DbConnection* conn);
    // The "true when failed" operations answer true when the open or a statement failed.
    virtual bool DeleteAll(bool manage);
    virtual bool RemoveImage(int64_t folderId, int64_t imageId, void* unused, bool manage);
    virtual bool DeleteFolder(int64_t folderId, bool manage);
    virtual bool RenameFolder(int64_t folderId, CStringObject* name, bool manage);
    // The new folder's id, -1 on failure; takes name and comment (may be null) over.
    virtual int64_t AddFolder(CStringObject* name, CStringObject* comment, bool manage);
    // The new image's id, 0 on failure; recounts the folder. Takes the path over.
    virtual int64_t AddImage(int64_t folderId, const uint8_t* data, int32_t size, CStringObject* path,
                             int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                             int32_t unused1, int32_t unused2, int32_t algo, bool manage);
    // True only when it stored a value.
    virtual bool CountUse(const char* table, const char* name, int32_t value);
    // One new CInt64Range per image of the folder whose file name contains the filter (all
    // images without one); true when at least one was found.
    virtual bool ListImageIds(CPtrList* list, int64_t folderId, const char* nameFilter, bool manage);
    virtual VirtualFolderImage* GetImage(int64_t imageId, bool manage, DbConnection* conn);
    // The number of folders; with a list, one new VirtualFolderRecord per folder. The
    // connection is opened and closed here only when its manageInOperation is set.
    virtual int32_t ListFolders(CPtrList* list, DbConnection* conn);
    virtual int32_t CountImages(int64_t folderId, bool manage);
    virtual bool ListFileNames(CObjectList* list, int64_t folderId, bool manage);
    virtual bool Vacuum(bool manage);
    virtual bool ClearFolder(int64_t folderId, bool manage);
    // Of several images with one path digest in the folder, keeps the oldest; true when
    // duplicates were found.
    virtual bool RemoveDuplicates(int64_t folderId, bool manage);

    // 32 upper-case hexadecimal digits of the MD5 of the path; false for an empty path.
    static bool PathHash(const CStringObject* path, char out[33]);
    // Frees a record of GetImage with its data and name.
    static void DeleteImage(VirtualFolderImage* image);

private:
    bool CreateSchema();
    // Stores the folder's image count in folder.anzahl.
    int Recount(int64_t folderId, DbConnection* conn);

    CStringObject* path = nullptr;
};
