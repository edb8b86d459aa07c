// Accounts of the web image server. The password column holds a salted PBKDF2 hash
// (CPasswordHash), never the password; listings leave the password out.
#include "catalogue/CMainCatalog.h"
#include "catalogue/WebUserEntry.h"
#include "core/CPasswordHash.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// A null object and an object without characters both become an empty string, because std::string
// must not be built from a null pointer.
std::string TextOf(const CStringObject* text)
{
    return text && text->CStr() ? std::string(text->CStr()) : std::string();
}
}

// Runs one select, then turns each row into a new WebUserEntry and adds it to the list. The result
// is the code of the query, so an empty table and a null list are no errors in themselves.
int CMainCatalog::ListWebUsers(DbConnection* conn, CPtrList* list)
{
    // The order of these columns is what the loop relies on: id is read as column 0 and numlogin
    // as column 7. A column added in the middle shifts the indices below.
    const int rc = Query("select id, createdate, lastlogindate, accountname, comment, bytesserved, activated, "
                         "numlogin from webuser order by lower(accountname);",
                         {}, conn);
    const int32_t rows = rc == SQLITE_OK ? RowCount(conn) : 0;
    if (!list || rows == 0)
        return rc;
    for (int32_t i = 0; i < rows; ++i) {
        // The first argument is true for row 0 only, which starts the walk through the result.
        DbRowBlock* row = NextRow(i == 0, conn);
        auto* entry = new WebUserEntry;
        // Clears the fields that no column fills. This works only while WebUserEntry stays plain
        // data without constructors or virtual methods.
        std::memset(entry, 0, sizeof *entry);
        entry->id = row->Int64(0);
        // snprintf cuts a text that is too long for its field and still terminates it.
        std::snprintf(entry->created, sizeof entry->created, "%s", row->Text(1));
        std::snprintf(entry->lastLogin, sizeof entry->lastLogin, "%s", row->Text(2));
        std::snprintf(entry->accountName, sizeof entry->accountName, "%s", row->Text(3));
        std::snprintf(entry->comment, sizeof entry->comment, "%s", row->Text(4));
        entry->bytesServed = row->Int64(5);
        entry->active = row->Int(6);
        entry->logins = row->Int(7);
        list->Add(entry);
    }
    list->SetIndexed(true);
    list->BuildIndex();
    return rc;
}

// Takes over both objects and deletes them on every path, also when it fails. The account starts
// with activated 0 until SetWebUserActive changes it.
int CMainCatalog::AddWebUser(DbConnection* conn, CStringObject* accountName, CStringObject* password)
{
    std::unique_ptr<CStringObject> name(accountName), secret(password);
    if (!name || !secret)
        return 1;
    // An empty hash means that hashing failed. Nothing is inserted then, so no account gets an
    // empty password column.
    const std::string hash = CPasswordHash::Hash(secret->CStr());
    if (hash.empty())
        return 1;
    std::unique_ptr<CStringObject> now(NowText(true));
    return Query("insert into webuser (createdate,accountname,password,activated) values (?,?,?,0);",
                 {TextOf(now.get()), TextOf(name.get()), hash}, conn);
}

// Takes over the value and deletes it on every path. The field name only selects one of two fixed
// statements and never becomes part of the SQL; "username" stands for the column accountname.
int CMainCatalog::UpdateWebUser(DbConnection* conn, int64_t id, const char* field, CStringObject* value)
{
    std::unique_ptr<CStringObject> text(value);
    if (!field || !*field)
        return 1;
    if (std::strcmp(field, "username") == 0)
        return Query("update webuser set accountname=? WHERE id=?", {TextOf(text.get()), id}, conn);
    if (std::strcmp(field, "password") == 0) {
        const std::string hash = CPasswordHash::Hash(text ? text->CStr() : "");
        if (hash.empty())
            return 1;
        return Query("update webuser set password=? WHERE id=?", {hash, id}, conn);
    }
    return 1;   // an unknown field changes nothing
}

// Returns the id of the first account, by ascending id, whose name and password both fit, or -1.
// Several rows may share a name: if accounts 4 and 9 do and the password fits only 9, row 4 leaves
// found at -1 and row 9 sets it to 9.
int64_t CMainCatalog::VerifyWebUserPassword(DbConnection* conn, const char* accountName, const char* password)
{
    if (!accountName || !password)
        return -1;
    int64_t found = -1;
    std::string stored;
    ForEachRow("select id, password from webuser where accountname=? order by id", {accountName}, conn,
               [&](const SqlRowView& row) {
                   // Once an account is found, the test of found skips the costly Verify for the
                   // remaining rows.
                   if (found < 0 && CPasswordHash::Verify(password, row.Text(1))) {
                       found = row.Int64(0);
                       stored = row.Text(1);
                   }
               });
    // A hash of fewer rounds than today's is replaced while the password is at hand; only if
    // nobody changed it in the meantime.
    if (found >= 0 && CPasswordHash::IsWeak(stored.c_str())) {
        // The outcome of this replacement does not affect the result: the password has already
        // been verified, and the old hash simply stays if hashing fails.
        const std::string hash = CPasswordHash::Hash(password);
        if (!hash.empty())
            Query("update webuser set password=? WHERE id=? and password=?", {hash, found, stored}, conn);
    }
    return found;
}

// The sum is formed inside the statement, so no count read earlier can overwrite a newer one. The
// column must already hold a number, since null plus a number stays null in SQL.
int CMainCatalog::AddBytesServed(DbConnection* conn, int64_t id, int64_t bytes)
{
    return Query("update webuser set bytesserved=bytesserved+? WHERE id=?", {bytes, id}, conn);
}

// Replaces the count instead of adding to it; 0 starts it afresh.
int CMainCatalog::SetBytesServed(DbConnection* conn, int64_t id, int64_t bytes)
{
    return Query("update webuser set bytesserved=? WHERE id=?", {bytes, id}, conn);
}

int CMainCatalog::SetWebUserActive(DbConnection* conn, int64_t id, int32_t active)
{
    return Query("update webuser set activated=? WHERE id=?", {active, id}, conn);
}

int CMainCatalog::DeleteWebUser(DbConnection* conn, int64_t id)
{
    return Query("delete from webuser where id=?", {id}, conn);
}
