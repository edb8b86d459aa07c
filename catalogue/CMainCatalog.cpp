// Construction, schema, connections, maintenance and the backup reminder.
#include "catalogue/CMainCatalog.h"

#include "catalogue/CatalogSchema.h"
#include "catalogue/FilterCountSchema.h"
#include "catalogue/CScopedConnection.h"
#include "core/CStringObject.h"
#include "core/TakenText.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <string>

namespace
{
CMainCatalog::MigrationStepHook& StepHook()
{
    static CMainCatalog::MigrationStepHook hook;
    return hook;
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}
}

CMainCatalog::CMainCatalog(CStringObject* databaseFolder, bool useMemoryMappedIo)
    : CMainCatalog(std::string_view(TakeText(databaseFolder)), useMemoryMappedIo)
{
}

CMainCatalog::CMainCatalog(std::string_view databaseFolder, bool useMemoryMappedIo)
    : useMemoryMappedIo(useMemoryMappedIo)
{
    std::string path(databaseFolder);
    if (!path.empty() && path.back() != '/')
        path += '/';   // an empty folder names the working folder
    path += kFileName;
    catalogPath = new CStringObject(path.c_str());
    CreateSchema();
}

CMainCatalog::~CMainCatalog()
{
    delete catalogPath;
}

const char* CMainCatalog::CatalogPath() const
{
    return catalogPath->CStr();
}

int CMainCatalog::ShouldInterrupt()
{
    return 0;
}

void CMainCatalog::SetMigrationStepHook(MigrationStepHook hook)
{
    StepHook() = std::move(hook);
}

bool CMainCatalog::CreateSchema()
{
    // The page size must be set before the file is switched to WAL, so Open asks for it.
    SetNewFilePageSize(kPageSize);
    bool upgraded = false;
    if (Open(new CStringObject(catalogPath->CStr()), nullptr) == SQLITE_OK) {
        ExecText("pragma page_size=8192;", nullptr);
        if (useMemoryMappedIo)
            ExecText("PRAGMA mmap_size=268435456;", nullptr);
        // Tables, added columns and the version number in one transaction: a start killed in
        // the middle leaves the file as it was, and the next start upgrades it whole. The
        // columns are looked up rather than trusted to the number, so a file that an older
        // program left with the number but without all of its columns is mended too.
        if (BeginTransaction(nullptr) == SQLITE_OK) {
            // A file without tables is a new catalogue: it has no keyword texts, so its keyword
            // index is whole from the start and the conversion has nothing to do at its first start.
            const bool made = QueryInt64("SELECT count(*) FROM sqlite_master", {}, nullptr).value_or(-1) == 0;
            for (const auto& table : CatalogSchema::kFirstTables)
                ExecText(table.sql, nullptr);
            ExecText(CatalogSchema::kView, nullptr);   // fails on a file that has it already
            for (const auto& table : CatalogSchema::kLaterTables)
                ExecText(table.sql, nullptr);
            // The filter's kept counts after the columns their triggers read; made empty, they
            // fill when the filter first asks.
            bool current = AddMissingColumns();
            for (const auto& statement : FilterCountSchema::Statements())
                current = current && ReplaceOutdatedTrigger(statement) &&
                          ExecText(statement.sql.c_str(), nullptr) == SQLITE_OK;
            if (current) {
                SetVersion("misc", "version", kSchemaVersion);   // makes "misc" on a new file
                upgraded = (!made || SetKeywordConversionStatus(nullptr, 1) == SQLITE_OK) &&
                           CommitTransaction(nullptr) == SQLITE_OK;
            }
            if (!upgraded) {
                std::fprintf(stderr, "tovix: the catalogue %s could not be brought up to date: %s\n",
                             catalogPath->CStr(), GetErrorText(nullptr) ? GetErrorText(nullptr) : "stopped");
                RollbackTransaction(nullptr);
            }
        }
        if (upgraded) {   // a file that could not be upgraded is left as it was
            CreateIndexes();
            CreateKeywordText();
        }
        BackupDueOn(nullptr);   // stores the first reminder day on a new file
    }
    Close(nullptr);
    return upgraded;
}

bool CMainCatalog::ReplaceOutdatedTrigger(const FilterCountSchema::Statement& statement)
{
    if (!FilterCountSchema::IsTrigger(statement))
        return true;
    // SQLite keeps the text it was given, less "IF NOT EXISTS".
    std::string stored = statement.sql;
    if (const size_t at = stored.find("IF NOT EXISTS "); at != std::string::npos)
        stored.erase(at, std::strlen("IF NOT EXISTS "));
    const std::optional<int64_t> same = QueryInt64(
        "SELECT count(*) FROM sqlite_master WHERE type='trigger' AND name=? AND sql=?", {statement.name, stored},
        nullptr);
    if (!same)
        return false;
    if (*same > 0)
        return true;
    // Its kept counts stay right: every form of the triggers kept them right or dropped them;
    // only the keywords were kept elsewhere by older forms, and are counted again.
    return ExecText(("DROP TRIGGER IF EXISTS " + statement.name).c_str(), nullptr) == SQLITE_OK &&
           ExecText("DELETE FROM filtercount_field WHERE field='keywords'", nullptr) == SQLITE_OK;
}

bool CMainCatalog::AddMissingColumns()
{
    size_t added = 0;
    for (const char* migration : CatalogSchema::kMigrations) {
        const std::string_view text(migration);   // "alter table T ADD C ..."
        const size_t tableAt = std::strlen("alter table ");
        const size_t tableEnd = text.find(' ', tableAt);
        const size_t columnAt = text.find(" ADD ", tableEnd) + 5;
        const std::string table(text.substr(tableAt, tableEnd - tableAt));
        const std::string column(text.substr(columnAt, text.find(' ', columnAt) - columnAt));
        const std::optional<int64_t> present =
            QueryInt64("SELECT count(*) FROM pragma_table_info(?) WHERE name=?", {table, column}, nullptr);
        if (!present)
            return false;
        if (*present > 0)
            continue;
        if (ExecText(migration, nullptr) != SQLITE_OK)
            return false;
        ++added;
        if (StepHook() && !StepHook()(added))
            return false;
    }
    return true;
}

