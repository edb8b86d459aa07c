// The catalogue file's structure: tables, the date-sort view, indexes and the statements
// that bring an older file up to the current version. The texts are the file format.
#pragma once

#include <cstddef>

namespace CatalogSchema
{
struct NamedStatement
{
    const char* name;
    const char* sql;
};

// Created in this order: the first tables, the view, the later tables, the indexes. The indexes
// are made on every open when missing, so a file made before an index was added gets it then.
// Three of them let the index answer without the rows, whose thumbnails fill a page each: the
// rating search, the keyword links of a keyword, and what a rescan reads of a medium's files
// and the folder counts (idx_files_medium_folder holds every column they ask for). The last
// finds a virtual folder's metadata rows without reading those of every virtual folder.
extern const NamedStatement kFirstTables[11];
extern const char* const kView;
extern const NamedStatement kLaterTables[9];
extern const NamedStatement kIndexes[31];
// Run in order on a file whose stored version differs; each adds a column that the current
// CREATE TABLE statement already holds, so on a current file it fails and is ignored.
extern const char* const kMigrations[27];

// The trigram index of the metadata rows' keyword texts (rowid = the row's id): a search for a
// text of three characters or more anywhere in the keywords finds its candidate rows there
// instead of reading every metadata row. Made and filled once over an ordinary metadata table
// (one converted to a full-text table takes no triggers); the triggers keep it in step.
extern const char* const kKeywordText;
extern const char* const kKeywordTextFill;
extern const NamedStatement kKeywordTextTriggers[3];

// True when the name is one of the catalogue's tables.
bool IsTable(const char* name);
}
