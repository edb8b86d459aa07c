// One thumbnail or preview read or store between a caller (the preview source) and the
// catalogue. The caller owns the record, clears it to zero before each use (Clear), fills the
// fields its operation reads and takes over `data` after a read (delete[]).
//
// `sql` is the statement a read runs first; its one parameter ("?") is bound to `id`, so no
// identifier text ever becomes part of SQL. The identifier texts are kept for the callers that
// show or log them.
#pragma once

#include <cstdint>
#include <cstring>

struct DbConnection;
struct DbRowBlock;
class CStringObject;

struct ImageBlobRequest
{
    char sql[1024];
    char scratchSql[1024];
    char idText[64];           // decimal text of the image identifier
    char rowIdText[64];        // decimal text of a preview row's id (working field)
    char table[64];            // table whose imagedata a read takes
    DbConnection* conn;
    DbRowBlock* row;
    int32_t dataSize;          // out for reads, in for stores
    int32_t width;
    int32_t height;
    int32_t algo;              // 0 JPEG stream, 1 raw rows of three bytes a pixel
    int32_t rowCount;
    int32_t quality;           // in for stores
    int64_t id;                // the image; reads overwrite it with the row the blob came from
    uint8_t* data;             // out for reads (caller frees), in for stores (stays the caller's)
    int32_t result;            // SQLite code of the last statement
    int32_t blobSize;
    uint8_t isVirtual;
    int32_t intResult;         // answer of QueryIntForRequest
    CStringObject* dateText;   // made and deleted by the store operations
    CStringObject* fileName;   // taken over and deleted by the store operations
    int64_t previewRowId;      // existing preview row found by a store
    uint8_t uncounted;         // in for preview reads: the caller counts the view itself

    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};
