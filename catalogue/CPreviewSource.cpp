/*
 * Turns questions about one catalogue image into SQL requests and hands them to the catalogue. A
 * typical call gets a connection from Acquire, resets the shared `request` with StartRequest,
 * fills in the fields it needs and lets the catalogue run it; results come back in that same
 * request and are copied out. Because the request is a member, each call overwrites the one
 * before. The kept connection serves several calls, and its transaction, if any, spans them.
 */
#include "catalogue/CPreviewSource.h"

#include "catalogue/CMainCatalog.h"
#include "core/CStringObject.h"

#include <cstdio>

CPreviewSource::CPreviewSource(CMainCatalog* catalogue) : catalogue(catalogue) {}

// A virtual call in a destructor runs this class's version, even when a derived class overrides
// it.
CPreviewSource::~CPreviewSource()
{
    CloseKeptConnection();
}

// `local` belongs to the caller because the returned pointer leads into it: the connection has to
// last until the request is done. With a null catalogue nothing opens, so callers get null and
// stop before using the catalogue.
DbConnection* CPreviewSource::Acquire(Connection& local)
{
    if (kept)
        return kept->get();
    return local.emplace(catalogue).get();
}

void CPreviewSource::StartRequest(DbConnection* conn, int64_t id)
{
    // Cleared before anything is set, so that no field of an earlier call carries over; callers
    // fill in their own fields only after StartRequest.
    request.Clear();
    request.conn = conn;
    request.id = id;
    std::snprintf(idText, sizeof idText, "%lld", static_cast<long long>(id));
    std::snprintf(request.idText, sizeof request.idText, "%s", idText);
}

namespace
{
void CopyOutputs(const ImageBlobRequest& request, int32_t* size, int32_t* width, int32_t* height, int32_t* algo)
{
    if (size)
        *size = request.dataSize;
    if (width)
        *width = request.width;
    if (height)
        *height = request.height;
    if (algo)
        *algo = request.algo;
}

void SetText(char* target, size_t capacity, const char* text)
{
    std::snprintf(target, capacity, "%s", text);
}
}

uint8_t* CPreviewSource::ReadOnConnection(const std::function<uint8_t*(DbConnection*)>& read, int32_t* size,
                                          int32_t* width, int32_t* height, int32_t* algo)
{
    Connection local;
    DbConnection* conn = Acquire(local);
    if (!conn) {
        // Without this the outputs would show the sizes left by the previous request.
        request.Clear();
        CopyOutputs(request, size, width, height, algo);
        return nullptr;
    }
    uint8_t* picture = read(conn);
    CopyOutputs(request, size, width, height, algo);
    return picture;
}

uint8_t* CPreviewSource::LoadThumbnail(bool isVirtual, int64_t id, int32_t* size, int32_t* width, int32_t* height,
                                       int32_t* algo)
{
    return ReadOnConnection(
        [&](DbConnection* conn) {
            StartRequest(conn, id);
            SetText(request.sql, sizeof request.sql,
                    isVirtual ? "SELECT breite,hoehe,algo,id FROM vfolderdata WHERE id=?"
                              : "SELECT breite,hoehe,algo,id FROM files WHERE id=?");
            SetText(request.table, sizeof request.table, isVirtual ? "vfolderdata" : "files");
            return catalogue->LoadThumbnailForRequest(&request);
        },
        size, width, height, algo);
}

// The image's identifier finds the row through files_id or vfolderdata_id, while the selected id
// is the preview row's own. The adjustment columns are asked for only when the caller gave a place
// for them.
uint8_t* CPreviewSource::ReadPreview(DbConnection* conn, bool isVirtual, int64_t id, ImageAdjustments* adjustments,
                                     bool countView)
{
    StartRequest(conn, id);
    request.uncounted = countView ? 0 : 1;
    if (isVirtual) {
        SetText(request.sql, sizeof request.sql,
                adjustments ? "SELECT id,breite,hoehe,algo,brightness,contrast,saturation,contrast2,red,green,"
                              "blue,quality FROM vfolderpreviewimage WHERE vfolderdata_id=?"
                            : "SELECT id,breite,hoehe,algo FROM vfolderpreviewimage WHERE vfolderdata_id=?");
        SetText(request.table, sizeof request.table, "vfolderpreviewimage");
    } else {
        SetText(request.sql, sizeof request.sql,
                adjustments ? "SELECT id,breite,hoehe,algo,brightness,contrast,saturation,contrast2,red,green,"
                              "blue,quality FROM previewimage WHERE files_id=?"
                            : "SELECT id,breite,hoehe,algo FROM previewimage WHERE files_id=?");
        SetText(request.table, sizeof request.table, "previewimage");
    }
    return catalogue->LoadPreviewForRequest(&request, adjustments);
}

