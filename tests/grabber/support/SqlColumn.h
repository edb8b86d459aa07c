// The first column of every row of a query, read straight from a database file with sqlite3
// (NULL as "NULL"): the grabber tests look at "urls.db" from outside the program's classes.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace grabbertest {

inline std::vector<std::string> SqlColumn(const std::string& database, const std::string& sql)
{
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                values.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return values;
}

}  // namespace grabbertest
