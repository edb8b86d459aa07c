// Catalogue hot paths: adding files with their metadata rows and thumbnails in one
// transaction (beside the same inserts written as a bare sqlite3 loop), and listing one
// folder of a large catalogue.
#include "LargeCatalogue.h"
#include "app/CTovixApp.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageInfo.h"
#include "platform/KernelFiles.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kFilesPerRun = 10000;
// FilePath and both insert loops divide by this, so a run of 10000 files spreads over ten folders,
// and a new folder row is due at each multiple of 1000.
constexpr int kFilesPerFolder = 1000;

// Deletes whatever an earlier run left under this name before creating the folder, so a catalogue
// made in it starts without rows. main removes the same folders by name, so a new name has to be
// added there too.
std::string FreshFolder(const char* name)
{
    auto path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

// The bytes are the same on each call, so both insert benchmarks store an equal blob. i * 31 alone
// would repeat every 256 bytes; adding i >> 7 shifts each repeat, so byte 0 is 0 and byte 256 is
// 2.
std::vector<uint8_t> Thumbnail()
{
    std::vector<uint8_t> bytes(8192);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 31 + (i >> 7));
    return bytes;
}

// Lets unique_ptr release the record through DiscardImageInfo, the counterpart of NewImageInfo,
// instead of a plain delete.
struct InfoDeleter
{
    void operator()(ImageInfo* info) const { DiscardImageInfo(info); }
};

std::unique_ptr<ImageInfo, InfoDeleter> SampleInfo()
{
    std::unique_ptr<ImageInfo, InfoDeleter> info(NewImageInfo());
    std::snprintf(info->cameramake, sizeof info->cameramake, "NIKON");
    std::snprintf(info->cameramodel, sizeof info->cameramodel, "D800");
    std::snprintf(info->datum, sizeof info->datum, "2013:03:05 09:07:03");
    std::snprintf(info->caption_abstract, sizeof info->caption_abstract, "A day at the sea");
    std::snprintf(info->city, sizeof info->city, "Kiel");
    // The bare loop does not split this text but links "Holiday" and "Beach" by hand, so a change
    // here needs the same change there.
    std::snprintf(info->keywords, sizeof info->keywords, "Holiday, Beach");
    info->orig_breite = 7360;
    info->orig_hoehe = 4912;
    info->ApertureFNumber = 2.8f;
    info->FocalLength = 50.0f;
    info->ISOequivalent = 100;
    info->IsExif = 1;
    return info;
}

// Index 2500 gives "/media/photos/folder2/img_2500.jpg", since 2500 / 1000 is 2.
std::string FilePath(int i)
{
    return "/media/photos/folder" + std::to_string(i / kFilesPerFolder) + "/img_" + std::to_string(i) + ".jpg";
}

// Works from the top down, because each call needs the key the one before returned: medium,
// folder, file, then the file's metadata and thumbnail. All calls share one connection, which is
// released on return and so inside the caller's timed part.
void AddFilesThroughCatalogue(CMainCatalog& catalog, int count, int offset)
{
    auto thumb = Thumbnail();
    auto info = SampleInfo();
    CScopedConnection conn(&catalog, true);
    MediumKey medium = catalog.AddMedium(new CStringObject("/media/photos"), conn.get());
    FolderKey folder = 0;
    WIN32_FIND_DATAA find{};
    for (int i = offset; i < offset + count; ++i) {
        // The test for 0 covers an offset in the middle of a folder: starting at 500, a folder row
        // is made at once and the next one at 1000.
        if (i % kFilesPerFolder == 0 || folder == 0) {
            std::string dir = FilePath(i);
            dir.resize(dir.rfind('/'));
            folder = catalog.AddFolder(medium, 1, new CStringObject(dir.c_str()), conn.get());
        }
        // Low half first, then high half. Each file gets its own write time, the same 64-bit value
        // the bare loop builds with a shift.
        find.ftLastWriteTime = {uint32_t(i), 30000000};
        bool changed = false, existed = false;
        FileKey file = catalog.AddFile(medium, folder, new CStringObject(FilePath(i).c_str()), 1, &find, conn.get(),
                                       &changed, &existed);
        catalog.StoreMetadata(file, conn.get(), info.get(), true);
        catalog.StoreThumbnail(file, conn.get(), thumb.data(), int32_t(thumb.size()), 128, 85, 0, 80);
    }
}

