// The kept counts of the library filter: for a folder or virtual folder that the filter has read
// whole, each field's values with their number of images, so that asking again reads a few
// rows instead of every picture of the scope.
//
// filtercount_field names the kept fields of a scope: filled 0 while the counts are being made
// (any change to the scope's rows then drops the mark, so counts that might have missed the
// change are not stored), 1 once stored. filtercount holds the values and counts of every field
// but the keywords (ordered when read). filtercount_keyword holds the keywords: per keyword its
// links, the number of texts that name it and the first of them, which decides its shown
// spelling and place; filtercount_mention the rows whose text names each of them, so that a
// keyword whose first text goes finds its next one by index. The triggers keep the counts in step
// as metadata rows, keyword texts and links and pictures are added, changed, removed, renamed and
// moved; they read and write the rows of kept scopes only. Only a keyword text that SQL cannot
// split, or a keyword renamed or removed, drops the keywords, which are then counted again.
//
// FilterCountSchema.sql beside this file is what Statements() makes, laid out to be read; a test
// holds the two equal.
//
// filtercount_unmatched keeps, for a folder or virtual folder once counted, the number of its
// pictures without exactly one metadata row, which its triggers keep in step: where that is 0,
// the scope's pictures are listed without joining their metadata.
#pragma once

#include <string>
#include <vector>

namespace FilterCountSchema
{
struct Statement
{
    std::string name;
    std::string sql;
};

// The two tables, then the triggers, in the order they are created.
const std::vector<Statement>& Statements();

// Whether a statement makes a trigger: a file made by an earlier program may hold an older
// form of it, which is replaced.
bool IsTrigger(const Statement& statement);
}
