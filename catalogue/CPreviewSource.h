// Reads a catalogue image's stored thumbnail, preview and preview length, stores previews,
// and answers keyword, colour-label and rating questions, without its holder building SQL.
// An image is named by its identifier and whether it is a virtual-folder picture.
//
// Each call opens a connection of its own unless the holder keeps one open over several
// calls (OpenKeptConnection ... CloseKeptConnection). A source belongs to one thread.
#pragma once

#include "catalogue/CScopedConnection.h"
#include "catalogue/CSqliteDatabase.h"
#include "catalogue/ImageBlobRequest.h"

#include <cstdint>
#include <functional>
#include <optional>

class CMainCatalog;
class CStringObject;
struct ImageAdjustments;

class CPreviewSource
{
public:
    explicit CPreviewSource(CMainCatalog* catalogue);
    CPreviewSource(const CPreviewSource&) = delete;
    CPreviewSource& operator=(const CPreviewSource&) = delete;
    // Closes a kept connection that is still open.
    virtual ~CPreviewSource();

    // The stored thumbnail (delete[] by the caller) or null with the outputs 0.
    virtual uint8_t* LoadThumbnail(bool isVirtual, int64_t id, int32_t* size, int32_t* width, int32_t* height,
                                   int32_t* algo);
    // The stored preview; always on a connection of its own. Counts the view.
    virtual uint8_t* LoadPreview(bool isVirtual, int64_t id, int32_t* size, int32_t* width, int32_t* height,
                                 int32_t* algo, ImageAdjustments* adjustments);
    // The stored preview on the kept connection when one is open (for a holder that reads
    // many, as a web server worker: opening a connection costs more than reading a preview),
    // without counting the view: the caller counts views and writes them in batches
    // (CMainCatalog::AddPreviewViews), since a commit per view would hold every read up.
    virtual uint8_t* LoadPreviewKept(bool isVirtual, int64_t id, int32_t* size, int32_t* width, int32_t* height,
                                     int32_t* algo);
    virtual int32_t GetPreviewLength(int64_t id, bool isVirtual);
    // 0, or -1 when no connection could be opened; takes over the file name.
    virtual int32_t StorePreview(bool isVirtual, int64_t id, const uint8_t* data, int32_t size, int32_t width,
                                 int32_t height, int32_t algo, int32_t quality, CStringObject* fileName);
    virtual int32_t SetVirtualOriginalSize(int64_t id, int32_t width, int32_t height);
    // These three answer only on the kept connection; 0 without it.
    virtual int32_t HasKeywords(int64_t id, bool isVirtual);
    virtual int32_t GetColorLabel(int64_t id, bool isVirtual);
    virtual int32_t GetRating(int64_t id, bool isVirtual);
    virtual void OpenKeptConnection(bool withTransaction);
    // For a worker that reads a screen at a time and keeps its connection while it runs
    // (opening one reads the catalogue's schema, a good part of a screen's reads): begins a read
    // transaction on the kept connection, opening it first when none is open, so that the
    // screen's reads see the catalogue as it is at the first of them while other connections
    // write (a grid's screen during an import); no stores on it. False when no connection could
    // be had (the reads then open their own).
    bool BeginKeptSnapshot();
    // Ends that read transaction; the connection stays open for the next one. The worker
    // closes it (CloseKeptConnection) on its own thread before it ends.
    void EndKeptSnapshot();
    virtual void CloseKeptConnection();
    // The kept connection, opened when none is open (null when none could be had), for the
    // worker's other reads on the catalogue (a grid's pages of records), so that the worker
    // reads the schema once.
    DbConnection* KeptConnection();

    bool IsKeptOpen() const { return kept.has_value(); }

private:
    using Connection = std::optional<CScopedConnection<CMainCatalog>>;

    // The connection for one call: the kept one, or a new local one that closes when `local`
    // goes (null when it failed).
    DbConnection* Acquire(Connection& local);
    void StartRequest(DbConnection* conn, int64_t id);
    // Runs one read of a picture on the connection of the call and copies the request's outputs
    // (size, width, height, algorithm; each may be null); null with the outputs 0 when no
    // connection could be had.
    uint8_t* ReadOnConnection(const std::function<uint8_t*(DbConnection*)>& read, int32_t* size, int32_t* width,
                              int32_t* height, int32_t* algo);
    // Reads the preview on that connection into the request (the outputs are copied after).
    uint8_t* ReadPreview(DbConnection* conn, bool isVirtual, int64_t id, ImageAdjustments* adjustments,
                         bool countView);

    CMainCatalog* catalogue;
    char idText[64] = {};
    ImageBlobRequest request{};
    Connection kept;   // only while open
};
