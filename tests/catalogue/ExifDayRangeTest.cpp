// A date prefix as a range of the date column, checked against what sqlite3 itself finds with
// the prefix statements the range stands for.
#include "catalogue/ExifDayRange.h"
#include "catalogue/support/CatalogFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Checks the half-open text range from first up to but not including after that stands for a date
// prefix. The bounds are first compared as plain texts for a table of prefixes, together with the
// test that tells which prefixes a LIKE treats just as the range does. Then the bounds are put
// into SQL and must select the same rowids that sqlite3 finds with LIKE and with substr.
TEST(ExifDayRange, TheRangeEndsAtTheFirstTextAfterEveryTextWithThePrefix)
{
    struct Case
    {
        std::string prefix, after;
        bool bounded;
    };
    // The end is the prefix with its last byte raised by one. A trailing 0xFF cannot be raised, so
    // it is dropped and the byte before it is raised: "ab\xff\xff" becomes "ab", then "ac".
    const Case cases[] = {
        {"2013:03:05", "2013:03:06", true},
        {"2013:03:09", "2013:03:0:", true},   // ':' follows '9'
        {std::string("ab\xff\xff", 4), "ac", true},
        {std::string("\xff", 1), "", false},
    };
    for (const Case& c : cases) {
        const ExifDayRange range = ExifDayRange::OfPrefix(c.prefix);
        EXPECT_EQ(c.prefix, range.first);
        EXPECT_EQ(c.bounded, range.bounded);
        // A prefix of 0xFF bytes alone has no text after all its continuations, so there is no end
        // to compare.
        if (c.bounded) {
            EXPECT_EQ(c.after, range.after);
        }
    }
    EXPECT_EQ("2013:03:05", ExifDayRange::Of(2013, 3, 5).first);
    EXPECT_TRUE(ExifDayRange::MatchesLikeExactly("2013:03:05"));
    // LIKE ignores the case of ASCII letters while the range compares bytes, so a letter rules the
    // prefix out; '_' and '%' do so as wildcards.
    EXPECT_FALSE(ExifDayRange::MatchesLikeExactly("2013:0a"));
    EXPECT_FALSE(ExifDayRange::MatchesLikeExactly("2013_03"));
    EXPECT_FALSE(ExifDayRange::MatchesLikeExactly("2013%"));
}

// The rows of the range are the rows of LIKE 'prefix%' and of substr(datum,1,10)=prefix.
TEST(ExifDayRange, ItsRowsAreThoseOfThePrefixStatements)
{
    TempFolder folder;
    const std::string db = folder.Path() + "/dates.db";
    // Rowids follow the insertion order, so the day 2013:03:05 must give 1, 2, 5 and 9. The number
    // 2013 sorts before any text, and '2013:03:0' is shorter than the prefix; both stay outside.
    RunSqlite3(db, "create table t (datum datetime);\n"
                   "insert into t values ('2013:03:05 10:00:00'),('2013:03:05'),('2013:03:06 01:00:00'),"
                   "('2013:03:0'),('2013:03:05\xc3\xa9'),(''),(2013),('2013:03:04 23:59:59'),('2013:03:05:');\n");
    for (const char* day : {"2013:03:05", "2013:03:06", "2013:03:04"}) {
        const ExifDayRange range = ExifDayRange::OfPrefix(day);
        const std::string byRange = RunSqlite3(db, "select rowid from t where datum>='" + range.first +
                                                       "' and datum<'" + range.after + "' order by rowid;\n");
        EXPECT_EQ(RunSqlite3(db, std::string("select rowid from t where datum like '") + day + "%' order by rowid;\n"),
                  byRange)
            << day;
        EXPECT_EQ(RunSqlite3(db, std::string("select rowid from t where substr(datum,1,10)='") + day +
                                     "' order by rowid;\n"),
                  byRange)
            << day;
    }
}
}
