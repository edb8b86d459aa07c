/*
 * Carries out a virtual-folder view's operations on one database object, which is made in the
 * constructor and deleted in the destructor. Folder calls go to that database with small changes
 * to arguments or results. Adding an image is the long path: choose a decoder by file name,
 * decode, scale to the fitted size, encode or keep raw pixels, store; it needs SetFileTypeRegistry
 * to have been called first. The menu and list fillers read the folder records afresh on each
 * call. Compaction runs on the inherited thread: Start ends an earlier run and launches Run.
 */
#include "import/CVirtualFolderFiller.h"

#include "catalogue/CVirtualFolderDatabase.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoader.h"
#include "imaging/CJpegWriter.h"
#include "ui/CBitmapPixelReader.h"
#include "ui/CDibBitmap.h"
#include "ui/CPopupMenu.h"

#include <memory>

namespace
{
// A side below this is stored as raw pixels: too small for a JPEG worth keeping.
constexpr int32_t kSmallestJpegSide = 16;
// libjpeg takes anything above 100 as its best quality.
constexpr int32_t kThumbnailQuality = 400;
constexpr DWORD kStopWaitMs = 10000;

float NonZero(float scale)
{
    return scale == 0.0f ? 1.0f : scale;
}

// The folders of the database, on a connection that the listing opens and closes itself.
int32_t ListFolderRecords(CVirtualFolderDatabase& database, CPtrList& list)
{
    // The collector is declared after conn, so it is destroyed first, while the connection record
    // it was built on still exists.
    DbConnection conn{};
    conn.beginOnOpen = 1;
    conn.commitOnClose = 1;
    conn.manageInOperation = 1;
    CRowCollector collector(&conn);
    return database.ListFolders(&list, &conn);
}

void Announce(int32_t code, int32_t value)
{
    if (g_controler)
        g_controler->Send(code, BusWord(value), 0, 0);
}
}

// The database gets its own copy of the folder text, so SetFolder can free the folder object later
// without touching the string the database was given.
CVirtualFolderFiller::CVirtualFolderFiller(CStringObject* folderText, int32_t)
    : folder(folderText),
      database(new CVirtualFolderDatabase(
          new CStringObject(folderText && folderText->CStr() ? folderText->CStr() : "")))
{
}

CVirtualFolderFiller::~CVirtualFolderFiller()
{
    // The compaction works on the database: it has ended before the database goes.
    Kill(INFINITE);
    delete folder;
    delete database;
}

void CVirtualFolderFiller::OnStop() {}

DWORD CVirtualFolderFiller::Run()
{
    // Both end messages follow the compaction and are sent from the compaction thread, not from
    // the thread that called Start.
    Compact();
    Announce(kCompactionMessage, 1);
    Announce(kCompactedMessage, 0);
    return 0;
}

void CVirtualFolderFiller::SetFolder(CStringObject* newFolder)
{
    delete folder;
    folder = newFolder;
}

CStringObject* CVirtualFolderFiller::GetFolder()
{
    return folder;
}

bool CVirtualFolderFiller::AddFolder(CStringObject* name)
{
    if (!name)
        return false;
    return database->AddFolder(name, nullptr, true) != -1;
}

bool CVirtualFolderFiller::RenameFolder(int64_t folderId, CStringObject* name)
{
    // True whatever the database reports; with a null name the database is not called at all.
    if (name)
        database->RenameFolder(folderId, name, true);
    return true;
}

bool CVirtualFolderFiller::DeleteFolder(int64_t folderId)
{
    return database->DeleteFolder(folderId, true);
}

bool CVirtualFolderFiller::ClearFolder(int32_t folderId)
{
    return database->ClearFolder(int64_t(folderId), true);
}

bool CVirtualFolderFiller::DeleteAll()
{
    return database->DeleteAll(true);
}

bool CVirtualFolderFiller::RemoveImage(int64_t folderId, int64_t imageId, CStringObject* object)
{
    // Takes object over: it is freed on return, after the database has used it. The result is the
    // negation of what the database returns.
    std::unique_ptr<CStringObject> owned(object);
    if (!object)
        return false;
    return !database->RemoveImage(folderId, imageId, object, true);
}

int32_t CVirtualFolderFiller::CountImages(int64_t folderId, bool manage)
{
    return database->CountImages(folderId, manage);
}

bool CVirtualFolderFiller::RemoveDuplicates(int64_t folderId, bool manage)
{
    return database->RemoveDuplicates(folderId, manage);
}

int32_t CVirtualFolderFiller::ListFolders(CPtrList* list, DbConnection* conn)
{
    return database->ListFolders(list, conn);
}

CVirtualFolderDatabase* CVirtualFolderFiller::GetDatabase()
{
    return database;
}

void CVirtualFolderFiller::SetFileTypeRegistry(CFileTypeRegistry* fileTypes)
{
    registry = fileTypes;
}

int32_t CVirtualFolderFiller::Compact()
{
    database->Vacuum(true);
    return 1;
}

bool CVirtualFolderFiller::Start()
{
    Announce(kCompactionMessage, 0);
    Kill(kStopWaitMs);
    // The base class is named because an unqualified Start would call this method again. Its
    // result is not passed on: the method returns true in every case.
    CThreadBase::Start();
    return true;
}

