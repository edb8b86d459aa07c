// Works on the virtual-folder file for a virtual-folder view: creates, renames, empties and
// deletes folders, puts an image into a folder as a thumbnail of at most 320 x 320 pixels,
// removes images and duplicates, lists the folders into a popup menu or a list, and compacts
// the file on its own idle-priority thread, announcing start and end on the message bus.
//
// Every database call lets the database open and close its own connection.
#pragma once

#include "core/CThreadBase.h"

#include <cstdint>

class CStringObject;
class CPtrList;
class CObjectList;
class CPopupMenu;
class CFileTypeRegistry;
class CVirtualFolderDatabase;
struct DbConnection;

class CVirtualFolderFiller : public CThreadBase
{
public:
    static constexpr int32_t kThumbnailBox = 320;
    static constexpr int32_t kCompactionMessage = 13214;   // value 0: starts, 1: ended
    static constexpr int32_t kCompactedMessage = 125;

    // Takes the folder that holds "virtualfolder.db" over; the file is created or opened at once.
    CVirtualFolderFiller(CStringObject* folder, int32_t unused = 0);
    ~CVirtualFolderFiller() override;

    void OnStop() override;
    DWORD Run() override;

    virtual void SetFolder(CStringObject* folder);   // the database keeps its file
    virtual CStringObject* GetFolder();
    virtual bool AddFolder(CStringObject* name);
    virtual bool RemoveImage(int64_t folderId, int64_t imageId, CStringObject* object);
    virtual bool DeleteFolder(int64_t folderId);
    virtual bool ClearFolder(int32_t folderId);
    virtual bool DeleteAll();
    virtual bool RenameFolder(int64_t folderId, CStringObject* name);
    // Decodes the picture, fits it into 320 x 320 and stores it: as JPEG, or as raw 24-bit
    // pixels when a side of the picture is below 16. Always 0; a picture that cannot be read
    // leaves the folder unchanged.
    virtual int32_t AddImage(int64_t folderId, CStringObject* path);
    // Sends the start message, ends a compaction still running (waiting up to 10 s) and starts
    // a new one on the thread.
    virtual bool Start();
    virtual int32_t Compact();
    virtual int32_t ListFolders(CPtrList* list, DbConnection* conn);
    virtual void SetFileTypeRegistry(CFileTypeRegistry* registry);
    // One item per folder (ids first, first + 1, ...; ids[k] receives the k-th folder's id);
    // returns first + the number of folders. ids must hold one entry per folder.
    virtual int32_t FillMenu(CPopupMenu* menu, int32_t* ids, int32_t unused, int32_t first, int32_t* count,
                             bool enabled);
    // One string per folder, its id as the value; returns the number of folders.
    virtual int32_t FillList(CObjectList* list);
    // The size of w x h fitted into the box (never enlarged), written back into the box.
    virtual void FitIntoBox(int32_t width, int32_t height, int32_t* boxWidth, int32_t* boxHeight);
    virtual CVirtualFolderDatabase* GetDatabase();
    virtual int32_t CountImages(int64_t folderId, bool manage);
    virtual bool RemoveDuplicates(int64_t folderId, bool manage);

private:
    CStringObject* folder = nullptr;
    CFileTypeRegistry* registry = nullptr;   // not owned
    CVirtualFolderDatabase* database = nullptr;
};
