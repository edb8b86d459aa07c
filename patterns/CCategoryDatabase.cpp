/*
 * Builds the SQLite schema of the pattern classifier and carries out the operations on category
 * rows. The constructor fixes the file path and creates the tables; after that, the self-contained
 * methods begin with an OwnHandle and give up when it is not ok. Writers such as DeleteCategory
 * add a WriteScope and report success only once Commit has worked. The scope is declared after the
 * handle, so it is destroyed first, while the handle is still held. ListCategoriesByName is
 * different: it opens nothing and needs a connection that is already open.
 */
#include "patterns/CCategoryDatabase.h"

#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "patterns/CCategoryDatabaseScopes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// kategoriendaten and weakclassis refer to a row here through kategorieindex, but no foreign key
// is declared, so deleting or copying a category must handle all three tables in code.
// clfsperstage and arr_theta hold one number per stage, and numstages says how many.
const char kCategoriesTable[] =
    "CREATE TABLE IF NOT EXISTS kategorien ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0,"
    "aktiviert INTEGER NOT NULL default 1,"
    "kategoriename varchar (512) NOT NULL default '',"
    "datumangelegt datetime default '0000-00-00 00:00:00',"
    "algo INTEGER NOT NULL default 1,"
    "berechnet INTEGER NOT NULL default 0,"
    "numfeatures INTEGER NOT NULL default 0,"
    "xmlimported INTEGER NOT NULL default 0,"
    "numstages INTEGER NOT NULL default 0,"
    "clfsperstage blob default 'xxxx',"
    "klocked INTEGER NOT NULL default 0,"
    "traintime INTEGER NOT NULL default 0,"
    "traindatum datetime default '0000-00-00 00:00:00',"
    "arr_theta blob default 'xxxx')";

// One row per weak classifier, addressed by category, stage and position in the stage. The blob
// defaults are four-byte texts, so a blob that was never written differs in size from a real value
// of 8 or 16 bytes.
const char kWeakClassifiersTable[] =
    "CREATE TABLE IF NOT EXISTS weakclassis ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0,"
    "kategorieindex INTEGER NOT NULL default 0,"
    "stageindex INTEGER NOT NULL default 0,"
    "weakindex INTEGER NOT NULL default 0,"
    "theta blob default 'xxxx',"
    "parity INTEGER NOT NULL default 0,"
    "arr_rect1 blob default 'xxxx',"
    "weight1 blob default 'xxxx',"
    "arr_rect2 blob default 'xxxx',"
    "weight2 blob default 'xxxx',"
    "alpha blob default 'xxxx')";

// ignorieren = 1 marks a counter-example, which is how ListCategoryRows counts them. The default
// region 0, 0, 25, 25 has the size of the trainer's window.
const char kSamplesTable[] =
    "CREATE TABLE IF NOT EXISTS kategoriendaten ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0,"
    "kategorieindex INTEGER NOT NULL default 0,"
    "aktiviert INTEGER NOT NULL default 1,"
    "ignorieren INTEGER NOT NULL default 0,"
    "colorimage_data blob default 'xxxx',"
    "colorimage_numbytes INTEGER NOT NULL default 0,"
    "swimage_data blob default 'xxxx',"
    "swimage_numbytes INTEGER NOT NULL default 0,"
    "image_breite INTEGER NOT NULL default 0,"
    "image_hoehe INTEGER NOT NULL default 0,"
    "left INTEGER NOT NULL default 0,"
    "top INTEGER NOT NULL default 0,"
    "right INTEGER NOT NULL default 25,"
    "bottom INTEGER NOT NULL default 25,"
    "bildname varchar (1024) NOT NULL default '',"
    "dateiname text NOT NULL default '',"
    "datumangelegt datetime default '0000-00-00 00:00:00')";

const char kSettingsTable[] =
    "CREATE TABLE IF NOT EXISTS misc ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0,"
    "name  varchar(512) NOT NULL default 'xxx',"
    "value varchar(512) NOT NULL default 'xxx')";

// The weakclassis index covers the three columns that LoadWeakClassifiers filters by; LoadModel
// runs that lookup once per weak classifier, so without it each one would scan the table.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS kategoriendatenindex ON kategoriendaten ( kategorieindex )",
    "CREATE INDEX IF NOT EXISTS weakclassisindex2 ON weakclassis ( kategorieindex,stageindex,weakindex )",
    "CREATE INDEX IF NOT EXISTS kategoriendatenindex2 ON kategoriendaten ( id,kategorieindex )",
};