uint8_t* CPreviewSource::LoadPreview(bool isVirtual, int64_t id, int32_t* size, int32_t* width, int32_t* height,
                                     int32_t* algo, ImageAdjustments* adjustments)
{
    // Set to 0 here because the copy below is skipped when no connection opens.
    for (int32_t* out : {size, width, height, algo})
        if (out)
            *out = 0;
    // A connection of its own also while the kept one is open: the holders that store on the
    // kept connection read first.
    CScopedConnection local(catalogue);
    uint8_t* picture = nullptr;
    if (local) {
        picture = ReadPreview(local.get(), isVirtual, id, adjustments, true);
        CopyOutputs(request, size, width, height, algo);
    }
    return picture;
}

uint8_t* CPreviewSource::LoadPreviewKept(bool isVirtual, int64_t id, int32_t* size, int32_t* width, int32_t* height,
                                         int32_t* algo)
{
    return ReadOnConnection([&](DbConnection* conn) { return ReadPreview(conn, isVirtual, id, nullptr, false); },
                            size, width, height, algo);
}

int32_t CPreviewSource::GetPreviewLength(int64_t id, bool isVirtual)
{
    Connection local;
    DbConnection* conn = Acquire(local);
    if (!conn)
        return 0;
    StartRequest(conn, id);
    request.isVirtual = isVirtual;
    SetText(request.sql, sizeof request.sql,
            isVirtual ? "SELECT length(imagedata) FROM vfolderpreviewimage WHERE vfolderdata_id=?"
                      : "SELECT length(imagedata) FROM previewimage WHERE files_id=?");
    catalogue->QueryIntForRequest(&request);
    const int32_t length = request.intResult;
    return length;
}

int32_t CPreviewSource::StorePreview(bool isVirtual, int64_t id, const uint8_t* data, int32_t size, int32_t width,
                                     int32_t height, int32_t algo, int32_t quality, CStringObject* fileName)
{
    Connection local;
    DbConnection* conn = Acquire(local);
    if (!conn) {
        // The name was taken over with the call, so it is freed here, where no request will carry
        // it.
        delete fileName;
        return -1;
    }
    StartRequest(conn, id);
    request.data = const_cast<uint8_t*>(data);   // a store only reads it
    request.dataSize = size;
    request.width = width;
    request.height = height;
    request.algo = algo;
    request.quality = quality;
    request.fileName = fileName;
    if (isVirtual)
        catalogue->StoreVirtualPreviewForRequest(&request);
    else
        catalogue->StorePreviewForRequest(&request);
    // The request outlives this call but the caller's buffer need not, so the pointer is dropped.
    request.data = nullptr;
    return 0;
}

int32_t CPreviewSource::SetVirtualOriginalSize(int64_t id, int32_t width, int32_t height)
{
    Connection local;
    DbConnection* conn = Acquire(local);
    if (!conn)
        return -1;
    StartRequest(conn, id);
    request.width = width;
    request.height = height;
    catalogue->SetVirtualOriginalSizeForRequest(&request);
    return 0;
}

// This and the next two questions go to the catalogue without the shared request, so its fields
// stay as they were.
int32_t CPreviewSource::HasKeywords(int64_t id, bool isVirtual)
{
    return kept ? catalogue->GetKeywordsTextOfImage(kept->get(), isVirtual, id) : 0;
}

int32_t CPreviewSource::GetColorLabel(int64_t id, bool isVirtual)
{
    return kept ? catalogue->GetColorLabel(kept->get(), isVirtual, id) : 0;
}

int32_t CPreviewSource::GetRating(int64_t id, bool isVirtual)
{
    return kept ? catalogue->GetRating(kept->get(), isVirtual, id) : 0;
}

void CPreviewSource::OpenKeptConnection(bool withTransaction)
{
    // An earlier kept connection closes first, ending its transaction, before the new one opens.
    kept.reset();
    if (!catalogue)
        return;
    kept.emplace(catalogue, withTransaction);
    if (!*kept)
        kept.reset();   // a handle that opened but could not begin is not kept
}

bool CPreviewSource::BeginKeptSnapshot()
{
    if (!catalogue)
        return false;
    CScopedConnection<CMainCatalog>* connection = KeepOpen(kept, catalogue);
    // SQLite transactions do not nest, so a successful begin needs its EndKeptSnapshot before the
    // next begin.
    if (connection && connection->BeginReading() == SQLITE_OK)
        return true;
    kept.reset();   // opened again at the next screen
    return false;
}

void CPreviewSource::EndKeptSnapshot()
{
    // A failed end may leave the transaction, and its old view of the file, in place; closing the
    // connection drops both. When no transaction was begun, the end answers SQLITE_OK and the
    // connection stays.
    if (kept && kept->EndTransaction() != SQLITE_OK)
        kept.reset();
}

DbConnection* CPreviewSource::KeptConnection()
{
    // KeepOpen replaces a connection that is not open, so a failed open is tried again at the next
    // call. The returned pointer leads into `kept` and is valid only as long as that connection.
    CScopedConnection<CMainCatalog>* connection = catalogue ? KeepOpen(kept, catalogue) : nullptr;
    return connection ? connection->get() : nullptr;
}

void CPreviewSource::CloseKeptConnection()
{
    // Destroying the connection commits a transaction it still carries, so stores made since
    // OpenKeptConnection(true) arrive together here. With nothing kept this does nothing.
    kept.reset();
}
