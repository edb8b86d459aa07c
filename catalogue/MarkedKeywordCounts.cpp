/*
 * Reads the keyword counts from the kept rows when the marked pictures are a whole scope of the
 * requested list type, and otherwise has the catalogue count the marked keys. One query both tests
 * whether the counts are filled and fetches them. Its records gather in a local list and reach the
 * target only once the query has succeeded.
 */
#include "catalogue/MarkedKeywordCounts.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/IdTextRecord.h"
#include "core/AsciiText.h"
#include "core/CMarkedKeys.h"
#include "core/CPtrList.h"

#include <sqlite3.h>

namespace MarkedKeywordCounts
{
int Count(CMainCatalog& catalogue, DbConnection* conn, int32_t typeOfList, const CMarkedKeys& marked,
          CPtrList* target)
{
    const CMarkedKeys::WholeScope* scope = marked.AllOf();
    if (!scope || scope->kind != typeOfList)
        return catalogue.CountKeywordsOfImages(conn, typeOfList, marked.Keys(), target);
    // The keyword rows of a kept scope, or a row without a keyword when it keeps none; nothing
    // when its keywords are not kept (then the marked keys are counted).
    CPtrList kept(true);
    bool keptCounts = false;
    const SqlArg args[] = {SqlArg(scope->kind), SqlArg(scope->id)};
    const int rc = catalogue.ForEachRowArgs(
        "select w.keyword,w.links from filtercount_field k left join filtercount_keyword w on w.mode=k.mode and "
        "w.scope=k.scope and w.links>0 where k.mode=? and k.scope=? and k.field='keywords' and k.filled=1 order by "
        "w.keyword",
        args, 2, conn, [&](const SqlRowView& row) {
            // The left join gives a filled scope without linked keywords one row with a null
            // keyword. Any row therefore proves the counts are kept, and only no row at all leads
            // to counting the keys.
            keptCounts = true;
            if (row.IsNull(0))
                return;
            auto* record = new IdTextRecord;
            record->id = row.Int64(1);
            ascii::CopyBounded(record->text, row.Text(0), sizeof record->text - 1);
            kept.Add(record);
        });
    if (rc != SQLITE_OK)
        return rc;
    if (!keptCounts)
        return catalogue.CountKeywordsOfImages(conn, typeOfList, marked.Keys(), target);
    if (target) {
        target->TakeAllFrom(kept);
        target->SetIndexed(true);
        target->BuildIndex();
    }
    return SQLITE_OK;
}
}