// The box goes in as the limit and comes out as the fitted size. 4000 x 3000 in 320 x 320 divides
// by 12.5 and gives 320 x 240. 3000 x 4000 first gives 320 x 426, which is too high, so the height
// becomes 320 and the width 320 / (426 / 320) = 240. Invalid sizes or null pointers leave the box
// as it was.
void CVirtualFolderFiller::FitIntoBox(int32_t w, int32_t h, int32_t* boxWidth, int32_t* boxHeight)
{
    if (!boxWidth || !boxHeight || w < 1 || h < 1)
        return;
    const int32_t bw = *boxWidth;
    const int32_t bh = *boxHeight;
    if (w <= bw && h <= bh) {
        *boxWidth = w;
        *boxHeight = h;
        return;
    }
    if (w > bw) {
        float s = NonZero(float(w) / float(bw));
        int32_t th = int32_t(float(h) / s);
        *boxWidth = bw;
        *boxHeight = th;
        if (th > bh) {
            // Scaled by the width the picture is still too high: fit the height instead.
            float s2 = NonZero(float(th) / float(bw));
            *boxHeight = bh;
            *boxWidth = int32_t(float(bh) / s2);
        }
        return;
    }
    float s = NonZero(float(h) / float(bh));
    int32_t tw = int32_t(float(w) / s);
    *boxWidth = tw;
    *boxHeight = bh;
    if (tw > bw) {
        float s2 = NonZero(float(tw) / float(bw));
        *boxWidth = bw;
        *boxHeight = int32_t(float(bh) / s2);
    }
}

int32_t CVirtualFolderFiller::AddImage(int64_t folderId, CStringObject* path)
{
    std::unique_ptr<CStringObject> owned(path);
    if (!path || !path->CStr() || !registry)
        return 0;
    const int32_t type = registry->TypeForFileName(path->CStr());
    if (type == 0)
        return 0;
    CImageLoader loader(registry);
    int32_t w = 0, h = 0;
    if (!loader.CreateDecoder(type))
        return 0;
    // Formats that can deliver a smaller picture that still covers the thumbnail do so.
    loader.SetDecodeBox(kThumbnailBox, kThumbnailBox);
    if (!loader.Open(path->CStr(), &w, &h) || w < 1 || h < 1)
        return 0;
    int32_t decodeW = w, decodeH = h;
    loader.GetDecodeSize(&decodeW, &decodeH);
    CDibBitmap source(decodeW, decodeH, false);
    if (!source.Create() || !loader.Decode(&source, false, nullptr))
        return 0;
    int32_t tw = kThumbnailBox, th = kThumbnailBox;
    // Fitted from the size Open reported, not from the decoded one. A 4000 x 10 picture comes to
    // 320 x 0 here, which is why both sides are raised to at least 1.
    FitIntoBox(w, h, &tw, &th);
    // A side that fits to nothing keeps one pixel.
    tw = tw < 1 ? 1 : tw;
    th = th < 1 ? 1 : th;

    CBitmapPixelReader reader(BitmapScaleRecord{decodeW, decodeH, 0, 0, tw, th});
    CDibBitmap target(tw, th, false);
    if (!target.Create())
        return 0;
    std::unique_ptr<uint8_t[]> pixels(reader.ReadScaled(&source, &target, false));
    if (!pixels)
        return 0;
    int32_t algo = 0;
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> data;
    // The test looks at the original picture, not the thumbnail: 4000 x 20 is still stored as
    // JPEG, 4000 x 10 as raw pixels with algo 1.
    if (w < kSmallestJpegSide || h < kSmallestJpegSide) {
        algo = 1;
        data.reset(reader.To24Bit(target.GetBits(), &size, false));
    } else {
        CJpegWriter writer(".jpg", kThumbnailQuality, nullptr, false);
        writer.SetSize(tw, th);
        writer.SetSource(&target);
        writer.SetBottomUp(0);
        writer.SetSwapRedBlue(0);
        data.reset(writer.EncodeToMemory(&size));
    }
    if (data && size > 0)
        database->AddImage(folderId, data.get(), size, new CStringObject(path->CStr()), w, h, tw, th, kThumbnailBox,
                           kThumbnailBox, algo, true);
    return 0;
}

int32_t CVirtualFolderFiller::FillMenu(CPopupMenu* menu, int32_t* ids, int32_t, int32_t first, int32_t* count,
                                       bool enabled)
{
    int32_t n = 0;
    CPtrList list(true);
    if (ListFolderRecords(*database, list) > 0) {
        for (int32_t i = 0; i < list.Count(); ++i) {
            auto* record = static_cast<VirtualFolderRecord*>(list.GetAt(i));
            if (ids)
                ids[n] = int32_t(record->folderId);
            if (menu) {
                CStringObject name(record->name);
                menu->AddItem(first + n, &name, false, !enabled, false);
            }
            ++n;
        }
    }
    if (count)
        *count = n;
    // With first = 1000 and three folders the items are 1000 to 1002 and the result is 1003, the
    // next free id. With menu and ids both null the call only counts.
    return first + n;
}

int32_t CVirtualFolderFiller::FillList(CObjectList* list)
{
    CPtrList folders(true);
    int32_t n = ListFolderRecords(*database, folders);
    for (int32_t i = 0; list && i < folders.Count(); ++i) {
        auto* record = static_cast<VirtualFolderRecord*>(folders.GetAt(i));
        list->Add(new CStringObject(record->name), int32_t(record->folderId), 0);
    }
    return n > 0 ? n : 0;
}