// Emptying the folder and creating the catalogue are not timed. The catalogue is destroyed at the
// end of the loop body with the clock running, so closing it counts, and it is gone before the
// next pass deletes its folder.
void BM_AddFilesCatalogue(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::string folder = FreshFolder("tovix-bench-catalogue");
        auto catalog = std::make_unique<CMainCatalog>(folder.c_str(), false);
        state.ResumeTiming();
        AddFilesThroughCatalogue(*catalog, kFilesPerRun, 0);
    }
    state.SetItemsProcessed(state.iterations() * kFilesPerRun);
}
// The count is fixed because each pass writes a whole catalogue anew; otherwise the library would
// choose the number of passes itself.
BENCHMARK(BM_AddFilesCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows written with hand-prepared statements on one bare handle.
void BM_AddFilesBareSqlite(benchmark::State& state)
{
    auto thumb = Thumbnail();
    auto info = SampleInfo();
    for (auto _ : state) {
        state.PauseTiming();
        std::string folder = FreshFolder("tovix-bench-bare");
        { CMainCatalog schema(new CStringObject(folder.c_str()), false); }   // same tables and indexes
        sqlite3* db = nullptr;
        // The name must be that of the catalogue's own file: for another name sqlite3_open would
        // set up a new, empty database without the tables.
        sqlite3_open((folder + "/tovixmaincatalog.db").c_str(), &db);
        // Has to come before BEGIN, as SQLite does not change to or from WAL inside a transaction.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        state.ResumeTiming();

        // One transaction spans all rows; without it each insert would be committed separately.
        // Preparing the statements below is timed as well.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "INSERT INTO medien (foldername) VALUES ('/media/photos')", nullptr, nullptr, nullptr);
        // The rowid belongs to the connection's latest insert, so it is read before another insert
        // replaces it.
        sqlite3_int64 medium = sqlite3_last_insert_rowid(db);
        sqlite3_stmt *folderInsert, *fileInsert, *exifInsert, *thumbUpdate, *keywordFind, *keywordInsert, *linkInsert;
        sqlite3_prepare_v2(db, "INSERT INTO folder (medien_id,depth,foldername) VALUES (?,1,?)", -1, &folderInsert, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO files (medien_id,folder_id,filename,depth,hash,datum,creationtime,"
                               "lastaccesstime,lastwritetime,lastwritedatum,orig_breite,orig_hoehe) "
                               "VALUES (?,?,?,1,?,'2013-03-05 10:00:00',0,0,?,'2013-03-05',?,?)", -1, &fileInsert,
                           nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO exifiptc (files_id,version,datum,cameramake,cameramodel,orig_breite,"
                               "orig_hoehe,ApertureFNumber,FocalLength,ISOequivalent,IsExif,caption_abstract,city,"
                               "keywords) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &exifInsert, nullptr);
        // The thumbnail lives in the files row itself, so it is an update by id that can only run
        // after fileInsert.
        sqlite3_prepare_v2(db, "UPDATE files SET breite=128,hoehe=85,algo=0,quality=80,imagedata=? WHERE id=?", -1,
                           &thumbUpdate, nullptr);
        sqlite3_prepare_v2(db, "select id from exifkeywords where typeoflist=0 and keyword=?", -1, &keywordFind, nullptr);
        sqlite3_prepare_v2(db, "insert into exifkeywords (typeoflist,keyword) values (0,?)", -1, &keywordInsert, nullptr);
        sqlite3_prepare_v2(db, "insert into exifkeywords_files (exifkeywords_id,files_id) values (?,?)", -1, &linkInsert,
                           nullptr);
        sqlite3_int64 folder_id = 0;
        for (int i = 0; i < kFilesPerRun; ++i) {
            std::string path = FilePath(i);
            // The loop starts at 0, so the first pass sets folder_id before any file uses it.
            if (i % kFilesPerFolder == 0) {
                std::string dir = path.substr(0, path.rfind('/'));
                sqlite3_bind_int64(folderInsert, 1, medium);
                // SQLite must copy this text: dir ends with the block, while a binding stays in
                // the statement even after a reset.
                sqlite3_bind_text(folderInsert, 2, dir.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(folderInsert);
                // A statement that has been stepped must be reset before new values can be bound
                // to it for the next row.
                sqlite3_reset(folderInsert);
                folder_id = sqlite3_last_insert_rowid(db);
            }
            sqlite3_bind_int64(fileInsert, 1, medium);
            sqlite3_bind_int64(fileInsert, 2, folder_id);
            // No copy is needed here, because path lives until the end of this pass and the next
            // pass binds its own path before stepping.
            sqlite3_bind_text(fileInsert, 3, path.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(fileInsert, 4, "0123456789ABCDEF0123456789ABCDEF", -1, SQLITE_STATIC);
            // The high half goes into the upper 32 bits; i is below 10000, so the OR touches only
            // the lower half.
            sqlite3_bind_int64(fileInsert, 5, (sqlite3_int64(30000000) << 32) | i);
            sqlite3_bind_int(fileInsert, 6, info->orig_breite);
            sqlite3_bind_int(fileInsert, 7, info->orig_hoehe);
            sqlite3_step(fileInsert);
            sqlite3_reset(fileInsert);
            sqlite3_int64 file = sqlite3_last_insert_rowid(db);
            // k counts through the fourteen placeholders in the order of the column list in
            // exifInsert. A column added there needs its bind at the same position here.
            int k = 1;
            sqlite3_bind_int64(exifInsert, k++, file);
            sqlite3_bind_text(exifInsert, k++, info->version, -1, SQLITE_STATIC);
            sqlite3_bind_text(exifInsert, k++, info->datum, -1, SQLITE_STATIC);
            sqlite3_bind_text(exifInsert, k++, info->cameramake, -1, SQLITE_STATIC);
            sqlite3_bind_text(exifInsert, k++, info->cameramodel, -1, SQLITE_STATIC);
            sqlite3_bind_int(exifInsert, k++, info->orig_breite);
            sqlite3_bind_int(exifInsert, k++, info->orig_hoehe);
            sqlite3_bind_double(exifInsert, k++, info->ApertureFNumber);
            sqlite3_bind_double(exifInsert, k++, info->FocalLength);
            sqlite3_bind_int(exifInsert, k++, info->ISOequivalent);
            sqlite3_bind_int(exifInsert, k++, info->IsExif);
            sqlite3_bind_text(exifInsert, k++, info->caption_abstract, -1, SQLITE_STATIC);
            sqlite3_bind_text(exifInsert, k++, info->city, -1, SQLITE_STATIC);
            sqlite3_bind_text(exifInsert, k++, info->keywords, -1, SQLITE_STATIC);
            sqlite3_step(exifInsert);
            sqlite3_reset(exifInsert);
            for (const char* keyword : {"Holiday", "Beach"}) {
                sqlite3_bind_text(keywordFind, 1, keyword, -1, SQLITE_STATIC);
                // 0 stands for "not found", as SQLite's automatic rowids start at 1. The first
                // file inserts both keywords; the later files find them and add only link rows,
                // two per file.
                sqlite3_int64 id = sqlite3_step(keywordFind) == SQLITE_ROW ? sqlite3_column_int64(keywordFind, 0) : 0;
                sqlite3_reset(keywordFind);
                if (id == 0) {
                    sqlite3_bind_text(keywordInsert, 1, keyword, -1, SQLITE_STATIC);
                    sqlite3_step(keywordInsert);
                    sqlite3_reset(keywordInsert);
                    id = sqlite3_last_insert_rowid(db);
                }
                sqlite3_bind_int64(linkInsert, 1, id);
                sqlite3_bind_int64(linkInsert, 2, file);
                sqlite3_step(linkInsert);
                sqlite3_reset(linkInsert);
            }
            sqlite3_bind_blob(thumbUpdate, 1, thumb.data(), int(thumb.size()), SQLITE_STATIC);
            sqlite3_bind_int64(thumbUpdate, 2, file);
            sqlite3_step(thumbUpdate);
            sqlite3_reset(thumbUpdate);
        }
        // All statements must be finalized before sqlite3_close, which otherwise refuses with
        // SQLITE_BUSY and leaves the handle open.
        for (sqlite3_stmt* s : {folderInsert, fileInsert, exifInsert, thumbUpdate, keywordFind, keywordInsert, linkInsert})
            sqlite3_finalize(s);
        // Commit and close fall into the timed part, as the release of the connection and the
        // catalogue does in BM_AddFilesCatalogue.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kFilesPerRun);
}
BENCHMARK(BM_AddFilesBareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// Kept at namespace scope rather than as a static inside LargeCatalogue, so that main can close it
// before its folder is deleted.
std::unique_ptr<CMainCatalog> largeCatalogue;

// A catalogue of 200,000 files in 20 folders of 10,000, each with its metadata row.
CMainCatalog& LargeCatalogue()
{
    // Built on first use and shared afterwards. The benchmarks call this ahead of their timed
    // loops, so filling is not measured, and a filtered run that needs no large catalogue does not
    // build one.
    if (!largeCatalogue) largeCatalogue = [] {
        std::string folder = FreshFolder("tovix-bench-large");
        auto made = std::make_unique<CMainCatalog>(folder.c_str(), false);
        FillLargeCatalogue(made->CatalogPath());
        return made;
    }();
    return *largeCatalogue;
}

// Connecting happens once outside the loop. The list is created and destroyed in each pass, so
// releasing its 10,000 records is part of the time.
void BM_ListFolderImages(benchmark::State& state)
{
    CMainCatalog& catalog = LargeCatalogue();
    CScopedConnection conn(&catalog);
    for (auto _ : state) {
        CPtrList images(true, new CImageRecordDeleter);
        catalog.ListFolderImages(7, conn.get(), &images, nullptr);
        // Guards against reporting a fast time for a listing that came back empty or incomplete.
        if (images.Count() != 10000)
            state.SkipWithError("wrong number of images");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListFolderImages)->Unit(benchmark::kMillisecond);

// The folder's files with their metadata joined into image records, as a grid shows them
// (rating, colour label and keyword indicator read at once).
void BM_ListFolderWithMetadata(benchmark::State& state)
{
    CMainCatalog& catalog = LargeCatalogue();
    CScopedConnection conn(&catalog);
    for (auto _ : state) {
        CPtrList images(true, new CImageRecordDeleter);
        // The LEFT JOIN keeps files that have no metadata row, so the count below is that of the
        // folder's files. The numbers passed to row follow the SELECT list, from 0 for f.id to 9
        // for the keyword length; a column put in between shifts those after it.
        int rc = catalog.ForEachRow(
            "SELECT f.id,f.medien_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
            "e.rating,e.farblabel,length(e.keywords) FROM files f LEFT JOIN exifiptc e ON e.files_id=f.id "
            "WHERE f.folder_id=? ORDER BY lower(f.filename)",
            {int64_t(7)}, conn.get(), [&](const SqlRowView& row) {
                // The record is handed to images, whose deleter releases it at the end of the
                // pass.
                auto* record = new CImageRecord;
                std::snprintf(record->filename, sizeof record->filename, "%s", row.Text(2));
                record->fileId = row.Int64(0);
                record->mediumId = row.Int64(1);
                record->folderId = 7;
                record->rotation = row.Int(3);
                record->effectsAvailable = row.Int(4);
                record->origWidth = row.Int(5);
                record->origHeight = row.Int(6);
                record->rating = row.Int(7);
                record->colorLabel = row.Int(8);
                record->keywordsLength = row.Int(9);
                images.Add(record);
            });
        if (rc != 0 || images.Count() != 10000)
            state.SkipWithError("query failed");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListFolderWithMetadata)->Unit(benchmark::kMillisecond);

// The start's check of the catalogue when it was not closed cleanly: the whole file is read
// ("PRAGMA quick_check"), from the page cache here. Bytes per second give the time a larger
// catalogue takes.
void BM_StartCheckOfTheLargeCatalogue(benchmark::State& state)
{
    CMainCatalog& catalog = LargeCatalogue();
    {
        // Moves everything from the write-ahead log into the main file and empties the log, so the
        // file size taken below covers the whole catalogue. The block ends the connection before
        // the check starts.
        CScopedConnection conn(&catalog);
        catalog.Query("PRAGMA wal_checkpoint(TRUNCATE);", {}, conn.get());
    }
    const std::string folder = std::filesystem::path(catalog.CatalogPath()).parent_path().string();
    const auto bytes = std::filesystem::file_size(catalog.CatalogPath());
    // An empty result means the check passed; any text counts as a failure.
    for (auto _ : state)
        if (!CTovixApp::CheckDatabaseFolder(folder).empty())
            state.SkipWithError("the check failed");
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_StartCheckOfTheLargeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);
}

int main(int argc, char** argv)
{
    // Initialize takes the library's own options out of argv, so whatever remains is unknown and
    // ends the program before a folder is made.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The catalogues are large: nothing stays behind.
    largeCatalogue.reset();
    // Runs after the reset, so the large catalogue is closed before its folder goes. remove_all
    // accepts a missing path, which a filtered run may leave here.
    for (const char* name : {"tovix-bench-catalogue", "tovix-bench-bare", "tovix-bench-large"})
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / name);
    return 0;
}
