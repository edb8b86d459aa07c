// The keyword list's counts of marked pictures: how many of them carry each keyword. Where the
// marked are every picture of a folder or virtual folder whose keywords the catalogue keeps
// counted, they are that scope's kept links, a row a keyword read instead of a link a picture.
#pragma once

#include <cstdint>

class CMainCatalog;
class CMarkedKeys;
class CPtrList;
struct DbConnection;

namespace MarkedKeywordCounts
{
// As CMainCatalog::CountKeywordsOfImages gives them for the marked keys; from a whole scope's
// kept counts one IdTextRecord a keyword in lower case (its spellings' counts together: the
// keyword list matches keywords without regard to case), in keyword order.
int Count(CMainCatalog& catalogue, DbConnection* conn, int32_t typeOfList, const CMarkedKeys& marked,
          CPtrList* target);
}
