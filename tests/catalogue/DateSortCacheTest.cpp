// The date-sort day cache over files with Exif dates.
#include "catalogue/DateSortDay.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CBoundedCounter.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
class DateSortTest : public CatalogTest
{
protected:
    FileKey AddDated(DbConnection* conn, const std::string& name, const char* date)
    {
        FileKey file = AddFile(conn, "/media/pics/" + name);
        catalog->Query("insert into exifiptc (files_id,datum) values (?,?)", {file, date}, conn);
        return file;
    }

    std::vector<DateSortDay> Days(DbConnection* conn)
    {
        CPtrList list(true);
        int32_t count = -1;
        EXPECT_EQ(0, catalog->ListDateSortDays(&count, &list, conn));
        std::vector<DateSortDay> days;
        for (int32_t i = 0; i < list.Count(); ++i)
            days.push_back(*static_cast<DateSortDay*>(list.GetAt(i)));
        EXPECT_EQ(count, int32_t(days.size()));
        return days;
    }
};

TEST_F(DateSortTest, DaysAreListedCountedOnceAndCarryComments)
{
    Connection conn(*catalog);
    AddDated(&conn, "a.jpg", "2012:05:01 10:00:00");
    AddDated(&conn, "b.jpg", "2012:05:01 11:00:00");
    AddDated(&conn, "c.jpg", "2012:00:15 10:00:00");   // month 0: no day
    AddDated(&conn, "d.jpg", "2013:07:09 08:00:00");
    AddDated(&conn, "e.jpg", "0000:00:00 00:00:00");

    std::vector<DateSortDay> days = Days(&conn);
    ASSERT_EQ(2u, days.size());
    EXPECT_EQ(2012, days[0].year);
    EXPECT_EQ(5, days[0].month);
    EXPECT_EQ(1, days[0].day);
    EXPECT_EQ(-1, days[0].imageCount);
    EXPECT_EQ(-1, days[0].cacheRowId);
    EXPECT_EQ(2, days[1].index);   // the dropped month-0 day keeps its row number

    int64_t row = -1;
    EXPECT_EQ(2, catalog->CountImagesOfDay(2012, 5, 1, &conn, &row));
    ASSERT_GT(row, 0);
    // The cached number stands even after another image of that day came in.
    AddDated(&conn, "f.jpg", "2012:05:01 12:00:00");
    EXPECT_EQ(2, catalog->CountImagesOfDay(2012, 5, 1, &conn, &row));

    EXPECT_EQ(0, catalog->SetDayComment(&conn, -1, new CStringObject("ignored")));
    EXPECT_EQ(0, catalog->SetDayComment(&conn, row, new CStringObject(std::string(100, 'c').c_str())));
    days = Days(&conn);
    EXPECT_EQ(2, days[0].imageCount);
    EXPECT_EQ(row, days[0].cacheRowId);
    EXPECT_EQ(std::string(63, 'c'), days[0].comment);

    CPtrList images(true, new CImageRecordDeleter);
    EXPECT_TRUE(catalog->ListImagesOfDay(2012, 5, 1, &conn, &images));
    ASSERT_EQ(3, images.Count());
    EXPECT_STREQ("/media/pics/a.jpg", static_cast<CImageRecord*>(images.GetAt(0))->filename);
    EXPECT_FALSE(catalog->ListImagesOfDay(2011, 1, 1, &conn, &images));

    // The day's keys in its records' order; a day without pictures gives none, the keys handed
    // in emptied.
    std::vector<int64_t> keys{77}, recordKeys;
    EXPECT_TRUE(catalog->ListImageKeysOfDay(2012, 5, 1, &conn, keys));
    for (int32_t i = 0; i < images.Count(); ++i)
        recordKeys.push_back(static_cast<CImageRecord*>(images.GetAt(i))->fileId);
    EXPECT_EQ(recordKeys, keys);
    EXPECT_FALSE(catalog->ListImageKeysOfDay(2011, 1, 1, &conn, keys));
    EXPECT_TRUE(keys.empty());
}

