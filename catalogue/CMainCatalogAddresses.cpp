// The e-mail dialog's address book and the history of sent images.
#include "catalogue/AddressBookEntry.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/SqlLikePattern.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// A null object and one without text both become an empty string, so the queries below are given
// empty text for a missing name or address.
std::string TextOf(const CStringObject* text)
{
    return text && text->CStr() ? std::string(text->CStr()) : std::string();
}

// Addresses are kept and compared in lower case (ASCII, as SQLite's lower() does).
std::string LowerEmail(const CStringObject* email)
{
    std::string text = TextOf(email);
    // The cast matters because tolower accepts only unsigned char values and EOF; a byte above 127
    // in a signed char would reach it as a negative number.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

using Owned = std::unique_ptr<CStringObject>;

// The size N is deduced from the array itself, so a plain pointer does not compile here. Text
// longer than N - 1 bytes is cut, the result is terminated, and null gives an empty field.
template <size_t N> void CopyCut(char (&field)[N], const char* text)
{
    std::snprintf(field, N, "%s", text ? text : "");
}

// Appends one entry per row: id, first name, last name, e-mail, width, height[, selected,
// mails sent, images sent].
void AppendEntries(CMainCatalog& catalog, DbConnection* conn, CPtrList* list, bool withCounters)
{
    // Reads the result that the caller's query has just left on this connection, so no other query
    // may run on it between the two.
    const int32_t rows = catalog.RowCount(conn);
    for (int32_t i = 0; i < rows; ++i) {
        DbRowBlock* row = catalog.NextRow(i == 0, conn);
        auto* entry = new AddressBookEntry;
        // Zeroing the raw bytes only works while AddressBookEntry stays plain data; a member with
        // a constructor, such as std::string, would be corrupted.
        std::memset(entry, 0, sizeof *entry);
        entry->id = row->Int64(0);
        CopyCut(entry->firstName, row->Text(1));
        CopyCut(entry->lastName, row->Text(2));
        CopyCut(entry->email, row->Text(3));
        // The picture flag comes from the stored size alone and the blob is not read. A row with
        // width 120 and height 0 counts as having no picture.
        entry->hasPicture = row->Int(4) >= 1 && row->Int(5) >= 1 ? 1 : 0;
        // Columns 6 to 8 exist only in the query of ListAddresses. Without them the entry is
        // marked selected, because ListSelectedAddresses has already filtered on selected=1.
        entry->selected = withCounters ? (row->Int(6) != 0 ? 1 : 0) : 1;
        entry->mailsSent = withCounters ? row->Int(7) : 0;
        entry->imagesSent = withCounters ? row->Int(8) : 0;
        list->Add(entry);
    }
    // The index is built once, after the last Add, and also when there were no rows.
    list->SetIndexed(true);
    list->BuildIndex();
}
}

// Builds one of four statements from the two conditions, text filter and selected only. A null or
// empty filter means no text condition. With a null list the query still runs and only its result
// code is returned.
int CMainCatalog::ListAddresses(DbConnection* conn, CPtrList* list, const char* filter, bool selectedOnly)
{
    static constexpr const char* kColumns =
        "SELECT id,vorname,nachname,email,breite,hoehe,selected,numemailssent,numimagessent FROM addressbook ";
    static constexpr const char* kOrder = " order by lower(vorname),lower(nachname)";
    // One bound value serves all three columns through ?1. The parentheses are needed because AND
    // binds tighter than OR: without them "selected=1 and" would restrict only the vorname test,
    // and unselected contacts could match by last name or e-mail.
    static constexpr const char* kMatch =
        "(vorname like ?1 ESCAPE '\\' or nachname like ?1 ESCAPE '\\' or email like ?1 ESCAPE '\\')";
    const bool filtered = filter && *filter;
    std::string sql = kColumns;
    if (selectedOnly)
        sql += filtered ? std::string("where selected=1 and ") + kMatch : "where selected=1";
    else if (filtered)
        sql += std::string("where ") + kMatch;
    sql += kOrder;
    const std::string pattern = filtered ? ContainsLikePattern(filter) : std::string();
    // The unfiltered statement has no ?1, so it must get an empty value list.
    const int rc = filtered ? Query(sql, {pattern}, conn) : Query(sql, {}, conn);
    if (rc == SQLITE_OK && list)
        AppendEntries(*this, conn, list, true);
    return rc;
}