// ListCategoryRows reads these columns by position (0 = id, 4 = berechnet, 9 = numstages), so a
// column added or moved here must be matched there. The trailing space lets the callers append
// their ORDER BY.
const char kCategoryColumns[] =
    "SELECT id,aktiviert,kategoriename,datumangelegt,berechnet,numfeatures,klocked,traintime,traindatum,numstages "
    "FROM kategorien ";

// Cuts the text to N - 1 characters and treats null as empty. strncpy writes no terminator when
// the source fills the space, hence the explicit one.
template <size_t N>
void CopyText(char (&target)[N], const char* text)
{
    std::strncpy(target, text ? text : "", N - 1);
    target[N - 1] = 0;
}

// No value, as after a missing row, counts as false, and so does a stored number other than 1.
bool IsOne(std::optional<int64_t> value)
{
    return value && *value == 1;
}
}   // namespace

// Takes over the directory and frees it on return. "/data" and "/data/" both give
// "/data/category.db"; a null or empty directory gives "/category.db". The empty test must come
// first, because back() on an empty string is undefined.
CCategoryDatabase::CCategoryDatabase(CStringObject* directory)
{
    std::unique_ptr<CStringObject> folder(directory);
    path = folder && folder->CStr() ? folder->CStr() : "";
    if (path.empty() || path.back() != '/')
        path += '/';
    path += kFileName;
    CreateSchema();
}

CCategoryDatabase::~CCategoryDatabase() = default;

int CCategoryDatabase::Open()
{
    return CSqliteDatabase::Open(new CStringObject(path.c_str()), nullptr);
}

void CCategoryDatabase::Close()
{
    CSqliteDatabase::Close(nullptr);
}

int CCategoryDatabase::OpenConnection(DbConnection* conn)
{
    return OpenByFlags(path.c_str(), conn);
}

int CCategoryDatabase::CloseConnection(DbConnection* conn)
{
    return CloseByFlags(conn);
}

// Needs the tables to exist, so CreateSchema calls it after creating the two that are indexed.
void CCategoryDatabase::CreateIndexes()
{
    for (const char* statement : kIndexes)
        ExecText(statement, nullptr);
}

// Can run on every start: the CREATE statements skip what exists. They also leave an existing
// table as it is, so a new column in the texts above does not reach older files without a
// migration step here.
bool CCategoryDatabase::CreateSchema()
{
    OwnHandle own(*this);
    if (!own.ok)
        return true;
    ExecText(kCategoriesTable, nullptr);
    ExecText(kWeakClassifiersTable, nullptr);
    ExecText(kSamplesTable, nullptr);
    CreateIndexes();
    ExecText(kSettingsTable, nullptr);
    if (Query("SELECT id,value FROM misc where name='version'", {}, nullptr) != SQLITE_OK)
        return true;
    // A file without a version row gets one inserted; a file with another version number is
    // migrated and then stamped, and a current one is left alone.
    if (RowCount(nullptr) > 0) {
        if (NextRow(true, nullptr)->Int(1) != kVersion) {
            // Versions before 10 had an index that 10 replaced.
            ExecText("DROP INDEX weakclassisindex", nullptr);
            Query("UPDATE misc SET value=? WHERE name='version'", {std::to_string(kVersion)}, nullptr);
        }
    } else {
        Query("INSERT INTO misc (name,value) VALUES ('version', ?)", {std::to_string(kVersion)}, nullptr);
    }
    return true;
}

// No WriteScope here, because SQLite refuses VACUUM inside a transaction. For the same reason a
// caller must not have one running on the own handle.
bool CCategoryDatabase::Vacuum()
{
    OwnHandle own(*this);
    if (own.ok)
        ExecText("VACUUM", nullptr);
    return true;
}

std::string CCategoryDatabase::NowString()
{
    std::unique_ptr<CStringObject> now(NowText(true));
    return now && now->CStr() ? now->CStr() : "0000-00-00 00:00:00";
}

