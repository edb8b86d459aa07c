// The kept counts of the library filter: for a folder or virtual folder that the filter has read
// whole, each field's values with their number of images, so that asking again reads a few
// rows instead of every picture of the scope.
//
// filtercount_field names the kept fields of a scope: filled 0 while the counts are being made
// (any change to the scope's rows then drops the mark, so counts that might have missed the
// change are not stored), 1 once stored. filtercount holds the values and counts (position
// orders the keywords as first met; the other fields are ordered when read). The triggers keep
// the counts in step as metadata rows and pictures are added, changed, removed, renamed and
// moved, and drop a field whose counts cannot be carried over (the keywords when a keyword text
// or link changes, or when a picture with keywords comes, goes or moves: which keyword a scope
// meets first, and so its shown spelling and place, may change).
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
