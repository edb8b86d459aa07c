// The URL grabber's addresses in "urls.db": the start addresses that a grab scans (active
// flag, images and bytes of the last scans, day of the last scan, whether the grab added the
// address itself and the checksum of the page it came from) and the addresses to ignore.
//
// Own-mode operations open the file on the object's own handle, run and close it again, so
// the file is not held open between operations; a lock keeps two threads off that handle.
// Connection-mode operations run on a caller's DbConnection opened with OpenConnection.
// Every address and page text is a bound parameter.
#pragma once

#include "catalogue/CSqliteDatabase.h"

#include <cstdint>
#include <mutex>
#include <string>

class CStringObject;
class CPtrList;
class CObjectList;

// One row of `urls` as LoadUrls hands it out (the caller owns it).
struct UrlRecord
{
    static constexpr int kNameSize = 1536;
    int32_t work[2];             // working values, 0 after loading
    int32_t grabbedImages;
    char urlname[kNameSize];     // cut to 1535 characters
    uint8_t aktiviert;
    uint8_t workFlag;
    int64_t reserved1;           // bytes grabbed in all scans (64-bit: totals pass 2 GB)
    int32_t reserved2;
    int32_t reserved3;
    int32_t reserved4;
    uint8_t scanDay;
    uint8_t scanMonth;
    int16_t scanYear;
    int32_t autoAdded;
    int32_t crc;
    int32_t id;
};

// One row of `ignoredurls` in the object's cache.
struct IgnoredUrlRecord
{
    char urlname[UrlRecord::kNameSize];
    int32_t aktiviert;
    int32_t reserved1;
    int32_t reserved2;
    int32_t reserved3;
    int32_t reserved4;
    int32_t numignored;
    int32_t id;
};

class CUrlDatabase : public CSqliteDatabase
{
public:
    static constexpr const char* kFileName = "urls.db";
    static constexpr int32_t kMaxRows = 16384;

    // Takes the folder over; creates the tables and indexes, stores the version and seeds
    // the two default addresses when the table is empty.
    explicit CUrlDatabase(CStringObject* folder);
    ~CUrlDatabase() override;

    const char* FilePath() const { return path.c_str(); }

    virtual bool InsertUrl(const char* address, int32_t grabbedImages, int32_t reserved1, int32_t reserved2,
                           int32_t reserved3, int32_t reserved4, uint8_t day, uint8_t month, uint16_t year,
                           uint8_t autoAdded, int32_t crc);
    virtual bool InsertUrlChecked(DbConnection* conn, const char* address, int32_t grabbedImages, int32_t reserved1,
                                  int32_t reserved2, int32_t reserved3, int32_t reserved4, uint8_t day, uint8_t month,
                                  uint16_t year, uint8_t autoAdded, int32_t crc);
    virtual int32_t CountUrls();
    virtual UrlRecord* GetUrlRow(int32_t index);
    virtual bool FindUrl(const char* address, DbConnection* conn);
    virtual void ActivateOnly(int32_t id);
    virtual void ResetGrabbedCounts();
    virtual void ResetGrabbedCount(int32_t id);
    virtual void ResetReserved1();
    virtual void ResetReserved1ForId(int32_t id);
    virtual void DeleteAutoAdded();
    virtual void DeleteByCrc(int32_t crc);
    virtual void ClearAutoAdded(int32_t id);
    // Appends a new UrlRecord per row (ordered by address, at most kMaxRows) to the target;
    // on the open connection, or without one on the own handle.
    virtual int LoadUrls(int32_t* count, CPtrList* target, DbConnection* conn);
    virtual int DeleteUrl(DbConnection* conn, int64_t id);
    virtual bool SetActive(int32_t id, int32_t value);
    virtual bool RenameUrl(DbConnection* conn, int64_t id, const char* address);
    virtual int OpenConnection(DbConnection* conn);
    virtual int CloseConnection(DbConnection* conn);
    virtual int SetActiveAll(DbConnection* conn, int32_t value);
    virtual int InvertActive(DbConnection* conn);
    virtual int SetActiveById(int32_t id, int32_t value, DbConnection* conn);
    // Opens the file itself (nothing else may hold the own handle then).
    virtual bool FindIgnoredLike(const CStringObject* text);
    virtual bool RenameIgnored(int32_t id, const char* address, DbConnection* conn);
    virtual IgnoredUrlRecord** LoadIgnored(int32_t* count);
    virtual IgnoredUrlRecord* GetIgnoredRow(int32_t index);
    virtual bool DeleteIgnored(int32_t id);
    // Takes the text over.
    virtual bool InsertIgnored(CStringObject* address);
    virtual bool FreeIgnoredRows();
    virtual int32_t CountIgnored();
    // A CStringObject per ignored address, value = its id; never null.
    virtual CObjectList* ListIgnored(DbConnection* conn);
    virtual void CountIgnoredHit(DbConnection* conn, int32_t id);
    // Writes grabbedImages, the byte total and today's date into the record's row.
    virtual void StoreScanResult(const UrlRecord* record);
    // A CStringObject per auto-added address, value = its id; null when `urls` is empty.
    virtual CObjectList* ListAutoAdded(int32_t* count);

private:
    void CreateSchema();
    void CreateIndexes();
    void SeedDefaults();
    // Opens the own handle; false when the file cannot be opened.
    bool OpenOwn();
    // Runs one statement on the own handle inside a transaction.
    int RunOwn(std::string_view sql, std::initializer_list<SqlArg> args);

    std::string path;
    IgnoredUrlRecord** ignoredRows = nullptr;
    int32_t ignoredCount = 0;
    std::recursive_mutex ownLock;
};
