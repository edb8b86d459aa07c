// The criteria search: the form's marks, sizes and dates turned into the catalogue's
// criteria, and both result lists handed on, against a small catalogue.
#include "catalogue/CMainCatalog.h"
#include "catalogue/ImageSearchCriteria.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "search/CCriteriaSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

namespace {

// Takes both lists as the search result view and the small strip do.
class Receiver : public CRootObject
{
public:
    ~Receiver() override
    {
        delete first;
        delete second;
    }
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
    {
        auto* list = reinterpret_cast<CPtrList*>(object);
        if (code == CCriteriaSearch::kResultMessage) {
            delete first;
            first = list;
            return true;
        }
        if (code == CCriteriaSearch::kStripMessage) {
            delete second;
            second = list;
            return true;
        }
        return false;
    }
    CPtrList* first = nullptr;
    CPtrList* second = nullptr;
};

std::set<int64_t> Ids(CPtrList* list)
{
    std::set<int64_t> ids;
    for (int32_t i = 0; list && i < list->Count(); ++i)
        ids.insert(static_cast<CImageRecord*>(list->GetAt(i))->fileId);
    return ids;
}

}  // namespace

TEST(CriteriaFormTest, MarksSizesAndDatesFromTheForm)
{
    EXPECT_EQ(-1, CCriteriaSearch::MarkModeFromRelation(1));
    EXPECT_EQ(0, CCriteriaSearch::MarkModeFromRelation(2));
    EXPECT_EQ(1, CCriteriaSearch::MarkModeFromRelation(3));
    EXPECT_EQ("2013-07-06", CCriteriaSearch::FormatDate(2013, 7, 6, true));
    EXPECT_EQ("2013:07:06", CCriteriaSearch::FormatDate(2013, 7, 6, false));

    ImageSearchForm form;
    form.ratingRelation = 2;   // a relation without a pressed star gives no condition
    form.labelRelation = 1;
    form.pressedLabel = 4;
    ImageSearchMarks marks = CCriteriaSearch::MarksFromForm(form);
    EXPECT_EQ(0, marks.rating);
    EXPECT_EQ(4, marks.colorLabel);
    EXPECT_EQ(-1, marks.colorMode);

    form.widthText = "-20";
    form.heightText = "abc";
    form.widthRelation = 2;
    ImageSearchSize size = CCriteriaSearch::SizeFromForm(form);
    EXPECT_EQ(0, size.width);
    EXPECT_EQ(0, size.widthMode);   // relations only count with a size
    form.heightText = "480";
    size = CCriteriaSearch::SizeFromForm(form);
    EXPECT_EQ(480, size.height);
    EXPECT_EQ(2, size.widthMode);
}

class CriteriaSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        folder = std::filesystem::temp_directory_path()
                 / ("tovix-criteria-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(folder);
        catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.string().c_str()), false);
        collector = std::make_unique<CRowCollector>(&conn);
        conn.collector = collector.get();
        ASSERT_EQ(0, catalog->OpenConnection(&conn));
        Sql("insert into medien (id,foldername,aktiviert) values (1,'/pics',1)", {});
        struct Picture { int id, rating; const char *fileDate, *taken, *keywords; };
        const Picture pictures[] = {
            {1, 0, "2013-07-01", "2013:07:01 10:00:00", "sea"},
            {2, 1, "2013-07-07", "2013:07:01 10:00:00", "O'Neil"},
            {3, 2, "2013-07-01", "2013:07:07 10:00:00", "ONeil"},
            {4, 3, "2013-07-01", "2013:07:01 10:00:00", "sun"},
            {5, 4, "2013-07-01", "2013:07:01 10:00:00", "sun, sea"},
        };
        for (const Picture& p : pictures) {
            Sql("insert into files (id,medien_id,folder_id,filename,lastwritedatum) values (?,1,1,?,?)",
                {p.id, ("/pics/" + std::to_string(p.id) + ".jpg").c_str(), p.fileDate});
            Sql("insert into exifiptc (files_id,datum,rating,keywords) values (?,?,?,?)",
                {p.id, p.taken, p.rating, p.keywords});
        }
        g_controler = new CControler();
        g_controler->AddListener(&receiver);
    }
    void TearDown() override
    {
        g_controler->RemoveListener(&receiver);
        delete g_controler;
        g_controler = nullptr;
        catalog->CloseConnection(&conn);
        catalog.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void Sql(const char* sql, std::initializer_list<SqlArg> args) { ASSERT_EQ(0, catalog->Query(sql, args, &conn)) << sql; }

    std::filesystem::path folder;
    std::unique_ptr<CMainCatalog> catalog;
    DbConnection conn{};
    std::unique_ptr<CRowCollector> collector;
    Receiver receiver;
};

TEST_F(CriteriaSearchTest, FormsFindTheirPicturesAndBothListsAreSent)
{
    struct Case { const char* what; ImageSearchForm form; std::set<int64_t> found; };
    auto form = [](auto fill) {
        ImageSearchForm f;
        fill(f);
        return f;
    };
    const Case cases[] = {
        {"nothing given", ImageSearchForm{}, {}},
        {"exactly the third star", form([](ImageSearchForm& f) { f.ratingRelation = 2; f.pressedStar = 3; }), {4}},
        {"at most the second star", form([](ImageSearchForm& f) { f.ratingRelation = 1; f.pressedStar = 2; }), {2, 3}},
        {"from the file date", form([](ImageSearchForm& f) {
             f.fileDate = true; f.startDateMode = 2; f.startYear = 2013; f.startMonth = 7; f.startDay = 6; }), {2}},
        {"from the recording date", form([](ImageSearchForm& f) {
             f.startDateMode = 2; f.startYear = 2013; f.startMonth = 7; f.startDay = 6; }), {3}},
        {"apostrophe as itself", form([](ImageSearchForm& f) { f.textRows = {{"e.keywords", "O'Neil"}}; }), {2}},
        {"either word", form([](ImageSearchForm& f) { f.textRows = {{"e.keywords", "sun sea"}}; }), {1, 4, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, CCriteriaSearch::Run(catalog.get(), c.form)) << c.what;
        ASSERT_NE(nullptr, receiver.first) << c.what;
        ASSERT_NE(nullptr, receiver.second) << c.what;
        EXPECT_EQ(c.found, Ids(receiver.first)) << c.what;
        EXPECT_EQ(c.found, Ids(receiver.second)) << c.what;
    }
}
