/*
 * Holds the SQL that builds a catalogue in SQLite as constant text, plus one lookup over its table
 * names; nothing is executed here. Rows hang together by plain integer keys: files point to folder
 * and medien, while exifiptc and previewimage point to files. vfolder, vfolderdata,
 * vfolderpreviewimage and vfolderexifiptc form a second chain of the same shape. The keyword index
 * is built over exifiptc in three steps, the virtual table, its fill and then its triggers. As
 * exifiptc is named in tables, view, indexes, migrations and triggers, a change to its columns
 * must be followed through each.
 */
#include "catalogue/CatalogSchema.h"

#include <cstring>

// The metadata columns after the key and the owner's id: a picture of the catalogue
// (exifiptc) and one of a virtual folder (vfolderexifiptc) carry the same, in the same order.
#define TOVIX_METADATA_COLUMNS \
     "version varchar(8) NOT NULL default ''," \
     "cameramake varchar(32) NOT NULL default ''," \
     "cameramodel varchar(40) NOT NULL default ''," \
     "datum datetime NOT NULL default '0000-00-00 00:00:00'," \
     "orig_breite INTEGER NOT NULL default 0," \
     "orig_hoehe INTEGER NOT NULL default 0," \
     "orientation INTEGER NOT NULL default 0," \
     "iscolor INTEGER NOT NULL default 0," \
     "process INTEGER NOT NULL default 0," \
     "flashused INTEGER NOT NULL default 0," \
     "FocalLength FLOAT NOT NULL default 0.0," \
     "ExposureTime FLOAT NOT NULL default 0.0," \
     "ApertureFNumber FLOAT NOT NULL default 0.0," \
     "Distance FLOAT NOT NULL default 0.0," \
     "CCDWidth FLOAT NOT NULL default 0.0," \
     "ExposureBias FLOAT NOT NULL default 0.0," \
     "Whitebalance INTEGER NOT NULL default 0," \
     "MeteringMode INTEGER NOT NULL default 0," \
     "ExposureProgram INTEGER NOT NULL default 0," \
     "ISOequivalent INTEGER NOT NULL default 0," \
     "CompressionLevel INTEGER NOT NULL default 0," \
     "FocalplaneXRes FLOAT NOT NULL default 0.0," \
     "FocalplaneYRes FLOAT NOT NULL default 0.0," \
     "FocalplaneUnits FLOAT NOT NULL default 0.0," \
     "Xresolution FLOAT NOT NULL default 0.0," \
     "Yresolution FLOAT NOT NULL default 0.0," \
     "ResolutionUnit FLOAT NOT NULL default 0.0," \
     "Brightness FLOAT NOT NULL default 0.0," \
     "comments text NOT NULL default ''," \
     "jpgformat INTEGER NOT NULL default 0," \
     "IsExif INTEGER NOT NULL default 0," \
     "colorspace INTEGER NOT NULL default 0," \
     "software varchar(64) NOT NULL default ''," \
     "object_name varchar(64) NOT NULL default ''," \
     "urgency varchar(1) NOT NULL default ''," \
     "category varchar(64) NOT NULL default ''," \
     "supplemental_categories varchar(32) NOT NULL default ''," \
     "keywords varchar(64) NOT NULL default ''," \
     "special_instructions text NOT NULL default ''," \
     "date_created varchar(8) NOT NULL default ''," \
     "author_creator varchar(32) NOT NULL default ''," \
     "author_title varchar(32) NOT NULL default ''," \
     "city varchar(32) NOT NULL default ''," \
     "state_province varchar(32) NOT NULL default ''," \
     "country varchar(64) NOT NULL default ''," \
     "original_transmission_reference varchar(32) NOT NULL default ''," \
     "headline text NOT NULL default ''," \
     "credit_provider varchar(32) NOT NULL default ''," \
     "source varchar(32) NOT NULL default ''," \
     "copyright_notice varchar(128) NOT NULL default ''," \
     "caption_abstract text NOT NULL default ''," \
     "writer_editor varchar(32) NOT NULL default ''," \
     "edit_status varchar(32) NOT NULL default ''," \
     "fixture_identifier varchar(32) NOT NULL default ''," \
     "content_location_name varchar(64) NOT NULL default ''," \
     "contact varchar(128) NOT NULL default ''," \
     "marked_for_deletion INTEGER NOT NULL default 0," \
     "modified INTEGER NOT NULL default 0," \
     "GpsInfoPresent INTEGER NOT NULL default 0," \
     "GpsLat  varchar(40) NOT NULL default ''," \
     "GpsLong  varchar(40) NOT NULL default ''," \
     "GpsAlt  varchar(40) NOT NULL default ''," \
     "rating INTEGER NOT NULL default 0," \
     "farblabel INTEGER NOT NULL default 0," \
     "copyrightflag INTEGER NOT NULL default 0)"

