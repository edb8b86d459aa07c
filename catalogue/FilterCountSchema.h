// The kept counts of the library filter: for a folder or virtual folder that the filter has read
// whole, each field's values with their number of images, so that asking again reads a few
// rows instead of every picture of the scope.
//
// filtercount_field names the kept fields of a scope: filled 0 while the counts are being made
// (any change to the scope's rows then drops the mark, so counts that might have missed the
// change are not stored), 1 once stored. filtercount holds the values and counts (position
// orders the keywords as first met; the other fields are ordered when read). The triggers keep
// the counts of a metadata column in step as its rows are added, changed and removed, and drop
// a field whose counts cannot be carried over (the keywords when a keyword text or link
// changes, the file types when a name changes, a whole scope when its pictures change place).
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
}