// Texts cut to their fields end at a character boundary, never in half a UTF-8 character.
TEST_F(DateSortTest, CutTextsKeepWholeCharacters)
{
    Connection conn(*catalog);
    const std::string folder = "/media/pics/";
    const std::string longName = std::string(CImageRecord::kFileNameSize - 2 - folder.size(), 'n') + "\xc3\xa9.jpg";
    AddDated(&conn, longName, "2012:05:01 10:00:00");
    int64_t row = -1;
    catalog->CountImagesOfDay(2012, 5, 1, &conn, &row);
    struct Case
    {
        std::string comment;
        std::string kept;
    };
    const Case cases[] = {
        {std::string(62, 'c') + "\xc3\xa9", std::string(62, 'c')},                 // 64 bytes
        {std::string(61, 'c') + "\xc3\xa9", std::string(61, 'c') + "\xc3\xa9"},     // 63 bytes
        {std::string(61, 'c') + "\xe2\x82\xac", std::string(61, 'c')},             // a euro sign
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, catalog->SetDayComment(&conn, row, new CStringObject(c.comment.c_str())));
        EXPECT_EQ(c.kept, Days(&conn)[0].comment);
    }
    CPtrList images(true, new CImageRecordDeleter);
    ASSERT_TRUE(catalog->ListImagesOfDay(2012, 5, 1, &conn, &images));
    EXPECT_EQ(folder + std::string(longName.size() - 6, 'n'), static_cast<CImageRecord*>(images.GetAt(0))->filename);
}

TEST_F(DateSortTest, RebuildRecountsDropsVanishedDaysAndStopsWhenAsked)
{
    Connection conn(*catalog);
    AddDated(&conn, "a.jpg", "2012:05:01 10:00:00");
    FileKey gone = AddDated(&conn, "b.jpg", "2014:01:02 10:00:00");
    int64_t row = -1;
    catalog->CountImagesOfDay(2014, 1, 2, &conn, &row);
    catalog->SetDayComment(&conn, row, new CStringObject("holiday"));
    catalog->Query("delete from exifiptc where files_id=?", {gone}, &conn);

    // Cancelled on the first day: nothing deleted.
    CBoundedCounter progress, cancel(1);
    DateSortDay current{};
    EXPECT_EQ(0, catalog->RebuildDateSortCache(&conn, &progress, &cancel, &current, false));
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select count(*) from datumsort_numimages where comment='holiday'"));
    EXPECT_EQ(2012, current.year);

    cancel.Set(0);
    AddDated(&conn, "c.jpg", "2012:05:01 13:00:00");
    EXPECT_EQ(0, catalog->RebuildDateSortCache(&conn, &progress, &cancel, &current, false));
    EXPECT_EQ("2012:05:01=2", Scalar(*catalog, &conn, "select group_concat(datum||'='||numimages) from "
                                                    "datumsort_numimages"));
    EXPECT_EQ(1, progress.GetUpper());

    // Keeping cached counts leaves a stale number alone but still reports the day.
    catalog->Query("update datumsort_numimages set numimages=7", {}, &conn);
    progress.Set(-5);
    EXPECT_EQ(0, catalog->RebuildDateSortCache(&conn, &progress, &cancel, &current, true));
    EXPECT_EQ("7", Scalar(*catalog, &conn, "select numimages from datumsort_numimages"));
    EXPECT_EQ(0, progress.Get());
}