// Picks the parts out by fixed positions: "2021-03-05 14:07:09" becomes "14:07 05.03.2021". The
// length test of 19 keeps every substr start within the string, since substr throws beyond the
// end. The all-zero date is the column default and means there is no training date yet.
std::string CCategoryDatabase::TrainingDateText(const char* stored)
{
    if (!stored || std::strlen(stored) != 19 || std::strcmp(stored, "0000-00-00 00:00:00") == 0)
        return "-";
    const std::string s(stored);
    return s.substr(11, 2) + ":" + s.substr(14, 2) + " " + s.substr(8, 2) + "." + s.substr(5, 2) + "." + s.substr(0, 4);
}

// --- categories ---

bool CCategoryDatabase::AddCategory(const char* name, int64_t* newId)
{
    OwnHandle own(*this);
    if (!own.ok || !name)
        return false;
    WriteScope write(*this, nullptr);
    if (!write.ok || Query("INSERT INTO kategorien (kategoriename,datumangelegt) VALUES (?, ?)", {name, NowString()},
                           nullptr) != SQLITE_OK)
        return false;
    // The id is read before the commit, but handed to the caller only after it, so newId stays
    // untouched when the insert does not last.
    const int64_t id = LastInsertRowId(nullptr);
    if (id < 1 || !write.Commit())
        return false;
    if (newId)
        *newId = id;
    return true;
}

int32_t CCategoryDatabase::CountCategories()
{
    OwnHandle own(*this);
    return own.ok ? int32_t(QueryInt64("SELECT COUNT(*) FROM kategorien", {}, nullptr).value_or(0)) : 0;
}

// Runs in two passes. The first turns the result rows into entries of the owning list; the second
// adds the sample counts, so that no further query goes over the connection while NextRow is still
// walking the category rows. Entry can be any record with these field names.
template <typename Entry>
CPtrList* CCategoryDatabase::ListCategoryRows(const char* sql, DbConnection* conn)
{
    if (Query(sql, {}, conn) != SQLITE_OK || RowCount(conn) < 1)
        return nullptr;
    auto* list = new CPtrList(true, new CRecordDeleter<Entry>());
    for (DbRowBlock* row = NextRow(true, conn); row; row = NextRow(false, conn)) {
        auto* entry = new Entry();
        entry->identifier = row->Int(0);
        entry->active = decltype(entry->active)(row->Int(1));
        CopyText(entry->name, row->Text(2));
        entry->trained = row->Int(4);
        entry->featureCount = row->Int(5);
        entry->locked = row->Int(6);
        entry->trainingTime = row->Int(7);
        CopyText(entry->trainingDate, TrainingDateText(row->Text(8)).c_str());
        entry->stageCount = row->Int(9);
        list->Add(entry);
    }
    for (auto* entry = static_cast<Entry*>(list->Iterate(true)); entry; entry = static_cast<Entry*>(list->Iterate(false))) {
        if (entry->identifier < 1)
            continue;
        // sampleCount includes the counter-examples, as only the second query filters by
        // ignorieren. A failed count leaves the field as the new entry had it.
        if (auto n = QueryInt64("SELECT COUNT(id) FROM kategoriendaten WHERE kategorieindex=?", {int64_t(entry->identifier)}, conn))
            entry->sampleCount = int32_t(*n);
        if (auto n = QueryInt64("SELECT COUNT(id) FROM kategoriendaten WHERE kategorieindex=? AND ignorieren=1",
                                {int64_t(entry->identifier)}, conn))
            entry->counterExampleCount = int32_t(*n);
    }
    return list;
}

CPtrList* CCategoryDatabase::ListCategories()
{
    OwnHandle own(*this);
    return own.ok ? ListCategoryRows<CategoryRecord>((std::string(kCategoryColumns) + "ORDER BY id ASC").c_str(), nullptr)
                  : nullptr;
}

// A null conn means the own handle, which the caller must have opened already. lower() in stock
// SQLite folds ASCII letters only, so names beginning with an umlaut sort after z.
CPtrList* CCategoryDatabase::ListCategoriesByName(DbConnection* conn)
{
    if (conn ? !conn->handle : !handle)
        return nullptr;
    return ListCategoryRows<CategoryListEntry>((std::string(kCategoryColumns) + "ORDER BY lower(kategoriename)").c_str(),
                                               conn);
}

