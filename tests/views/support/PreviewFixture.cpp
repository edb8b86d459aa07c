/*
 * Builds a catalogue, a file type registry and an application for each test. The application
 * borrows the other two as raw pointers, so it is made last and goes first. AddFile enters the
 * medium, the folder and the file in that order over one connection, because each step needs the
 * key the one before returned.
 */
#include "views/support/PreviewFixture.h"

#include "core/CStringObject.h"
#include "imaging/PreviewQuality.h"

void PreviewFixture::SetUp()
{
    preview_quality::SetLevel(2);
    registry = std::make_unique<CFileTypeRegistry>(env.folder.c_str(), nullptr, 0);
    catalogue = std::make_unique<CMainCatalog>(new CStringObject(env.folder.string().c_str()), false);
    app = std::make_unique<TestApplication>(env.mainWindow, catalogue.get());
    app->registry = registry.get();
}

void PreviewFixture::TearDown()
{
    app.reset();
    catalogue.reset();
    // The level outlives the fixture, so a test that changed it must not hand its value on to the
    // next.
    preview_quality::SetLevel(2);
}

FileKey PreviewFixture::AddFile(const std::string& path, const char* model)
{
    DbConnection conn{};
    conn.beginOnOpen = 1;
    conn.commitOnClose = 1;
    EXPECT_EQ(catalogue->OpenConnection(&conn), 0);
    // "/pics/a/b.jpg" gives "/pics/a", which names both the medium and the folder; a path without
    // a slash is used whole.
    const std::string folder = path.substr(0, path.rfind('/'));
    MediumKey medium = catalogue->AddMedium(new CStringObject(folder.c_str()), &conn);
    FolderKey folderId = catalogue->AddFolder(medium, 1, new CStringObject(folder.c_str()), &conn);
    WIN32_FIND_DATAA data{};
    bool changed = false, existed = false;
    FileKey file = catalogue->AddFile(medium, folderId, new CStringObject(path.c_str()), 2, &data, &conn, &changed,
                                      &existed);
    if (model)
        catalogue->ExecuteStatement(&conn,
                                    "insert into exifiptc (files_id,datum,cameramake,cameramodel,ISOequivalent,"
                                    "ExposureTime,ApertureFNumber,orig_breite,orig_hoehe) "
                                    "values (?,'2013:03:05 10:00:00','Canon',?,200,0.008,4.0,400,200)",
                                    {file, std::string(model)});
    catalogue->CloseConnection(&conn);
    return file;
}