// The days, a day's count and its pictures (records and keys) are found through the date index;
// they stay those that the date-sort view and the prefix statements give, as sqlite3 answers
// them over the same file, whatever the date column holds: texts shorter than a day, the left-out dates beside
// other dates of their day, numbers, blobs, characters beyond ASCII, and a text whose first ten
// characters read as a number (which the column would compare as one).
TEST_F(DateSortTest, DaysCountsAndPicturesMatchTheViewAndThePrefixStatements)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> dates;   // SQL literals
    };
    const std::vector<std::string> common = {
        "'2013:03:05 10:00:00'", "'2013:03:05 11:00:00'", "'2013:03:05'", "'2013:03:06'", "'2013:03'", "''",
        "'0000:00:00 00:00:00'", "'0000:00:00 00:00:00'", "'0000:00:00 00:00:01'", "'2013:12:31 23:59:59'",
        "'2014:01:01 00:00:00'", "'2012:00:15 10:00:00'", "'\xc3\x84" "013:01:01 x'", "2013", "12.5",
        "x'323031333a30333a3035'", "'2013:03:05;'", "'2013:03:0'", "'9999:12:31 23:59:59'"};
    std::vector<std::string> withNumberPrefix = common;
    withNumberPrefix.push_back("'1234567890abc'");
    const Case cases[] = {{"dates of every kind", common}, {"and a day that reads as a number", withNumberPrefix}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalog.reset();
        std::filesystem::remove(DbPath());
        std::filesystem::remove(DbPath() + "-wal");
        std::filesystem::remove(DbPath() + "-shm");
        catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.Path().c_str()), false);
        Connection conn(*catalog);
        int n = 0;
        for (const std::string& date : c.dates) {
            FileKey file = AddFile(&conn, "/media/pics/" + std::to_string(n++) + ".jpg");
            ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id,datum) values (?," + date + ")", {file}, &conn));
        }
        // An orphaned metadata row (its file gone) has a day but no picture.
        ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id,datum) values (999,'2011:11:11 11:11:11')", {},
                                    &conn));

        std::string expected, listed;
        const std::string view = RunSqlite3(DbPath(), "SELECT exifdatum FROM datumsort_view order by exifdatum;\n");
        int32_t index = 0;
        std::vector<std::string> dayTexts;
        for (size_t start = 0; start < view.size();) {
            const size_t end = view.find('\n', start);
            const std::string day = view.substr(start, end - start);
            start = end + 1;
            const int year = std::atoi(day.substr(0, 4).c_str());
            const int month = day.size() > 5 ? std::atoi(day.substr(5, 2).c_str()) : 0;
            const int dayOfMonth = day.size() > 8 ? std::atoi(day.substr(8, 2).c_str()) : 0;
            if (year >= 1 && month >= 1 && dayOfMonth >= 1) {
                expected += std::to_string(index) + "=" + std::to_string(year) + "-" + std::to_string(month) + "-" +
                            std::to_string(dayOfMonth) + " ";
                char text[48];   // the day as the program asks for it again, from its numbers
                std::snprintf(text, sizeof text, "%04d:%02d:%02d", year, month, dayOfMonth);
                dayTexts.push_back(text);
            }
            ++index;
        }
        for (const DateSortDay& day : Days(&conn))
            listed += std::to_string(day.index) + "=" + std::to_string(day.year) + "-" + std::to_string(day.month) +
                      "-" + std::to_string(day.day) + " ";
        EXPECT_EQ(expected, listed);
        ASSERT_GE(dayTexts.size(), 5u);
        // Every day's keys as sqlite3 orders them, a statement a day, all in one run.
        std::string keyScript;
        for (const std::string& day : dayTexts)
            keyScript += "select b.id from exifiptc a, files b where substr (a.datum,1,10)='" + day +
                         "' and a.files_id = b.id order by lower (b.filename);\nselect 'end of day';\n";
        const std::string allDayKeys = RunSqlite3(DbPath(), keyScript);
        size_t dayKeysAt = 0;

        for (const std::string& day : dayTexts) {
            SCOPED_TRACE(day);
            const int year = std::atoi(day.substr(0, 4).c_str()), month = std::atoi(day.substr(5, 2).c_str()),
                      dayOfMonth = std::atoi(day.substr(8, 2).c_str());
            const std::string count = RunSqlite3(
                DbPath(), "select count(b.id) from exifiptc a, files b where substr (a.datum,1,10)='" + day +
                              "' and a.files_id = b.id;\n");
            int64_t row = -1;
            EXPECT_EQ(std::atoll(count.c_str()), catalog->CountImagesOfDay(year, month, dayOfMonth, &conn, &row));
            const std::string names = RunSqlite3(
                DbPath(), "select b.filename from exifiptc a, files b where substr (a.datum,1,10)='" + day +
                              "' and a.files_id = b.id order by lower (b.filename);\n");
            CPtrList images(true, new CImageRecordDeleter);
            catalog->ListImagesOfDay(year, month, dayOfMonth, &conn, &images);
            std::string found;
            for (int32_t i = 0; i < images.Count(); ++i)
                found += std::string(static_cast<CImageRecord*>(images.GetAt(i))->filename) + "\n";
            EXPECT_EQ(names, found);
            const size_t dayKeysEnd = allDayKeys.find("end of day\n", dayKeysAt);
            ASSERT_NE(std::string::npos, dayKeysEnd);
            const std::string keys = allDayKeys.substr(dayKeysAt, dayKeysEnd - dayKeysAt);
            dayKeysAt = dayKeysEnd + std::strlen("end of day\n");
            std::vector<int64_t> dayKeys;
            EXPECT_EQ(!keys.empty(), catalog->ListImageKeysOfDay(year, month, dayOfMonth, &conn, dayKeys));
            std::string foundKeys;
            for (int64_t key : dayKeys)
                foundKeys += std::to_string(key) + "\n";
            EXPECT_EQ(keys, foundKeys);
        }
    }
}