CStringObject* CCategoryDatabase::GetCategoryName(int32_t id)
{
    OwnHandle own(*this);
    if (!own.ok)
        return nullptr;
    DbRowBlock* row = QueryFirstRow("SELECT kategoriename FROM kategorien WHERE id=?", {id}, nullptr);
    return row ? new CStringObject(row->Text(0)) : nullptr;
}

// An UPDATE that matches no row is still a success for SQLite, so true does not prove that the id
// exists. The same holds for the setters below.
bool CCategoryDatabase::RenameCategory(int64_t id, const char* name)
{
    OwnHandle own(*this);
    return own.ok && name &&
           Query("UPDATE kategorien SET kategoriename=? where id=?", {name, id}, nullptr) == SQLITE_OK;
}

bool CCategoryDatabase::DeleteCategory(int32_t id)
{
    OwnHandle own(*this);
    if (!own.ok)
        return false;
    // The three deletes form one transaction: returning before Commit reports failure, and the
    // samples and weak classifiers are not touched unless the category statement went through.
    WriteScope write(*this, nullptr);
    if (!write.ok || Query("DELETE FROM kategorien where id=?", {id}, nullptr) != SQLITE_OK)
        return false;
    if (Query("DELETE FROM kategoriendaten where kategorieindex=?", {id}, nullptr) != SQLITE_OK ||
        Query("DELETE FROM weakclassis where kategorieindex=?", {id}, nullptr) != SQLITE_OK)
        return false;
    return write.Commit();
}

namespace
{
// The flag and value columns that the setters below write, by a fixed list.
enum class FlagColumn { Trained, XmlImported, Locked };
// A column name cannot be bound as a parameter, so whole statements are chosen from a fixed list
// instead of being put together from text.
const char* FlagUpdate(FlagColumn column)
{
    switch (column) {
    case FlagColumn::Trained: return "UPDATE kategorien SET berechnet=? where id=?";
    case FlagColumn::XmlImported: return "UPDATE kategorien SET xmlimported=? where id=?";
    case FlagColumn::Locked: return "UPDATE kategorien SET klocked=? where id=?";
    }
    return "";
}
}   // namespace

bool CCategoryDatabase::SetTrained(int32_t id, bool flag)
{
    OwnHandle own(*this);
    return own.ok && Query(FlagUpdate(FlagColumn::Trained), {flag ? 1 : 0, id}, nullptr) == SQLITE_OK;
}

bool CCategoryDatabase::IsTrained(int32_t id)
{
    OwnHandle own(*this);
    return own.ok && IsOne(QueryInt64("SELECT berechnet FROM kategorien WHERE id=?", {id}, nullptr));
}

bool CCategoryDatabase::SetXmlImported(int32_t id, bool flag)
{
    OwnHandle own(*this);
    return own.ok && Query(FlagUpdate(FlagColumn::XmlImported), {flag ? 1 : 0, id}, nullptr) == SQLITE_OK;
}

bool CCategoryDatabase::GetXmlImported(int32_t id)
{
    OwnHandle own(*this);
    return own.ok && IsOne(QueryInt64("SELECT xmlimported FROM kategorien WHERE id=?", {id}, nullptr));
}

bool CCategoryDatabase::SetFeatureCount(int32_t id, int32_t count)
{
    OwnHandle own(*this);
    return own.ok && Query("UPDATE kategorien SET numfeatures=? WHERE id=?", {count, id}, nullptr) == SQLITE_OK;
}

// Stamps the training date together with the duration; ListCategoryRows later shows that date
// through TrainingDateText.
bool CCategoryDatabase::SetTrainTime(int32_t id, int32_t seconds)
{
    OwnHandle own(*this);
    return own.ok && Query("UPDATE kategorien SET traintime=?, traindatum=? WHERE id=?", {seconds, NowString(), id},
                           nullptr) == SQLITE_OK;
}

bool CCategoryDatabase::IsLocked(int32_t id)
{
    OwnHandle own(*this);
    return own.ok && IsOne(QueryInt64("SELECT klocked FROM kategorien WHERE id=? LIMIT 1", {id}, nullptr));
}

bool CCategoryDatabase::SetLocked(int32_t id, bool flag)
{
    OwnHandle own(*this);
    if (!own.ok)
        return false;
    WriteScope write(*this, nullptr);
    return write.ok && Query(FlagUpdate(FlagColumn::Locked), {flag ? 1 : 0, id}, nullptr) == SQLITE_OK &&
           write.Commit();
}