namespace CatalogSchema
{
// IF NOT EXISTS looks at the name alone: where the table already exists, a column added here
// changes nothing and needs a kMigrations entry as well. Each id is SQLite's rowid under another
// name, and AUTOINCREMENT keeps a deleted row's number from being handed out again, so a stale
// files_id does not come to mean a newer file. No foreign keys or unique constraints are declared;
// deleting a files row leaves its exifiptc and previewimage rows in place. TOVIX_METADATA_COLUMNS
// brings its own closing parenthesis, which is why the two entries ending in it have none.
const NamedStatement kFirstTables[11] = {
    {"medien",
     "CREATE TABLE IF NOT EXISTS medien ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "foldername text NOT NULL default '',"
     "comment text NOT NULL default '',"
     "aktiviert INTEGER NOT NULL default 1,"
     "datum date NOT NULL default '0000-00-00')"},
    {"folder",
     "CREATE TABLE IF NOT EXISTS folder ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "medien_id INTEGER NOT NULL default 0,"
     "foldername text NOT NULL default '',"
     "depth INTEGER NOT NULL default 0,"
     "aufgeklappt INTEGER NOT NULL default 0,"
     "marked_for_deletion INTEGER NOT NULL default 0,"
     "color INTEGER NOT NULL default 0,"
     "numimages  INTEGER NOT NULL default 0,"
     "datum datetime NOT NULL default '0000-00-00 00:00:00')"},
    {"files",
     "CREATE TABLE IF NOT EXISTS files ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "medien_id  INTEGER NOT NULL default 0,"
     "folder_id INTEGER NOT NULL default 0,"
     "filename text NOT NULL default '',"
     "creationtime INTEGER NOT NULL default 0,"
     "lastaccesstime INTEGER NOT NULL default 0,"
     "lastwritetime INTEGER NOT NULL default 0,"
     "depth INTEGER NOT NULL default 0,"
     "hash     varchar(64) NOT NULL default '',"
     "breite  INTEGER NOT NULL default 0,"
     "hoehe   INTEGER NOT NULL default 0,"
     "orig_breite  INTEGER NOT NULL default 0,"
     "orig_hoehe   INTEGER NOT NULL default 0,"
     "rotation INTEGER NOT NULL default 0,"
     "algo INTEGER NOT NULL default 0,"
     "quality INTEGER NOT NULL default 70,"
     "datum datetime NOT NULL default '0000-00-00 00:00:00',"
     "lastwritedatum date NOT NULL default '0000-00-00',"
     "marked_for_deletion INTEGER NOT NULL default 0,"
     "pending INTEGER NOT NULL default 1,"
     "effectsAvailable INTEGER NOT NULL default 0,"
     "imagedata blob default 'xxx')"},
    {"exifiptc",
     "CREATE TABLE IF NOT EXISTS exifiptc ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "files_id INTEGER NOT NULL default 0,"
     TOVIX_METADATA_COLUMNS},
    {"previewimage",
     "CREATE TABLE IF NOT EXISTS previewimage ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "files_id     INTEGER NOT NULL default 0,"
     "filename text NOT NULL default '',"
     "breite INTEGER NOT NULL default 0,"
     "hoehe INTEGER NOT NULL default 0,"
     "algo INTEGER NOT NULL default 0,"
     "quality      INTEGER NOT NULL default 70,"
     "brightness INTEGER NOT NULL default 50,"
     "contrast INTEGER NOT NULL default 50,"
     "rotation     INTEGER NOT NULL default 0,"
     "saturation INTEGER NOT NULL default 50,"
     "viewed       INTEGER NOT NULL default 0,"
     "contrast2 INTEGER NOT NULL default 50,"
     "red INTEGER NOT NULL default 50,"
     "green INTEGER NOT NULL default 50,"
     "blue INTEGER NOT NULL default 50,"
     "datum date NOT NULL default '0000:00:00',"
     "imagedata blob default 'xxx')"},
    {"vfolder",
     "CREATE TABLE IF NOT EXISTS vfolder ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "num INTEGER NOT NULL default 0,"
     "datum date default '0000-00-00',"
     "foldername text NOT NULL default '',"
     "comment text NOT NULL default '',"
     "aktiviert INTEGER NOT NULL default 1,"
     "color INTEGER NOT NULL default 0)"},
    {"vfolderdata",
     "CREATE TABLE IF NOT EXISTS vfolderdata ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "vfolder_id INTEGER NOT NULL default 0,"
     "filename text NOT NULL default '',"
     "hash     varchar(64) NOT NULL default '',"
     "breite  INTEGER NOT NULL default 0,"
     "hoehe   INTEGER NOT NULL default 0,"
     "orig_breite  INTEGER NOT NULL default 0,"
     "orig_hoehe   INTEGER NOT NULL default 0,"
     "rotation INTEGER NOT NULL default 0,"
     "algo INTEGER NOT NULL default 0,"
     "datum datetime default '0000-00-00 00:00:00',"
     "effectsAvailable INTEGER NOT NULL default 0,"
     "imagedata blob default 'xxx')"},
    {"vfolderpreviewimage",
     "CREATE TABLE IF NOT EXISTS vfolderpreviewimage ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "vfolderdata_id     INTEGER NOT NULL default 0,"
     "filename text NOT NULL default '',"
     "breite INTEGER NOT NULL default 0,"
     "hoehe INTEGER NOT NULL default 0,"
     "algo INTEGER NOT NULL default 0,"
     "quality      INTEGER NOT NULL default 70,"
     "brightness INTEGER NOT NULL default 50,"
     "contrast INTEGER NOT NULL default 50,"
     "rotation     INTEGER NOT NULL default 0,"
     "saturation INTEGER NOT NULL default 50,"
     "viewed       INTEGER NOT NULL default 0,"
     "contrast2 INTEGER NOT NULL default 50,"
     "red INTEGER NOT NULL default 50,"
     "green INTEGER NOT NULL default 50,"
     "blue INTEGER NOT NULL default 50,"
     "datum date NOT NULL default '0000:00:00',"
     "imagedata blob default 'xxx')"},
    {"vfolderexifiptc",
     "CREATE TABLE IF NOT EXISTS vfolderexifiptc ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "vfolderdata_id INTEGER NOT NULL default 0,"
     TOVIX_METADATA_COLUMNS},
    {"iptcpresets",
     "CREATE TABLE IF NOT EXISTS iptcpresets ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "presetname  varchar(200) NOT NULL default '',"
     "object_name varchar(64) NOT NULL default '',"
     "category varchar(64) NOT NULL default '',"
     "supplemental_categories varchar(32) NOT NULL default '',"
     "keywords varchar(64) NOT NULL default '',"
     "special_instructions text NOT NULL default '',"
     "author_creator varchar(32) NOT NULL default '',"
     "author_title varchar(32) NOT NULL default '',"
     "city varchar(32) NOT NULL default '',"
     "state_province varchar(32) NOT NULL default '',"
     "country varchar(64) NOT NULL default '',"
     "original_transmission_reference varchar(32) NOT NULL default '',"
     "headline text NOT NULL default '',"
     "credit_provider varchar(32) NOT NULL default '',"
     "source varchar(32) NOT NULL default '',"
     "copyright_notice varchar(128) NOT NULL default '',"
     "caption_abstract text NOT NULL default '',"
     "writer_editor varchar(32) NOT NULL default '',"
     "edit_status varchar(32) NOT NULL default '',"
     "fixture_identifier varchar(32) NOT NULL default '',"
     "content_location_name varchar(64) NOT NULL default '',"
     "contact varchar(128) NOT NULL default '',"
     "GpsLat varchar(40) NOT NULL default '',"
     "GpsLong varchar(40) NOT NULL default '',"
     "GpsAlt varchar(40) NOT NULL default '')"},
    {"addressbook",
     "CREATE TABLE IF NOT EXISTS addressbook ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "vorname text NOT NULL default '',"
     "nachname text NOT NULL default '',"
     "email text NOT NULL default '',"
     "datum date NOT NULL default '0000:00:00',"
     "selected  INTEGER NOT NULL default 0,"
     "numemailssent  INTEGER NOT NULL default 0,"
     "numimagessent  INTEGER NOT NULL default 0,"
     "breite INTEGER NOT NULL default 0,"
     "hoehe INTEGER NOT NULL default 0,"
     "algo INTEGER NOT NULL default 0,"
     "imagedata blob default 'xxx')"},
};

// Lists each day once, in ascending text order: substr counts from 1, so '2019:07:04 18:22:05'
// gives '2019:07:04', and three pictures taken that day give one row. The view stores nothing; it
// is worked out from exifiptc at each read and so follows inserts and deletes there without
// upkeep. It has no IF NOT EXISTS, so running the text on a file that already has the view returns
// an error the caller must expect. Text order equals date order as long as year, month and day
// have fixed widths and the same separator.
const char* const kView =
    "create view datumsort_view as select distinct substr(datum,1,10) as exifdatum from exifiptc "
    "where datum!='' and datum!='0000:00:00 00:00:00' order by exifdatum";

// As with kFirstTables, the name alone decides whether a table is created. exifkeywords_files
// joins a keyword to a file through exifkeywords_id and files_id, so one keyword text can serve
// many files. In xmpiptc_assignments_entry the defaults are data: a digit, then an XMP path whose
// steps are joined by '|', with 1 before the two rdf:Bag paths and 0 before the others. An INSERT
// that leaves such a column out stores the default in the row, so a changed default reaches
// neither existing rows nor files that already have the table.
const NamedStatement kLaterTables[9] = {
    {"datumsort_numimages",
     "CREATE TABLE IF NOT EXISTS datumsort_numimages ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "datum date NOT NULL default '0000:00:00',"
     "numimages  INTEGER NOT NULL default 0,"
     "mustdelete INTEGER NOT NULL default 0,"
     "comment text NOT NULL default '')"},
    {"sent_images",
     "CREATE TABLE IF NOT EXISTS sent_images ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "fk_addressbook_id  INTEGER NOT NULL default 0,"
     "datum datetime NOT NULL default '0000-00-00 00:00:00',"
     "email text NOT NULL default '',"
     "subject text NOT NULL default '',"
     "comment text NOT NULL default '',"
     "breite INTEGER NOT NULL default 0,"
     "hoehe INTEGER NOT NULL default 0,"
     "algo INTEGER NOT NULL default 0,"
     "imagedata blob default 'xxx')"},
    {"huesort",
     "CREATE TABLE IF NOT EXISTS huesort ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "fk_files_id  INTEGER NOT NULL default 0,"
     "typeoflist   INTEGER NOT NULL default 0,"
     "rect_0_hue INTEGER NOT NULL default 0,"
     "rect_1_hue INTEGER NOT NULL default 0,"
     "rect_2_hue INTEGER NOT NULL default 0,"
     "rect_3_hue INTEGER NOT NULL default 0,"
     "rect_4_hue INTEGER NOT NULL default 0,"
     "rect_5_hue INTEGER NOT NULL default 0,"
     "rect_6_hue INTEGER NOT NULL default 0,"
     "rect_7_hue INTEGER NOT NULL default 0,"
     "rect_8_hue INTEGER NOT NULL default 0,"
     "rect_alle_hue INTEGER NOT NULL default 0,"
     "rect_0_bright INTEGER NOT NULL default 0,"
     "rect_1_bright INTEGER NOT NULL default 0,"
     "rect_2_bright INTEGER NOT NULL default 0,"
     "rect_3_bright INTEGER NOT NULL default 0,"
     "rect_4_bright INTEGER NOT NULL default 0,"
     "rect_5_bright INTEGER NOT NULL default 0,"
     "rect_6_bright INTEGER NOT NULL default 0,"
     "rect_7_bright INTEGER NOT NULL default 0,"
     "rect_8_bright INTEGER NOT NULL default 0,"
     "rect_alle_bright INTEGER NOT NULL default 0)"},
    {"webuser",
     "CREATE TABLE IF NOT EXISTS webuser ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "createdate datetime NOT NULL default '0000-00-00 00:00:00',"
     "lastlogindate datetime NOT NULL default '0000-00-00 00:00:00',"
     "accountname text NOT NULL default '',"
     "password text NOT NULL default '',"
     "comment text NOT NULL default '',"
     "bytesserved INTEGER NOT NULL default 0,"
     "numlogin INTEGER NOT NULL default 0,"
     "activated INTEGER NOT NULL default 0)"},
    {"exifkeywords",
     "CREATE TABLE IF NOT EXISTS exifkeywords ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "typeoflist INTEGER NOT NULL default 0,"
     "keyword text NOT NULL default '')"},
    {"exifkeywords_files",
     "CREATE TABLE IF NOT EXISTS exifkeywords_files ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "exifkeywords_id INTEGER NOT NULL default 0,"
     "files_id INTEGER NOT NULL default 0)"},
    {"xmpiptc_assignments",
     "CREATE TABLE IF NOT EXISTS xmpiptc_assignments ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "presetname text NOT NULL default '',"
     "deleteable INTEGER NOT NULL default 0)"},
    {"xmpiptc_assignments_entry",
     "CREATE TABLE IF NOT EXISTS xmpiptc_assignments_entry ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "fk_id_xmpiptc_assignments INTEGER NOT NULL default 0,"
     "state_province text NOT NULL default '0Iptc4xmpCore:CiAdrRegion',"
     "content_location_name text NOT NULL default '0Iptc4xmpCore:Location',"
     "contact text NOT NULL default '0Iptc4xmpCore:CreatorContactInfo|Iptc4xmpCore:CiEmailWork',"
     "writer_editor text NOT NULL default '0photoshop:CaptionWriter',"
     "headline text NOT NULL default '0photoshop:Headline',"
     "country text NOT NULL default '0photoshop:Country',"
     "original_transmission_reference text NOT NULL default '0photoshop:TransmissionReference',"
     "city text NOT NULL default '0photoshop:City',"
     "source text NOT NULL default '0photoshop:Source',"
     "credit_provider text NOT NULL default '0photoshop:Credit',"
     "author_title text NOT NULL default '0photoshop:AuthorsPosition',"
     "special_instructions text NOT NULL default '0photoshop:Instructions',"
     "category text NOT NULL default '0photoshop:Category',"
     "supplemental_categories text NOT NULL default '1photoshop:SupplementalCategories|rdf:Bag|rdf:li',"
     "software text NOT NULL default '0xap:CreatorTool',"
     "copyright text NOT NULL default '0dc:rights|rdf:Alt|rdf:li',"
     "keywords text NOT NULL default '1dc:subject|rdf:Bag|rdf:li',"
     "fotograf text NOT NULL default '0dc:creator|rdf:Seq|rdf:li',"
     "bezeichnung text NOT NULL default '0dc:title|rdf:Alt|rdf:li',"
     "bildbeschreibung text NOT NULL default '0dc:description|rdf:Alt|rdf:li',"
     "GpsLat text NOT NULL default '0exif:GPSLatitude',"
     "GpsLong text NOT NULL default '0exif:GPSLongitude')"},
    {"lastkeywords",
     "CREATE TABLE IF NOT EXISTS lastkeywords ("
     "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
     "typeoflist INTEGER NOT NULL default 0,"
     "keyword text NOT NULL default '',"
     "datum datetime NOT NULL default '0000-00-00 00:00:00')"},
};

// An index is also skipped by name alone: new columns under an old name never reach a file that
// has the old index, so a changed index needs a new name. An index on a missing column fails, so
// in an older file idx_exifiptc_rating needs the rating column from kMigrations first, and
// idx_files_searchhit needs effectsAvailable. Column order matters: (folder_id,filename) serves
// folder_id=7 ordered by filename as one sorted stretch, but not a search by filename alone, which
// idx_files_filename serves. None is UNIQUE, so duplicate hashes or file names are allowed.
const NamedStatement kIndexes[31] = {
    {"idx_files_medien_id", "CREATE INDEX IF NOT EXISTS idx_files_medien_id ON files (medien_id)"},
    {"idx_files_hash", "CREATE INDEX IF NOT EXISTS idx_files_hash ON files (hash)"},
    {"idx_files_filename", "CREATE INDEX IF NOT EXISTS idx_files_filename ON files (filename)"},
    {"idx_exifiptc_files_id", "CREATE INDEX IF NOT EXISTS idx_exifiptc_files_id ON exifiptc (files_id)"},
    {"idx_folder_treeview", "CREATE INDEX IF NOT EXISTS idx_folder_treeview ON folder (medien_id,depth,id,foldername)"},
    {"idx_folder_treeview1", "CREATE INDEX IF NOT EXISTS idx_folder_treeview1 ON folder (medien_id,depth)"},
    {"idx_files_folderid", "CREATE INDEX IF NOT EXISTS idx_files_folderid ON files (folder_id)"},
    {"idx_files_id", "CREATE INDEX IF NOT EXISTS idx_files_id ON files (id)"},
    {"idx_previewimage_files_id", "CREATE INDEX IF NOT EXISTS idx_previewimage_files_id ON previewimage (files_id)"},
    {"idx_files_pending", "CREATE INDEX IF NOT EXISTS idx_files_pending ON files (pending)"},
    {"idx_files_origbreite", "CREATE INDEX IF NOT EXISTS idx_files_origbreite ON files (orig_breite)"},
    {"idx_files_orighoehe", "CREATE INDEX IF NOT EXISTS idx_files_orighoehe ON files (orig_hoehe)"},
    {"idx_vfolder_foldername", "CREATE INDEX IF NOT EXISTS idx_vfolder_foldername ON vfolder ( foldername )"},
    {"idx_vfolderdata_folder_id", "CREATE INDEX IF NOT EXISTS idx_vfolderdata_folder_id ON vfolderdata ( vfolder_id )"},
    {"idx_vfolderdata_filename", "CREATE INDEX IF NOT EXISTS idx_vfolderdata_filename ON vfolderdata ( filename )"},
    {"idx_vfolderdata_hash", "CREATE INDEX IF NOT EXISTS idx_vfolderdata_hash ON vfolderdata ( hash )"},
    {"idx_previewimage_datum", "CREATE INDEX IF NOT EXISTS idx_previewimage_datum ON previewimage ( datum )"},
    {"idx_vfolderpreviewimage_datum", "CREATE INDEX IF NOT EXISTS idx_vfolderpreviewimage_datum ON vfolderpreviewimage ( datum )"},
    {"idx_addressbook_vornachname", "CREATE INDEX IF NOT EXISTS idx_addressbook_vornachname ON addressbook ( vorname,nachname )"},
    {"idx_datumsort_numimages_datum", "CREATE INDEX IF NOT EXISTS idx_datumsort_numimages_datum ON datumsort_numimages ( datum )"},
    {"idx_exifkeywords_files_id", "CREATE INDEX IF NOT EXISTS idx_exifkeywords_files_id ON exifkeywords_files (files_id)"},
    {"idx_exifiptc_datum_filesid", "CREATE INDEX IF NOT EXISTS idx_exifiptc_datum_filesid ON exifiptc (datum,files_id)"},
    {"idx_exifiptc_rating", "CREATE INDEX IF NOT EXISTS idx_exifiptc_rating ON exifiptc (rating)"},
    {"idx_exifkeywords_files_keyword",
     "CREATE INDEX IF NOT EXISTS idx_exifkeywords_files_keyword ON exifkeywords_files (exifkeywords_id,files_id)"},
    {"idx_files_medium_folder",
     "CREATE INDEX IF NOT EXISTS idx_files_medium_folder ON files "
     "(medien_id,folder_id,hash,creationtime,lastaccesstime,lastwritetime,marked_for_deletion)"},
    {"idx_vfolderexifiptc_vfolderdata_id",
     "CREATE INDEX IF NOT EXISTS idx_vfolderexifiptc_vfolderdata_id ON vfolderexifiptc (vfolderdata_id)"},
    // A folder's and a virtual folder's pictures in name order, so that the first screen of a
    // million is read without sorting the million first. A read in the stored order says so
    // (order by id), or SQLite may take these and hand the rows in name order.
    {"idx_files_folder_filename", "CREATE INDEX IF NOT EXISTS idx_files_folder_filename ON files (folder_id,filename)"},
    {"idx_vfolderdata_folder_filename",
     "CREATE INDEX IF NOT EXISTS idx_vfolderdata_folder_filename ON vfolderdata (vfolder_id,filename)"},
    // What a search hit shows of its file, so that a hit need not read the files row with its
    // thumbnail (and, in a file of the older column order, the thumbnail's overflow pages
    // before effectsAvailable).
    {"idx_files_searchhit",
     "CREATE INDEX IF NOT EXISTS idx_files_searchhit ON files "
     "(id,medien_id,filename,rotation,effectsAvailable,orig_breite,orig_hoehe)"},
    // A rating search's hits from the index alone, in the order of the rating's own index:
    // the metadata row of a hit, some hundred bytes of texts, is not read for its file's key.
    {"idx_exifiptc_rating_id_filesid",
     "CREATE INDEX IF NOT EXISTS idx_exifiptc_rating_id_filesid ON exifiptc (rating,id,files_id)"},
    // The same for a rating within dates, in the order of the date's index that drives it.
    {"idx_exifiptc_datum_filesid_rating",
     "CREATE INDEX IF NOT EXISTS idx_exifiptc_datum_filesid_rating ON exifiptc (datum,files_id,rating)"},
};

// A failing entry must not end the run: a file that has the Gps columns but no rating rejects the
// Gps statements as duplicate columns and still needs the later ones. So they are to be run
// singly, not as one batch that stops at its first error. SQLite puts an added column last, so in
// an upgraded file effectsAvailable stands after imagedata, while a new file has it before;
// statements should name columns, not count positions. SQLite also demands a non-null default for
// an added NOT NULL column, and rows already there read as that default.
const char* const kMigrations[27] = {
    "alter table exifiptc ADD GpsInfoPresent INTEGER NOT NULL default 0",
    "alter table exifiptc ADD GpsLat  varchar(40) NOT NULL default ''",
    "alter table exifiptc ADD GpsLong  varchar(40) NOT NULL default ''",
    "alter table exifiptc ADD GpsAlt  varchar(40) NOT NULL default ''",
    "alter table vfolderexifiptc ADD GpsInfoPresent INTEGER NOT NULL default 0",
    "alter table vfolderexifiptc ADD GpsLat  varchar(40) NOT NULL default ''",
    "alter table vfolderexifiptc ADD GpsLong  varchar(40) NOT NULL default ''",
    "alter table vfolderexifiptc ADD GpsAlt  varchar(40) NOT NULL default ''",
    "alter table folder ADD numimages  INTEGER NOT NULL default 0",
    "alter table previewimage ADD red INTEGER NOT NULL default 50",
    "alter table previewimage ADD green INTEGER NOT NULL default 50",
    "alter table previewimage ADD blue INTEGER NOT NULL default 50",
    "alter table vfolderpreviewimage ADD red INTEGER NOT NULL default 50",
    "alter table vfolderpreviewimage ADD green INTEGER NOT NULL default 50",
    "alter table vfolderpreviewimage ADD blue INTEGER NOT NULL default 50",
    "alter table previewimage ADD datum date NOT NULL default '0000:00:00'",
    "alter table vfolderpreviewimage ADD datum date NOT NULL default '0000:00:00'",
    "alter table files ADD effectsAvailable INTEGER NOT NULL default 0",
    "alter table vfolderdata ADD effectsAvailable INTEGER NOT NULL default 0",
    "alter table datumsort_numimages ADD mustdelete INTEGER NOT NULL default 0",
    "alter table iptcpresets ADD GpsLat varchar(40) NOT NULL default ''",
    "alter table iptcpresets ADD GpsLong varchar(40) NOT NULL default ''",
    "alter table iptcpresets ADD GpsAlt varchar(40) NOT NULL default ''",
    "alter table exifiptc ADD rating INTEGER NOT NULL default 0",
    "alter table exifiptc ADD farblabel INTEGER NOT NULL default 0",
    "alter table vfolderexifiptc ADD rating INTEGER NOT NULL default 0",
    "alter table vfolderexifiptc ADD farblabel INTEGER NOT NULL default 0",
};

// An FTS5 table whose trigram tokenizer indexes each run of three characters, by default without
// regard to case: 'Sunset' goes in as sun, uns, nse and set, so a search for 'nset' can look up
// nse and set. A search text of one or two characters has no trigram and has to read the rows
// another way. No content option is given, so FTS5 keeps its own copy of each text; that is why
// rows can be deleted by rowid alone. The statement fails where FTS5 is not built into SQLite and,
// lacking IF NOT EXISTS, where the table already exists.
const char* const kKeywordText =
    "CREATE VIRTUAL TABLE exifiptc_keywordtext USING fts5(keywords, tokenize='trigram')";

// Gives each index row the id of its metadata row as rowid, which the triggers rely on when they
// delete by old.id: row 42 with 'beach,sunset' becomes rowid 42. It belongs between creating the
// table and the triggers, with no write to exifiptc meanwhile. A row inserted after the fill but
// before the triggers would be missing from the index; one indexed by a trigger before the fill
// would make the fill fail on a rowid already taken. So it cannot run twice over the same rows. A
// fill that fails is undone whole.
const char* const kKeywordTextFill =
    "INSERT INTO exifiptc_keywordtext (rowid,keywords) SELECT id,keywords FROM exifiptc";

// They run inside the writing statement's transaction, so a rollback takes back the row and its
// index entry together. The update trigger fires when a statement sets id or keywords, and WHEN
// then skips unchanged values: setting rating alone never fires it, and saving the same keywords
// again leaves the index alone. It deletes before inserting because an unchanged id would collide;
// when an id changes from 5 to 9, entry 5 goes and entry 9 comes. IS NOT also compares NULLs,
// where != would give NULL. The bodies contain semicolons, so a text must not be split at them.
const NamedStatement kKeywordTextTriggers[3] = {
    {"exifiptc_keywordtext_insert",
     "CREATE TRIGGER exifiptc_keywordtext_insert AFTER INSERT ON exifiptc BEGIN "
     "INSERT INTO exifiptc_keywordtext (rowid,keywords) VALUES (new.id,new.keywords); END"},
    {"exifiptc_keywordtext_delete",
     "CREATE TRIGGER exifiptc_keywordtext_delete AFTER DELETE ON exifiptc BEGIN "
     "DELETE FROM exifiptc_keywordtext WHERE rowid=old.id; END"},
    {"exifiptc_keywordtext_update",
     "CREATE TRIGGER exifiptc_keywordtext_update AFTER UPDATE OF id,keywords ON exifiptc "
     "WHEN old.id IS NOT new.id OR old.keywords IS NOT new.keywords BEGIN "
     "DELETE FROM exifiptc_keywordtext WHERE rowid=old.id; "
     "INSERT INTO exifiptc_keywordtext (rowid,keywords) VALUES (new.id,new.keywords); END"},
};

// Compares the name with the two table lists and one fixed name, so a table added to a list is
// known here without further change. The comparison is exact: "files" is accepted, while "Files"
// and " files" are not, though SQLite itself ignores the case of table names. Names of other
// objects give false too, such as datumsort_view, exifiptc_keywordtext or an index. An array bound
// raised without a new entry leaves a null name at the end, which strcmp must not be given, so
// bounds and entries have to change together.
bool IsTable(const char* name)
{
    // strcmp has no defined result for a null pointer, so a null name is answered here, before any
    // comparison; an empty string needs no such care, as it equals none of the names.
    if (!name)
        return false;
    // Only the name member is compared, not the table name inside the sql text, so the two have to
    // be kept the same by hand: an entry whose name differed from its CREATE TABLE would let this
    // function deny a table that exists.
    for (const NamedStatement& t : kFirstTables)
        if (std::strcmp(t.name, name) == 0)
            return true;
    // Both lists have to be searched: "folder" is found in the first, but "webuser" or
    // "lastkeywords" only here.
    for (const NamedStatement& t : kLaterTables)
        if (std::strcmp(t.name, name) == 0)
            return true;
    // "misc" stands in neither list, so it is tested by itself; a name that gets this far and
    // differs from it is refused.
    return std::strcmp(name, "misc") == 0;
}
}