int CMainCatalog::ListSelectedAddresses(DbConnection* conn, CPtrList* list)
{
    // Selects just the first six columns, in the order AppendEntries expects, which is why it is
    // called with withCounters false.
    const int rc = Query("SELECT id,vorname,nachname,email,breite,hoehe FROM addressbook where selected=1 "
                         "order by lower(vorname),lower(nachname)",
                         {}, conn);
    if (rc == SQLITE_OK && list)
        AppendEntries(*this, conn, list, false);
    return rc;
}

// Matches on the e-mail alone; the names are accepted only to be freed. The stored side is lowered
// too, so a row saved in mixed case is still found. With duplicates the lowest id wins, and -1
// means no match.
int64_t CMainCatalog::FindAddressByEmail(DbConnection* conn, CStringObject* firstName, CStringObject* lastName,
                                         CStringObject* email)
{
    Owned first(firstName), last(lastName), address(email);
    const std::optional<int64_t> id =
        QueryInt64("SELECT id FROM addressbook where lower(email)=? order by id", {LowerEmail(address.get())}, conn);
    return id ? *id : -1;
}

// Inserts a contact, or overwrites the names of the one that already has this e-mail. Takes
// ownership of all three strings. An existing contact keeps its datum, since UpdateAddress does
// not set it.
int CMainCatalog::AddAddress(DbConnection* conn, CStringObject* firstName, CStringObject* lastName,
                             CStringObject* email)
{
    Owned first(firstName), last(lastName), address(email);
    // The lookup frees the strings it is given, so it gets a copy; the original address is still
    // needed for the update or insert below.
    const int64_t id = FindAddressByEmail(conn, nullptr, nullptr, new CStringObject(TextOf(address.get()).c_str()));
    // release() hands the strings over to UpdateAddress, which frees them. Passing get() instead
    // would free them twice.
    if (id >= 0)
        return UpdateAddress(conn, id, first.release(), last.release(), address.release());
    Owned today(NowText(false));
    return Query("INSERT INTO addressbook (vorname,nachname,email,datum) VALUES (?,?,?,?)",
                 {TextOf(first.get()), TextOf(last.get()), LowerEmail(address.get()), TextOf(today.get())}, conn);
}

// Replaces all three values, so a null name blanks the stored one instead of leaving it as it was.
// The strings are freed here.
int CMainCatalog::UpdateAddress(DbConnection* conn, int64_t id, CStringObject* firstName, CStringObject* lastName,
                                CStringObject* email)
{
    Owned first(firstName), last(lastName), address(email);
    return Query("UPDATE addressbook SET vorname=?, nachname=?, email=? WHERE id=?",
                 {TextOf(first.get()), TextOf(last.get()), LowerEmail(address.get()), id}, conn);
}

int CMainCatalog::SetAddressEmail(DbConnection* conn, int64_t id, CStringObject* email)
{
    Owned address(email);
    return Query("UPDATE addressbook SET email=? WHERE id=?", {LowerEmail(address.get()), id}, conn);
}

// Width and height are written along with the blob because AppendEntries and LoadAddressPicture
// decide by them whether a picture exists.
int CMainCatalog::StoreAddressPicture(DbConnection* conn, int64_t id, const uint8_t* picture, int32_t size,
                                      int32_t width, int32_t height, int32_t algo)
{
    Query("UPDATE addressbook SET breite=?, hoehe=?, algo=? WHERE id=?", {width, height, algo, id}, conn);
    return WriteBlobById("UPDATE addressbook SET imagedata = ?1 WHERE id=?2", size, picture, id, conn);
}

