// The benchmarks' large catalogue: 200,000 files in 20 folders of 10,000, each with its
// metadata row, written with plain SQLite into a catalogue file the program made.
#pragma once

#include <sqlite3.h>

#include <string>

inline void FillLargeCatalogue(const char* catalogPath)
{
    sqlite3* db = nullptr;
    sqlite3_open(catalogPath, &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "INSERT INTO medien (foldername) VALUES ('/media/big')", nullptr, nullptr, nullptr);
    sqlite3_stmt *folderInsert, *fileInsert, *exifInsert;
    sqlite3_prepare_v2(db, "INSERT INTO folder (medien_id,depth,foldername) VALUES (1,1,?)", -1, &folderInsert, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO files (medien_id,folder_id,filename,orig_breite,orig_hoehe,imagedata) "
                           "VALUES (1,?,?,4000,3000,zeroblob(2000))", -1, &fileInsert, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO exifiptc (files_id,datum,cameramake,keywords,rating,farblabel,"
                           "caption_abstract) VALUES (?,'2013:03:05 10:00:00','NIKON','Sea, Sun',3,1,"
                           "'A caption of some length for every picture')", -1, &exifInsert, nullptr);
    for (int f = 0; f < 20; ++f) {
        std::string dir = "/media/big/folder" + std::to_string(f);
        sqlite3_bind_text(folderInsert, 1, dir.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(folderInsert);
        sqlite3_reset(folderInsert);
        sqlite3_int64 folderId = sqlite3_last_insert_rowid(db);
        for (int i = 0; i < 10000; ++i) {
            std::string path = dir + "/IMG_" + std::to_string(i) + ".JPG";
            sqlite3_bind_int64(fileInsert, 1, folderId);
            sqlite3_bind_text(fileInsert, 2, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(fileInsert);
            sqlite3_reset(fileInsert);
            sqlite3_bind_int64(exifInsert, 1, sqlite3_last_insert_rowid(db));
            sqlite3_step(exifInsert);
            sqlite3_reset(exifInsert);
        }
    }
    sqlite3_finalize(folderInsert);
    sqlite3_finalize(fileInsert);
    sqlite3_finalize(exifInsert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