// A progress counter that asks to stop once it reaches a value, and keeps every value set.
class StopAt : public CBoundedCounter
{
public:
    StopAt(CBoundedCounter& cancel, int32_t at) : cancel(cancel), at(at) {}
    void Set(int32_t value) override
    {
        CBoundedCounter::Set(value);
        values.push_back(value);
        if (value == at)
            cancel.Set(1);
    }
    CBoundedCounter& cancel;
    int32_t at;
    std::vector<int32_t> values;
};

// The rebuild stores what its statements stored one day at a time: the grouped count as
// sqlite3 answers it, the day's first cache row updated or a new row, kept counts kept, the
// vanished days marked and deleted. Both run on the same awkward catalogue (metadata rows
// without their file or with a file id that is no whole number, empty, zero, short and
// malformed dates, numbers, a blob of a day's text, cache rows with comments, stale counts,
// days marked for recounting, two rows of one day, a blob row), with file ids close together
// and with one far off, to the end and stopped after the third day; the two tables must match.
TEST_F(DateSortTest, RebuildStoresTheGroupedCountOfEveryDayAsTheDayByDayStatements)
{
    const std::vector<std::string> dates = {
        "'2013:03:05 10:00:00'", "'2013:03:05 11:00:00'", "'2013:03:05'", "'2013:03:06'", "'2013:03:06 09:00'",
        "'2013:03'", "''", "'0000:00:00 00:00:00'", "'0000:00:00 00:00:01'", "'2013:12:31 23:59:59'",
        "'2014:01:01 00:00:00'", "'2012:00:15 10:00:00'", "'\xc3\x84" "013:01:01 x'", "2013", "12.5",
        "x'323031333a30333a3036'", "x'323031343a30313a3031'", "'2013:03:05;'", "'2013:03:0'", "'2013:3:5 10:00:00'",
        "'9999:12:31 23:59:59'"};
    const char* cacheRows[] = {
        "'2013:03:06',7,0,''",            // a stale count
        "'2013:03:05',3,0,'holiday'",     // a comment that stays
        "'2014:01:01',-1,0,''",           // marked for recounting
        "'2001:01:01',4,0,'gone'",        // a day without pictures now
        "'2013:12:31',5,0,'first'",       // two rows of one day
        "'2013:12:31',6,0,'second'",
        "x'323031333a30333a3036',2,0,''", // not a day's text
        "'9999:12:31',1,1,''",            // marked for deletion by an earlier stop
    };
    auto build = [&](bool farId) {
        catalog.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(DbPath() + suffix);
        catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.Path().c_str()), false);
        Connection conn(*catalog);
        int n = 0;
        FileKey file = 0;
        for (const std::string& date : dates) {
            file = AddFile(&conn, "/media/pics/" + std::to_string(n++) + ".jpg");
            ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id,datum) values (?," + date + ")", {file}, &conn));
        }
        for (const char* orphan : {"999,'2011:11:11 11:11:11'", "998,'2013:03:06 12:00:00'",
                                   "1.5,'2013:03:06 13:00:00'", "'x','2013:03:06 14:00:00'"})
            ASSERT_EQ(0, catalog->Query(std::string("insert into exifiptc (files_id,datum) values (") + orphan + ")",
                                        {}, &conn));
        if (farId) {
            ASSERT_EQ(0, catalog->Query("insert into files (id,filename) values (1099511627776,'/media/pics/far.jpg')",
                                        {}, &conn));
            ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id,datum) values (1099511627776,"
                                        "'2013:03:06 15:00:00')",
                                        {}, &conn));
        }
        for (const char* row : cacheRows)
            ASSERT_EQ(0, catalog->Query(std::string("insert into datumsort_numimages (datum,numimages,mustdelete,"
                                                    "comment) values (") + row + ")",
                                        {}, &conn));
    };
    auto table = [&]() {
        return RunSqlite3(DbPath(), "select id,quote(datum),numimages,mustdelete,comment from datumsort_numimages "
                                    "order by id;\n");
    };
    struct Case
    {
        bool farId;
        bool keepCached;
        int32_t stopAt;   // -1: to the end
    };
    for (const Case c : {Case{false, false, -1}, Case{false, true, -1}, Case{true, false, -1}, Case{true, true, -1},
                         Case{false, false, 2}, Case{true, true, 2}}) {
        SCOPED_TRACE(std::string(c.farId ? "far id" : "close ids") + (c.keepCached ? ", kept counts" : "") +
                     (c.stopAt >= 0 ? ", stopped" : ""));
        // The statements one day at a time, over sqlite3's grouped count.
        build(c.farId);
        std::string expected;
        std::vector<int32_t> expectedProgress = {0};
        {
            Connection conn(*catalog);
            std::map<std::string, int64_t> counts;
            const std::string grouped = RunSqlite3(
                DbPath(), "select substr (a.datum,1,10), count(b.id) from exifiptc a, files b where a.files_id = b.id "
                          "group by 1;\n");
            for (size_t start = 0; start < grouped.size();) {
                const size_t end = grouped.find('\n', start), bar = grouped.rfind('|', end);
                counts[grouped.substr(start, bar - start)] = std::atoll(grouped.substr(bar + 1, end - bar - 1).c_str());
                start = end + 1;
            }
            CPtrList days(true);
            int32_t count = 0;
            ASSERT_EQ(0, catalog->ListDateSortDays(&count, &days, &conn));
            ASSERT_GE(count, 6);
            catalog->Query("update datumsort_numimages set mustdelete=1", {}, &conn);
            bool stopped = false;
            for (int32_t j = 0; j < count && !stopped; ++j) {
                const auto* day = static_cast<DateSortDay*>(days.GetAt(j));
                char text[48];
                std::snprintf(text, sizeof text, "%04d:%02d:%02d", day->year, day->month, day->day);
                catalog->Query("update datumsort_numimages set mustdelete=0 where datum=?", {text}, &conn);
                expectedProgress.push_back(j);
                stopped = j == c.stopAt;
                if (c.keepCached &&
                    catalog->Query("select numimages from datumsort_numimages where datum=?", {text}, &conn) == 0 &&
                    catalog->RowCount(&conn) == 1 && catalog->NextRow(true, &conn)->Int64(0) != -1)
                    continue;
                catalog->RecountDay(text, counts.count(text) ? counts[text] : 0, &conn);
            }
            if (!stopped)
                catalog->Query("delete from datumsort_numimages where mustdelete=1", {}, &conn);
            expected = table();
        }
        // The rebuild on the same catalogue made again.
        build(c.farId);
        CBoundedCounter cancel;
        StopAt progress(cancel, c.stopAt);
        DateSortDay current{};
        {
            Connection conn(*catalog, true);
            EXPECT_EQ(0, catalog->RebuildDateSortCache(&conn, &progress, &cancel, &current, c.keepCached));
        }
        EXPECT_EQ(expected, table());
        EXPECT_EQ(expectedProgress, progress.values);
        EXPECT_NE(std::string::npos, expected.find("|holiday"));
        if (!c.keepCached && c.stopAt < 0) {   // the group of a blob with the day's text came last and stood
            EXPECT_NE(std::string::npos, expected.find("'2013:03:06'|1|0|"));
        }
        EXPECT_EQ(c.stopAt < 0, expected.find("'2001:01:01'") == std::string::npos);
    }
}
}