// Returns null when the row is missing, when either dimension is not positive, or when no blob was
// read. Width, height and algo are filled in as soon as the row is found, even if null follows;
// size is set only together with a buffer. The buffer is not freed here and passes to the caller.
uint8_t* CMainCatalog::LoadAddressPicture(DbConnection* conn, int64_t id, int32_t* size, int32_t* width,
                                          int32_t* height, int32_t* algo)
{
    DbRowBlock* row = QueryFirstRow("SELECT breite,hoehe,algo FROM addressbook where id=?", {id}, conn);
    if (!row)
        return nullptr;
    // The values are copied out before ReadBlob uses the same connection.
    const int32_t w = row->Int(0), h = row->Int(1), a = row->Int(2);
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (algo)
        *algo = a;
    if (w <= 0 || h <= 0)
        return nullptr;
    int32_t length = 0;
    uint8_t* buffer = nullptr;
    ReadBlob("addressbook", "imagedata", id, &length, &buffer, conn);
    if (buffer && size)
        *size = length;
    return buffer;
}

// Pass 0 or 1. AppendEntries shows any nonzero value as selected, but the queries compare with
// exactly 1, so a 2 would look selected and yet be left out of the selected list and its count.
int CMainCatalog::SetAddressSelected(DbConnection* conn, int64_t id, int32_t selected)
{
    return Query("UPDATE addressbook SET selected=? WHERE id=?", {selected, id}, conn);
}

int CMainCatalog::SetAllAddressesSelected(DbConnection* conn, int32_t selected)
{
    return Query("UPDATE addressbook SET selected=?", {selected}, conn);
}

int CMainCatalog::DeleteAddress(DbConnection* conn, int64_t id)
{
    return Query("DELETE FROM addressbook WHERE id=?", {id}, conn);
}

int CMainCatalog::DeleteAllAddresses(DbConnection* conn)
{
    return Query("DELETE FROM addressbook", {}, conn);
}

// The count is written only on success; otherwise the caller's variable keeps its old value, so it
// should be initialised beforehand.
int CMainCatalog::CountSelectedAddresses(DbConnection* conn, int32_t* count)
{
    const int rc = Query("SELECT COUNT(id) FROM addressbook where selected=1", {}, conn);
    if (rc == SQLITE_OK && RowCount(conn) == 1 && count)
        *count = NextRow(true, conn)->Int(0);
    return rc;
}

// The addition happens inside the statement, so no earlier read of the counter is needed that
// could be out of date.
int CMainCatalog::IncrementEmailsSent(DbConnection* conn, int64_t id)
{
    return Query("UPDATE addressbook SET numemailssent=numemailssent+1 WHERE id=?", {id}, conn);
}

int CMainCatalog::AddImagesSent(DbConnection* conn, int64_t id, int32_t count)
{
    return Query("UPDATE addressbook SET numimagessent=numimagessent+? WHERE id=?", {count, id}, conn);
}

// Stamps the image with the current time. ListSentMails groups by that time, so the images of one
// mail should go through AddSentImageAt with a shared mailTime; separate stamps could split them
// into several mails. The three strings are passed on unfreed, as AddSentImageAt owns them.
int CMainCatalog::AddSentImage(DbConnection* conn, const uint8_t* picture, int32_t algo, int32_t width,
                               int32_t height, int32_t size, int64_t recipient, CStringObject* subject,
                               CStringObject* comment, CStringObject* email)
{
    Owned now(NowText(true));
    return AddSentImageAt(conn, TextOf(now.get()).c_str(), picture, algo, width, height, size, recipient, subject,
                          comment, email);
}

