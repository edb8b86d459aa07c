// The benchmarks' large catalogues, written with plain SQLite into a catalogue file the program
// made. The default shape is 200,000 files in 20 folders of 10,000, each with its metadata row
// (one date, one keyword text). The million-picture shape has 1,000 folders of 1,000 files,
// each with a thumbnail of the size a camera picture gets (about 5.5 KB), a date spread over
// 15 years, a rating, a colour label, a path digest and one link into a list of 2,000 keywords.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <string>

struct LargeCatalogueShape
{
    int folders = 20;
    int filesPerFolder = 10000;
    int thumbnailBytes = 2000;
    int days = 0;       // 0: every picture on 2013:03:05; else spread from 2010-01-01 over that many days
    int keywords = 0;   // 0: no keyword links; else each file links to one of that many keywords
    const char* root = "/media/big";

    int Files() const { return folders * filesPerFolder; }
};

inline LargeCatalogueShape MillionPictureShape()
{
    LargeCatalogueShape shape;
    shape.folders = 1000;
    shape.filesPerFolder = 1000;
    shape.thumbnailBytes = 5500;
    shape.days = 15 * 365;
    shape.keywords = 2000;
    return shape;
}

// The keyword of number k, as the million shape names them.
inline std::string LargeCatalogueKeyword(int k)
{
    return "Keyword" + std::to_string(k);
}

inline void FillLargeCatalogue(const char* catalogPath, const LargeCatalogueShape& shape = {})
{
    sqlite3* db = nullptr;
    sqlite3_open(catalogPath, &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
        sqlite3_stmt* medium = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO medien (foldername) VALUES (?)", -1, &medium, nullptr);
        sqlite3_bind_text(medium, 1, shape.root, -1, SQLITE_TRANSIENT);
        sqlite3_step(medium);
        sqlite3_finalize(medium);
    }
    const sqlite3_int64 mediumId = sqlite3_last_insert_rowid(db);
    sqlite3_stmt *folderInsert, *fileInsert, *exifInsert, *keywordInsert, *linkInsert;
    sqlite3_prepare_v2(db, "INSERT INTO folder (medien_id,depth,foldername,numimages) VALUES (?,1,?,?)", -1,
                       &folderInsert, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO files (medien_id,folder_id,filename,orig_breite,orig_hoehe,hash,lastwritetime,"
                           "imagedata) VALUES (?,?,?,4000,3000,?,?,zeroblob(?))", -1, &fileInsert, nullptr);
    if (shape.days > 0)
        sqlite3_prepare_v2(db, "INSERT INTO exifiptc (files_id,datum,cameramake,keywords,rating,farblabel,"
                               "caption_abstract) VALUES (?1,strftime('%Y:%m:%d 10:00:00','2010-01-01','+'||?2||' days'),"
                               "'NIKON',?3,?4,?5,'A caption of some length for every picture')", -1, &exifInsert,
                           nullptr);
    else
        sqlite3_prepare_v2(db, "INSERT INTO exifiptc (files_id,datum,cameramake,keywords,rating,farblabel,"
                               "caption_abstract) VALUES (?1,'2013:03:05 10:00:00','NIKON',?3,3,1,"
                               "'A caption of some length for every picture')", -1, &exifInsert, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO exifkeywords (id,typeoflist,keyword) VALUES (?,0,?)", -1, &keywordInsert,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO exifkeywords_files (exifkeywords_id,files_id) VALUES (?,?)", -1, &linkInsert,
                       nullptr);
    for (int k = 1; k <= shape.keywords; ++k) {
        const std::string keyword = LargeCatalogueKeyword(k);
        sqlite3_bind_int(keywordInsert, 1, k);
        sqlite3_bind_text(keywordInsert, 2, keyword.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(keywordInsert);
        sqlite3_reset(keywordInsert);
    }
    {
        // The medium's own folder, the root its folders hang from as the import stores it.
        sqlite3_stmt* root = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO folder (medien_id,depth,foldername) VALUES (?,0,?)", -1, &root, nullptr);
        sqlite3_bind_int64(root, 1, mediumId);
        sqlite3_bind_text(root, 2, shape.root, -1, SQLITE_TRANSIENT);
        sqlite3_step(root);
        sqlite3_finalize(root);
    }
    int n = 0;
    for (int f = 0; f < shape.folders; ++f) {
        std::string dir = std::string(shape.root) + "/folder" + std::to_string(f);
        sqlite3_bind_int64(folderInsert, 1, mediumId);
        sqlite3_bind_text(folderInsert, 2, dir.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(folderInsert, 3, shape.filesPerFolder);
        sqlite3_step(folderInsert);
        sqlite3_reset(folderInsert);
        sqlite3_int64 folderId = sqlite3_last_insert_rowid(db);
        for (int i = 0; i < shape.filesPerFolder; ++i, ++n) {
            std::string path = dir + "/IMG_" + std::to_string(i) + ".JPG";
            char digest[40];
            std::snprintf(digest, sizeof digest, "%08x%08x%08x%08x", unsigned(n) * 2654435761u, unsigned(f),
                          unsigned(i) * 40503u, unsigned(n));
            sqlite3_bind_int64(fileInsert, 1, mediumId);
            sqlite3_bind_int64(fileInsert, 2, folderId);
            sqlite3_bind_text(fileInsert, 3, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(fileInsert, 4, digest, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(fileInsert, 5, 130000000000000000LL + n);
            sqlite3_bind_int(fileInsert, 6, shape.thumbnailBytes);
            sqlite3_step(fileInsert);
            sqlite3_reset(fileInsert);
            const sqlite3_int64 fileId = sqlite3_last_insert_rowid(db);
            const int keyword = shape.keywords > 0 ? 1 + int((unsigned(n) * 7919u) % unsigned(shape.keywords)) : 0;
            const std::string keywordText =
                keyword > 0 ? "Sea, " + LargeCatalogueKeyword(keyword) : std::string("Sea, Sun");
            sqlite3_bind_int64(exifInsert, 1, fileId);
            if (shape.days > 0) {
                sqlite3_bind_int(exifInsert, 2, n % shape.days);
                sqlite3_bind_int(exifInsert, 4, n % 6);
                sqlite3_bind_int(exifInsert, 5, n % 5);
            }
            sqlite3_bind_text(exifInsert, 3, keywordText.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(exifInsert);
            sqlite3_reset(exifInsert);
            if (keyword > 0) {
                sqlite3_bind_int(linkInsert, 1, keyword);
                sqlite3_bind_int64(linkInsert, 2, fileId);
                sqlite3_step(linkInsert);
                sqlite3_reset(linkInsert);
            }
        }
    }
    for (sqlite3_stmt* s : {folderInsert, fileInsert, exifInsert, keywordInsert, linkInsert})
        sqlite3_finalize(s);
    if (shape.keywords > 0)   // the links are there: the program need not build them from the texts
        sqlite3_exec(db, "INSERT INTO misc (name,value) VALUES ('statusexifkeywords','1')", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
