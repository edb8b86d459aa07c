// Conversion of the metadata table "exifiptc" into an FTS4 full-text table of the same name,
// columns and rows, in one transaction, and the state row 'statusfts4' that records it. The
// settings-row helpers below serve every state row of "misc".
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/CBoundedCounter.h"

#include <sqlite3.h>

#include <string>

int32_t CMainCatalog::ReadMiscState(const char* name)
{
    CScopedConnection conn(this);
    int32_t state = 0;
    if (conn && Query("SELECT id,value FROM misc WHERE name=?", {name}, conn.get()) == SQLITE_OK &&
        RowCount(conn.get()) == 1)
        state = NextRow(true, conn.get())->Int(1);
    return state;
}

int CMainCatalog::WriteMiscState(DbConnection* conn, const char* name, int32_t value)
{
    int64_t id = 0;
    if (Query("SELECT id,value FROM misc WHERE name=?", {name}, conn) == SQLITE_OK && RowCount(conn) == 1)
        id = NextRow(true, conn)->Int64(0);
    if (id == 0)
        return Query("INSERT INTO misc (name,value) VALUES (?,?)", {name, value}, conn);
    return Query("update misc set value=? WHERE id=?", {value, id}, conn);
}

int32_t CMainCatalog::GetFts4Status()
{
    return ReadMiscState("statusfts4");
}

int CMainCatalog::SetFts4Status(DbConnection* conn, int32_t state)
{
    return WriteMiscState(conn, "statusfts4", state);
}

namespace
{
// The column definitions of "exifiptc" in the catalogue at hand, in its own column order
// (fresh catalogues and migrated ones differ): name, type, NOT NULL and default as declared.
std::string MetadataColumnDefinitions(CMainCatalog& catalog, DbConnection* conn)
{
    std::string columns;
    catalog.ForEachRow("PRAGMA table_info(exifiptc)", {}, conn, [&](const SqlRowView& row) {
        std::string name = row.Text(1);
        std::string quoted = "\"";
        for (char c : name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        if (!columns.empty())
            columns += ", ";
        columns += quoted;
        if (*row.Text(2))
            columns += std::string(" ") + row.Text(2);
        if (row.Int(3))
            columns += " NOT NULL";
        if (!row.IsNull(4))
            columns += std::string(" default ") + row.Text(4);
    });
    return columns;
}

bool IsFullTextTable(CMainCatalog& catalog, DbConnection* conn)
{
    const std::optional<int64_t> found = catalog.QueryInt64(
        "SELECT count(*) FROM sqlite_master WHERE type='table' and name='exifiptc' and "
        "sql LIKE 'CREATE VIRTUAL TABLE%'",
        {}, conn);
    return found && *found > 0;
}
}

int CMainCatalog::ConvertMetadataToFts4(CBoundedCounter* progress, int32_t)
{
    CScopedConnection conn(this, true);
    int done = 0;
    bool converted = false;
    if (conn) {
        // A catalogue converted before stays as it is.
        if (IsFullTextTable(*this, conn.get())) {
            done = 4;
            converted = true;
        } else {
            std::string columns = MetadataColumnDefinitions(*this, conn.get());
            const std::string statements[4] = {
                "CREATE VIRTUAL TABLE exifiptc_fts4 USING fts4 (" + columns + ")",
                "insert into exifiptc_fts4 select * from exifiptc;",
                "drop table exifiptc;",
                "ALTER TABLE exifiptc_fts4 RENAME TO exifiptc;",
            };
            if (progress) {
                progress->Set(0);
                progress->SetUpper(4);
            }
            // The trigram index of the keyword texts goes with the ordinary table (its triggers
            // go when the table is dropped); a full-text table takes no triggers to keep it.
            if (ExecText("DROP TABLE IF EXISTS exifiptc_keywordtext", conn.get()) != SQLITE_OK)
                columns.clear();
            // The rename must not check the views on "exifiptc" while that name is gone.
            ExecText("PRAGMA legacy_alter_table=ON", conn.get());
            for (int k = 0; k < 4 && !columns.empty(); ++k) {
                if (ExecText(statements[k].c_str(), conn.get()) != SQLITE_OK)
                    break;
                ++done;
                if (progress)
                    progress->Set(k);
            }
            ExecText("PRAGMA legacy_alter_table=OFF", conn.get());
            converted = done == 4 && SetFts4Status(conn.get(), 1) == SQLITE_OK;
        }
    }
    if (!converted)
        conn.RollBack();
    if (conn.Close() != SQLITE_OK && converted)
        done = 0;   // the commit failed: nothing was converted
    return done;
}