int CMainCatalog::AddSentImageAt(DbConnection* conn, const char* mailTime, const uint8_t* picture, int32_t algo,
                                 int32_t width, int32_t height, int32_t size, int64_t recipient,
                                 CStringObject* subject, CStringObject* comment, CStringObject* email)
{
    Owned subjectText(subject), commentText(comment), address(email);
    // The row is created first because the blob is written by id. The e-mail is stored as given
    // here, not lowered as in the address book.
    int rc = Query("INSERT INTO sent_images (fk_addressbook_id,datum,email,subject,comment,breite,hoehe,algo) "
                   "VALUES (?,?,?,?,?,?,?,?);",
                   {recipient, mailTime ? mailTime : "", TextOf(address.get()), TextOf(subjectText.get()),
                    TextOf(commentText.get()), width, height, algo},
                   conn);
    // The new id is asked for only after a successful insert; after a failure it could belong to
    // an earlier row, whose picture would then be overwritten.
    const int64_t row = rc == SQLITE_OK ? LastInsertRowId(conn) : 0;
    if (row > 0)
        rc = WriteBlobById("UPDATE sent_images SET imagedata = ?1 WHERE id=?2;", size, picture, row, conn);
    return rc;
}

int CMainCatalog::DeleteSentImages(DbConnection* conn, int64_t recipient)
{
    // -1 clears the history of all recipients. FindAddressByEmail returns the same value for "not
    // found", so its result must be checked before it is passed here.
    if (recipient == -1)
        return Query("DELETE FROM sent_images", {}, conn);
    return Query("DELETE FROM sent_images WHERE fk_addressbook_id=?", {recipient}, conn);
}

// The maximum does not include the terminator: the target needs maximum + 1 bytes, so 512 calls
// for a field of at least 513. A null text leaves the target untouched, which reads as empty in
// ListSentMails because the entry was zeroed.
void CMainCatalog::CopyTruncated(char* target, const char* text, int32_t maximum)
{
    if (!target || !text || maximum < 0)
        return;
    const size_t length = strnlen(text, size_t(maximum));
    std::memcpy(target, text, length);
    target[length] = 0;
}

// The result points to the thread's buffer and is overwritten by the next call on that thread, so
// copy it if it must last. "2024-03-07 14:05:09" becomes "07.03.2024 14:05", or "07.03.2024"
// without the time.
const char* CMainCatalog::FormatSendDate(const char* date, bool withTime)
{
    // One buffer per thread: the e-mail dialog and its sending worker both format dates.
    thread_local char buffer[64];
    const char* text = date ? date : "";
    const size_t length = strnlen(text, 32);
    // Reads digits at fixed positions, skipping other characters and stopping at the end of the
    // text. Missing parts become 0, so an empty date gives "00.00.00".
    auto number = [&](size_t from, size_t count) {
        int value = 0;
        for (size_t i = from; i < from + count && i < length; ++i)
            if (text[i] >= '0' && text[i] <= '9')
                value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (withTime)
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%02d %02d:%02d", day, month, year, number(11, 2),
                      number(14, 2));
    else
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%02d", day, month, year);
    return buffer;
}