int CMainCatalog::CreateIndexes()
{
    int rc = SQLITE_OK;
    for (const auto& index : CatalogSchema::kIndexes)
        rc = ExecText(index.sql, nullptr);
    return rc;
}

bool CMainCatalog::HasSchemaEntry(DbConnection* conn, const char* type, const char* name)
{
    const std::optional<int64_t> found =
        QueryInt64("SELECT count(*) FROM sqlite_master WHERE type=? AND name=?", {type, name}, conn);
    return found && *found > 0;
}

bool CMainCatalog::HasKeywordText(DbConnection* conn)
{
    return HasSchemaEntry(conn, "table", "exifiptc_keywordtext");
}

bool CMainCatalog::HasSearchHitIndex(DbConnection* conn)
{
    return HasSchemaEntry(conn, "index", "idx_files_searchhit");
}

int CMainCatalog::CreateKeywordText()
{
    // Once per file, in one transaction with its rows and triggers (a file made before it gets it
    // here; a million rows take a few seconds, once). Another program opening the file at the
    // same moment waits for the write lock and then finds it made.
    int rc = BeginTransaction(nullptr);
    if (rc != SQLITE_OK)
        return rc;
    const std::optional<int64_t> ordinary = QueryInt64(
        "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='exifiptc' AND sql NOT LIKE 'CREATE VIRTUAL%'",
        {}, nullptr);
    if (!ordinary || *ordinary == 0 || HasKeywordText(nullptr))
        return RollbackTransaction(nullptr);
    rc = ExecText(CatalogSchema::kKeywordText, nullptr);
    if (rc == SQLITE_OK)
        rc = ExecText(CatalogSchema::kKeywordTextFill, nullptr);
    for (const auto& trigger : CatalogSchema::kKeywordTextTriggers)
        if (rc == SQLITE_OK)
            rc = ExecText(trigger.sql, nullptr);
    if (rc != SQLITE_OK) {
        RollbackTransaction(nullptr);
        return rc;
    }
    return CommitTransaction(nullptr);
}

int CMainCatalog::OpenConnection(DbConnection* conn)
{
    return OpenByFlags(catalogPath->CStr(), conn);
}

int CMainCatalog::CloseConnection(DbConnection* conn)
{
    return CloseByFlags(conn);
}

int CMainCatalog::Vacuum(DbConnection* conn)
{
    return ExecText("vacuum", conn);
}

bool CMainCatalog::VacuumOnOwnConnection(bool useOwnConnection)
{
    if (!useOwnConnection)
        return false;
    CScopedConnection own(this);
    return own.IsOpen() && ExecText("VACUUM", own.get()) == SQLITE_OK;
}

int CMainCatalog::Reindex(DbConnection* conn)
{
    if (!conn)
        return 1;
    for (const auto& index : CatalogSchema::kIndexes) {
        int rc = ExecText((std::string("reindex ") + index.name).c_str(), conn);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

int CMainCatalog::Analyze(DbConnection* conn)
{
    if (!conn)
        return 1;
    int rc = ExecText("analyze;", conn);
    if (rc != SQLITE_OK)
        return rc;
    return ExecText("analyze sqlite_master;", conn);
}

int CMainCatalog::CheckIntegrity(DbConnection* conn)
{
    try {
        if (ExecText("PRAGMA integrity_check(1);", conn) != SQLITE_OK)
            return 1;
        if (RowCount(conn) == 0)
            return 0;
        return EqualsNoCase(NextRow(true, conn)->Text(0), "ok") ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int64_t CMainCatalog::TodayDayNumber()
{
    std::unique_ptr<CStringObject> today(NowText(false));
    const char* text = today->CStr();   // YYYY-MM-DD
    int64_t year = std::atoi(text), month = std::atoi(text + 5), day = std::atoi(text + 8);
    return year * 365 + month * 31 + day;
}

bool CMainCatalog::IsBackupDue()
{
    CScopedConnection own(this, true);
    return own.IsOpen() && BackupDueOn(own.get());
}

bool CMainCatalog::BackupDueOn(DbConnection* conn)
{
    if (Query("SELECT id,value FROM misc WHERE name='tovixmaincatalog'", {}, conn) != SQLITE_OK)
        return false;
    if (RowCount(conn) == 0) {
        Query("INSERT INTO misc (name,value) VALUES ('tovixmaincatalog',?)",
              {TodayDayNumber() + kFirstBackupReminderDays}, conn);
        return false;
    }
    int64_t dueDay = NextRow(true, conn)->Int64(1);
    return TodayDayNumber() >= dueDay;
}

void CMainCatalog::ScheduleNextBackup(int32_t days)
{
    CScopedConnection own(this, true);
    if (own.IsOpen())
        Query("update misc SET value=? WHERE name='tovixmaincatalog'", {TodayDayNumber() + days}, own.get());
}

int CMainCatalog::RunOnOwnConnection(const char* sql, std::initializer_list<SqlArg> args, bool write,
                                     int64_t* firstValue)
{
    CScopedConnection own(this, write);
    if (!own.IsOpen())
        return SQLITE_CANTOPEN;
    int rc = Query(sql, args, own.get());
    if (rc == SQLITE_OK && firstValue && RowCount(own.get()) == 1)
        *firstValue = NextRow(true, own.get())->Int64(0);
    return rc;
}