int CMainCatalog::ListSentMails(DbConnection* conn, CPtrList* list, int64_t recipient)
{
    // A mail is not stored as such: it is the set of a recipient's rows with the same datum. min()
    // picks one value per group for the texts.
    int rc = Query("SELECT datum, min(email), count(*) as anzahl, min(subject), min(comment) FROM sent_images "
                   "where fk_addressbook_id=? group by datum order by datum desc;",
                   {recipient}, conn);
    if (rc != SQLITE_OK || !list)
        return rc;
    const int32_t rows = RowCount(conn);
    // The mails are remembered for a second pass, because the image queries use the same
    // connection and must not run while its first result is still being read. The list holds the
    // same pointers.
    std::vector<SentMailEntry*> mails;
    for (int32_t i = 0; i < rows; ++i) {
        DbRowBlock* row = NextRow(i == 0, conn);
        auto* mail = new SentMailEntry;
        std::memset(mail, 0, sizeof *mail);
        // This copy is also the key for the image query below and for DeleteSentMail, so it has to
        // hold the stored datum in full; a cut value would match no rows.
        CopyTruncated(mail->date, row->Text(0), int32_t(sizeof mail->date - 1));
        CopyTruncated(mail->displayDate, FormatSendDate(mail->date, true), int32_t(sizeof mail->displayDate - 1));
        CopyTruncated(mail->email, row->Text(1), 512);
        mail->imageCount = row->Int(2);
        CopyTruncated(mail->subject, row->Text(3), 512);
        CopyTruncated(mail->comment, row->Text(4), 1024);
        list->Add(mail);
        mails.push_back(mail);
    }
    for (SentMailEntry* mail : mails) {
        // Tail points at the link to fill next, first the head and then the last node's next, so
        // nodes are appended in id order without walking the chain.
        SentImageNode** tail = &mail->images;
        rc = ForEachRow("SELECT id,breite,hoehe,algo FROM sent_images WHERE datum=? and fk_addressbook_id=? order by id",
                        {mail->date, recipient}, conn, [&](const SqlRowView& row) {
                            // The empty braces zero the node, which ends the chain with a null
                            // next and leaves picture null, the sign for LoadSentImageBlobs that
                            // it is not loaded yet.
                            auto* node = new SentImageNode{};
                            node->id = row.Int64(0);
                            node->width = row.Int(1);
                            node->height = row.Int(2);
                            node->algo = row.Int(3);
                            *tail = node;
                            tail = &node->next;
                        });
    }
    return rc;
}

// Fetches the pictures of a mail listed by ListSentMails. Nodes that already have one are skipped,
// so repeated calls do not load it again or lose the old buffer. The return value counts all
// nodes, including those whose blob could not be read.
int32_t CMainCatalog::LoadSentImageBlobs(DbConnection* conn, SentMailEntry* mail)
{
    if (!mail)
        return 0;
    int32_t nodes = 0;
    for (SentImageNode* node = mail->images; node; node = node->next, ++nodes) {
        if (node->picture)
            continue;
        int32_t length = 0;
        uint8_t* buffer = nullptr;
        ReadBlob("sent_images", "imagedata", node->id, &length, &buffer, conn);
        if (buffer) {
            node->picture = buffer;
            node->pictureSize = length;
        }
    }
    return nodes;
}

int CMainCatalog::ListSendDates(DbConnection* conn, int64_t recipient, int32_t* mails, int32_t* images)
{
    int32_t mailCount = 0, imageCount = 0;
    // Each row is one send time, hence one mail, and its count is the number of images. Two rows
    // with 3 and 2 images give 2 mails and 5 images.
    const int rc = ForEachRow("SELECT datum, count(*) as anzahl FROM sent_images where fk_addressbook_id=? group by 1;",
                              {recipient}, conn, [&](const SqlRowView& row) {
                                  ++mailCount;
                                  imageCount += row.Int(1);
                              });
    if (mails)
        *mails = mailCount;
    if (images)
        *images = imageCount;
    return rc;
}

// Works from the image chain, so the mail must come from ListSentMails; without images it returns
// 1, the value of SQLITE_ERROR. It stops at the first failing delete, and the entry and its nodes
// stay allocated.
int CMainCatalog::DeleteSentMail(DbConnection* conn, SentMailEntry* mail)
{
    if (!mail || !mail->images)
        return 1;
    int rc = SQLITE_OK;
    for (SentImageNode* node = mail->images; node; node = node->next) {
        // Both id and send time must match, so a row that no longer belongs to this mail is left
        // alone.
        rc = Query("delete from sent_images where id=? and datum=?", {node->id, mail->date}, conn);
        if (rc != SQLITE_OK)
            break;
    }
    return rc;
}
