// The image information form: how each value is written, which rows may be edited, saving
// the edited texts (with the date-sort day marked for counting and 223 posted), the date
// button, the map links (C-locale coordinates, opened as one argument through the desktop's
// opener) and the exchange with the GPS position dialog; and the form inside the side panel.
#include "core/CLanguageStore.h"
#include "core/BusCodes.h"
#include "views/browse/sidepanel/UExifControlView.h"
#include "views/browse/sidepanel/UImageControlPanel.h"
#include "views/browse/sidepanel/UImageControlView.h"
#include "views/browse/sidepanel/USidePanelView.h"

#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageInfo.h"
#include "platform/Window.h"
#include "ui/CPopupMenu.h"
#include "ui/UButton.h"
#include "ui/UChoiceBox.h"
#include "ui/SkinTestCanvas.h"
#include "ui/UImageButton.h"
#include "ui/ULabel.h"
#include "ui/UScrollBar.h"
#include "ui/UScrollColumn.h"
#include "ui/UTextView.h"
#include "views/organise/metadata/GpsTextPair.h"
#include "views/organise/metadata/UDialogDms.h"
#include "views/support/ViewsTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using viewstest::Recorder;
using viewstest::WaitFor;

// Every byte is zeroed, whatever values the constructor set, so a test starts from "nothing known"
// and fills just the fields it is about. The cast to void* tells the compiler that clearing the
// whole object is meant.
std::unique_ptr<ImageInfo> NewInfo()
{
    auto info = std::make_unique<ImageInfo>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof(ImageInfo));
    return info;
}

// The application with a clock that says 6 July 2013, 14:05:09.
class App : public viewstest::TestApp
{
public:
    // A fixed clock makes the date button's result predictable.
    CStringObject* MakeTimestamp(bool withTime) override
    {
        return new CStringObject(withTime ? "2013-07-06 14:05:09" : "2013-07-06");
    }
};

// The form with the menu answered by the test and the opened addresses kept.
class Form : public UExifControlView
{
public:
    using UExifControlView::UExifControlView;
    // Keeps the address instead of opening it, so the map tests start no browser and can count the
    // openings.
    void OpenUrl(const char* text) override { opened.push_back(text); }
    // No menu appears; the test sets the command to be chosen in answer beforehand.
    int32_t TrackMenu(CPopupMenu*) override { return answer; }
    int32_t answer = 0;
    std::vector<std::string> opened;
};

class ExifControlViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The form is made before the recorder joins the bus, so what its construction may send is
        // not among the recorded codes.
        form = std::make_unique<Form>(&app, app.mainWindow, 30201, 0, 0, 400, UExifControlView::kHeight, 0, true,
                                      nullptr);
        g_controler->AddListener(&bus);
    }
    void TearDown() override
    {
        // The recorder leaves the bus and the form is destroyed while the application both depend
        // on is still alive.
        g_controler->RemoveListener(&bus);
        form.reset();
    }
    std::string Row(int32_t row) { return form->GetField(row)->GetText(); }
    void Type(int32_t row, const std::string& text) { form->GetField(row)->SetText(new CStringObject(text.c_str())); }
    int64_t Int(const std::string& sql)
    {
        DbConnection conn{};
        app.catalogue->OpenConnection(&conn);
        // Starts at -99 because -1 is a real value here: it marks a day that still has to be
        // counted.
        int64_t value = -99;
        app.catalogue->QueryInt64(&conn, sql, &value);
        app.catalogue->CloseConnection(&conn);
        return value;
    }
    std::string TextOf(const std::string& sql)
    {
        std::vector<std::string> out;
        DbConnection conn{};
        app.catalogue->OpenConnection(&conn);
        // The "?" remains when the query fails or finds no row, so a missing row differs from a
        // stored empty text.
        std::string text = "?";
        if (app.catalogue->Query(sql, {}, &conn) == 0 && app.catalogue->RowCount(&conn) > 0)
            text = app.catalogue->NextRow(true, &conn)->Text(0);
        app.catalogue->CloseConnection(&conn);
        return text;
    }
    // Shows a catalogued image as the side panel does: its record and what the catalogue holds.
    int64_t ShowCatalogued()
    {
        // The shooting date comes from AddImage; the tests below find it as 2013:03:05 10:00:00.
        // The position is added separately, with its flag, since the texts alone would not be
        // shown.
        const int64_t id = app.AddImage(1, "/media/f1/a.jpg", "Model X", "tree, house", "A caption");
        app.Sql("update exifiptc set GpsLat='N 48d 51m 23.45s', GpsLong='E 2d 17m 40.20s', GpsInfoPresent=1 "
                "where files_id=?",
                {id});
        // Record and information are locals that end with this function, yet the tests go on
        // reading and saving the image. The form must therefore keep copies and not these
        // addresses.
        CImageRecord record;
        record.fileId = id;
        auto info = NewInfo();
        DbConnection conn{};
        app.catalogue->OpenConnection(&conn);
        const bool loaded = app.catalogue->LoadMetadata(id, &conn, info.get());
        app.catalogue->CloseConnection(&conn);
        // The third argument says whether the catalogue had anything; with 0 the form would empty
        // its fields, whatever the information holds.
        form->SetImage(&record, info.get(), loaded ? 1 : 0);
        form->EnableEditing(true);
        return id;
    }

    App app;
    Recorder bus;
    std::unique_ptr<Form> form;
};

// Formats without a window. Each case begins with cleared information and sets just what it names,
// so a result cannot depend on the case before it.
TEST(ExifRowFormat, EachValueIsWrittenAsTheFormShowsIt)
{
    struct Case {
        const char* what;
        int32_t row;
        std::function<void(ImageInfo&)> set;
        const char* shown;
    };
    // The edges worth knowing: an exposure up to and including 0.5 s gets its fraction (1 / 0.008
    // = 125), 0.6 s gets none. A resolution is the value divided by its unit, 300 / 1 = 300.0, but
    // 2 / 2 = 1 gives an empty text. A created date needs exactly 8 characters. A distance of -1
    // means infinity, and a zero mostly means "not known", though a zero flash value reads "No".
    const Case cases[] = {
        {"short exposure gets its fraction", 11, [](ImageInfo& i) { i.ExposureTime = 0.008f; }, " 0.008 s (1/125)"},
        {"half a second still gets one", 11, [](ImageInfo& i) { i.ExposureTime = 0.5f; }, " 0.500 s (1/2)"},
        {"longer exposures get none", 11, [](ImageInfo& i) { i.ExposureTime = 0.6f; }, " 0.600 s"},
        {"no exposure", 11, [](ImageInfo&) {}, ""},
        {"size", 3, [](ImageInfo& i) { i.orig_breite = 600, i.orig_hoehe = 450; }, "600 x 450"},
        {"date created", 4, [](ImageInfo& i) { std::strcpy(i.date_created, "20130706"); }, "06.07.2013"},
        {"date created of 7 characters", 4, [](ImageInfo& i) { std::strcpy(i.date_created, "2013070"); }, ""},
        {"date created of 9 characters", 4, [](ImageInfo& i) { std::strcpy(i.date_created, "201307061"); }, ""},
        {"colour space", 5, [](ImageInfo& i) { i.colorspace = 2; }, "CMYK"},
        {"resolution per unit", 7, [](ImageInfo& i) { i.Xresolution = 300, i.ResolutionUnit = 1; }, "300.0"},
        {"a quotient of exactly 1 shows nothing", 8, [](ImageInfo& i) { i.Yresolution = 2, i.ResolutionUnit = 2; },
         ""},
        {"flash fired with red-eye reduction and return light", 9, [](ImageInfo& i) { i.flashused = 0x61; },
         "Yes, red-eye reduction, return light detected"},
        {"flash not fired", 9, [](ImageInfo&) {}, "No"},
        {"no flash information", 9, [](ImageInfo& i) { i.flashused = -1; }, ""},
        {"focal length", 10, [](ImageInfo& i) { i.FocalLength = 35; }, "35.0mm"},
        {"aperture", 13, [](ImageInfo& i) { i.ApertureFNumber = 5.6f; }, "f/5.6"},
        {"distance at infinity", 14, [](ImageInfo& i) { i.Distance = -1; }, "Infinity"},
        {"distance", 14, [](ImageInfo& i) { i.Distance = 2.5f; }, "2.50m"},
        {"ISO", 15, [](ImageInfo& i) { i.ISOequivalent = 200; }, "200"},
        {"white balance of an unknown light", 17, [](ImageInfo& i) { i.Whitebalance = 9; }, "Other light"},
        {"metering", 18, [](ImageInfo& i) { i.MeteringMode = 5; }, "Matrix"},
        {"program", 19, [](ImageInfo& i) { i.ExposureProgram = 3; }, "Aperture priority"},
        {"JPEG process", 21, [](ImageInfo& i) { i.process = 0xC2; }, "Progressive"},
        {"GPS texts without a position", 44, [](ImageInfo& i) { std::strcpy(i.GpsLat, "N 1d 2m 3s"); }, ""},
        {"GPS texts", 44,
         [](ImageInfo& i) {
             // The text needs the flag beside it; the case before has the same text without the
             // flag and shows nothing. The flag need not be 1: here 5 will do.
             std::strcpy(i.GpsLat, "N 1d 2m 3s");
             i.GpsInfoPresent = 5;
         },
         "N 1d 2m 3s"},
        {"a text field", 22, [](ImageInfo& i) { std::strcpy(i.object_name, "Waterfall"); }, "Waterfall"},
    };
    viewstest::TestApp app;   // the project's language texts
    for (const Case& c : cases) {
        auto info = NewInfo();
        c.set(*info);
        EXPECT_EQ(c.shown, UExifControlView::FormatRow(*info, c.row)) << c.what;
    }
    // A recognisable start value shows whether the function wrote at all. The date is reordered
    // and loses its seconds; with a null text the buffer must stay as it was, so callers have to
    // give it a sensible content first.
    char date[64] = "untouched";
    UExifControlView::FormatExifDate(date, sizeof date, "2013:07:06 14:05:09");
    EXPECT_STREQ("06.07.2013 14:05", date);
    std::strcpy(date, "untouched");
    UExifControlView::FormatExifDate(date, sizeof date, nullptr);
    EXPECT_STREQ("untouched", date);
}

TEST_F(ExifControlViewTest, EveryRowLabelFitsItsColumnWhole)
{
    // Drawn with room to spare, no label's text reaches past its column: the long IPTC names
    // ("Transmission reference:", "Supplemental categories:") are not cut, in either language.
    for (const char* language : {"en", "de"}) {
    ASSERT_TRUE(g_languageStore->SelectLanguageByKey(language));
    // The form is built anew after the language is chosen, so its labels are made with that
    // language's texts. The new form exists before the assignment destroys the old one.
    form = std::make_unique<Form>(&app, app.mainWindow, 30201, 0, 0, 400, UExifControlView::kHeight, 0, true, nullptr);
    for (int32_t row = 0; row < UExifControlView::kRowCount; ++row) {
        ULabel* label = form->GetRowLabel(row);
        const int32_t column = label->GetWidth();
        const int32_t height = label->GetHeight();
        // At its normal width a label would cut a long text and look fine. With 200 pixels more,
        // the surplus is drawn and can be measured; the old width is put back afterwards.
        label->SetSize(column + 200, height);
        TestCanvas canvas(column + 200, height);
        label->DrawItem(canvas.dc);
        label->SetSize(column, height);
        // The corner pixel stands for the background, which assumes that no letter reaches into
        // it.
        const COLORREF background = canvas.At(0, 0);
        int right = -1;
        // Finds the rightmost column with ink. The distance of 60 skips faint differences from the
        // background, such as the pale edge of smoothed letters.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < canvas.width; ++x)
                if (ColorDistance(canvas.At(x, y), background) > 60) right = std::max(right, x);
        // Without this check a label that draws nothing would leave right at -1 and pass the width
        // check below.
        EXPECT_GT(right, 5) << "row " << row << ": no text";
        EXPECT_LT(right, column) << language << " row " << row << " \"" << label->GetText()
                                 << "\" is wider than its column";
    }
    }
    // The store is global, so later tests get English back.
    g_languageStore->SelectLanguageByKey("en");
}

TEST_F(ExifControlViewTest, ShowsTheRecordAndOnlyTheIptcDateAndGpsRowsCanBeEdited)
{
    // Before an image is set, no field accepts input and there is nothing to save.
    for (int32_t row = 0; row < UExifControlView::kFieldCount; ++row)
        EXPECT_FALSE(IsWindowEnabled(form->GetField(row)->GetHwnd())) << "empty form, row " << row;
    EXPECT_TRUE(form->GetSaveButton()->IsGreyed());

    auto info = NewInfo();
    info->ExposureTime = 0.008f;
    std::strcpy(info->cameramodel, "Model X");
    std::strcpy(info->GpsLat, "N 48d 51m 23.45s");
    // The flag is given as 5 on purpose: the form reduces a nonzero value to 1, as checked below.
    info->GpsInfoPresent = 5;
    // Urgency is a character, and the choice takes its distance from '0', held between 0 and 8:
    // '9' would be 9 and becomes 8.
    info->urgency = '9';
    info->copyrightflag = 1;
    CImageRecord record;
    record.fileId = 7;
    form->SetImage(&record, info.get(), 1);
    form->EnableEditing(true);
    EXPECT_EQ(" 0.008 s (1/125)", Row(11));
    EXPECT_EQ("Model X", Row(2));
    EXPECT_EQ("N 48d 51m 23.45s", Row(44));
    EXPECT_EQ(1, form->GetShownInfo().GpsInfoPresent) << "a present position is kept as 1";
    EXPECT_EQ(8, form->GetUrgencyChoice()->GetSelectedIndex());
    EXPECT_EQ(1, form->GetCopyrightChoice()->GetSelectedIndex());
    EXPECT_FALSE(form->GetSaveButton()->IsGreyed());
    // The border is kFirstEditableRow itself, which is already editable; rows below it show camera
    // data and stay locked even in editing mode.
    for (int32_t row = 0; row < UExifControlView::kFieldCount; ++row)
        EXPECT_EQ(row >= UExifControlView::kFirstEditableRow, bool(IsWindowEnabled(form->GetField(row)->GetHwnd())))
            << "row " << row;

    // The character before '0' gives -1, which the form raises to the first entry instead of
    // selecting nothing.
    info->urgency = '0' - 1;
    form->SetImage(&record, info.get(), 1);
    EXPECT_EQ(0, form->GetUrgencyChoice()->GetSelectedIndex());

    // Nothing loaded: empty fields, not editable, and saving does nothing.
    form->SetImage(&record, info.get(), 0);
    EXPECT_EQ("", Row(2));
    EXPECT_FALSE(form->IsEditable());
    // Switching the editing mode must not bring back values from the earlier image.
    form->EnableEditing(false);
    EXPECT_EQ("", Row(11));
}

// The side panel's worker and the big preview's worker hand images over at the same time, while
// the user-interface thread shows the form: each hand-over replaces the form's record and
// information whole, and no thread reads what another has freed.
struct HandOver {
    // Both pointers are borrowed and shared by the two workers, so the form and the information
    // must outlive them. The workers just read the information; they differ in their first id.
    UExifControlView* form;
    const ImageInfo* info;
    int64_t firstId;
};

DWORD HandOverImages(LPVOID p)
{
    const auto* job = static_cast<const HandOver*>(p);
    for (int i = 0; i < 200; ++i) {
        // A new record on the worker's stack for each hand-over: it is gone after the pass, so
        // SetImage has to take its copy before it returns.
        CImageRecord record;
        // The ranges 1000 to 1199 and 5000 to 5199 do not overlap, so an id tells which worker it
        // came from.
        record.fileId = job->firstId + i;
        std::snprintf(record.filename, sizeof record.filename, "/media/f/%d.jpg", i);
        job->form->SetImage(&record, job->info, 1);
    }
    return 0;
}

TEST_F(ExifControlViewTest, ImagesHandedOverFromTwoWorkersReplaceTheRecordWhole)
{
    auto info = NewInfo();
    std::strcpy(info->cameramodel, "Model X");
    HandOver first{form.get(), info.get(), 1000}, second{form.get(), info.get(), 5000};
    HANDLE a = CreateThread(nullptr, 0, HandOverImages, &first, 0, nullptr);
    HANDLE b = CreateThread(nullptr, 0, HandOverImages, &second, 0, nullptr);
    ASSERT_TRUE(a && b);
    // The form is redrawn from this thread while both workers replace its data, which is the
    // overlap the test is about.
    for (int i = 0; i < 200; ++i) form->Refresh();   // shows what was handed over last
    // The user-interface thread waits through the layer, which runs what the workers send it.
    // Each hand-over is a few round trips between the threads: beside programs that keep every
    // processor busy, each round trip waits for its turn, and the 400 took minutes.
    constexpr DWORD kWorkersLimitMs = 900000;
    // Both workers must end before the function does, since they use its locals. The limit of
    // 900000 ms is 15 minutes.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, kWorkersLimitMs));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(b, kWorkersLimitMs));
    CloseHandle(a);
    CloseHandle(b);
    // Which worker came last is open, so just what both handed over is checked: the same camera
    // model and an editable form.
    EXPECT_EQ("Model X", Row(2));
    EXPECT_TRUE(form->IsEditable());
}

TEST_F(ExifControlViewTest, SavingWritesTheTextsAndRecountsTheNewAndTheOldDay)
{
    // The image starts on 2013:03:05; the typed date moves it to 2014:01:02, so two days change
    // their number of pictures.
    const int64_t id = ShowCatalogued();
    EXPECT_EQ("Model X", Row(2));
    EXPECT_EQ("A caption", Row(23));
    EXPECT_EQ("2013:03:05 10:00:00", Row(43));
    Type(22, "Waterfall");
    Type(32, "Cairns");
    // The Exif form of a date has 19 characters; the rest is there to be cut off. The first 10 of
    // them name the day in the count cache.
    Type(43, "2014:01:02 08:30:00 and more");
    form->GetUrgencyChoice()->Select(3);
    form->GetCopyrightChoice()->Select(1);
    SendMessageA(form->GetHwnd(), WM_NULL, 0, 0);
    // The save button is pressed by message. The catalogue is read directly afterwards, so the
    // texts have to be written when this call returns.
    form->HandleMessage(UExifControlView::kSaveButtonId, 1, 0, 0);

    // Begins with a blank, because a column name is put straight in front of it.
    const std::string where = " from exifiptc where files_id=" + std::to_string(id);
    EXPECT_EQ("Waterfall", TextOf("select object_name" + where));
    EXPECT_EQ("Cairns", TextOf("select city" + where));
    EXPECT_EQ("2014:01:02 08:30:00", TextOf("select datum" + where)) << "cut to 19 characters";
    // Entry 3 is stored as the character 3, the counterpart of reading the choice as a distance
    // from '0'.
    EXPECT_EQ("3", TextOf("select urgency" + where));
    EXPECT_EQ(1, Int("select copyrightflag" + where));
    EXPECT_EQ("N 48d 51m 23.45s", TextOf("select GpsLat" + where)) << "an unchanged position stays";
    // The day the picture joined and the day it left are both set to -1, not counted here. That is
    // the mark the count of missing days looks for, so a stale number cannot remain for either.
    EXPECT_EQ(-1, Int("select numimages from datumsort_numimages where datum='2014:01:02'"));
    EXPECT_EQ(-1, Int("select numimages from datumsort_numimages where datum='2013:03:05'"));
    // The message is posted and arrives some time after the save, so the recorder is asked
    // repeatedly.
    ASSERT_TRUE(WaitFor([&] {
        for (int32_t code : bus.Codes())
            if (code == bus::kDayCountsChanged) return true;
        return false;
    })) << "the date sort is told";
    EXPECT_FALSE(form->GetSaveButton()->IsGreyed()) << "the button is released";
}

TEST_F(ExifControlViewTest, AShortDateIsSavedWithoutADayRecountAndATypedPositionIsKept)
{
    const int64_t id = app.AddImage(1, "/media/f1/b.jpg", "Model Y", "");
    CImageRecord record;
    record.fileId = id;
    auto info = NewInfo();
    DbConnection conn{};
    app.catalogue->OpenConnection(&conn);
    ASSERT_TRUE(app.catalogue->LoadMetadata(id, &conn, info.get()));
    app.catalogue->CloseConnection(&conn);
    form->SetImage(&record, info.get(), 1);
    // Seven characters name no full day, so there is no day to mark in the cache and no reason to
    // announce a change.
    Type(43, "2014:01");
    Type(44, "S 16d 55m 10.00s");
    Type(45, "E 145d 46m 0.00s");
    form->HandleMessage(UExifControlView::kSaveButtonId, 1, 0, 0);
    // That a message does not come cannot be waited for; these rounds give one the chance to
    // arrive before its absence is checked.
    for (int i = 0; i < 20; ++i) WaitFor([] { return true; });
    EXPECT_EQ(0, Int("select count(*) from datumsort_numimages"));
    for (int32_t code : bus.Codes()) EXPECT_NE(223, code);
    // Shown again from the catalogue, the typed position is there.
    form->HandleMessage(bus::kReloadExif, 0, 0, 0);
    EXPECT_EQ("S 16d 55m 10.00s", Row(44));
    EXPECT_EQ("E 145d 46m 0.00s", Row(45));
}

TEST_F(ExifControlViewTest, TheDateButtonWritesTheExifFormOfNow)
{
    ShowCatalogued();
    // The application's clock says 2013-07-06 14:05:09; the form turns the dashes into colons and
    // replaces the date loaded from the catalogue.
    form->HandleMessage(UExifControlView::kDateButtonId, 1, 0, 0);
    EXPECT_EQ("2013:07:06 14:05:09", Row(43));
}

TEST_F(ExifControlViewTest, MapLinksUseTheTypedPositionInTheCLocale)
{
    // A locale with a decimal comma must not reach the address.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // With a decimal comma, printf-style output would give 48,856514 and break the address. Where
    // the locale is not installed, setlocale returns null and changes nothing, so the checks still
    // run, just without that strain. The earlier name was copied to a string first, because a
    // later setlocale call may overwrite the returned text.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // Coordinates are written with six decimals: 2.2945 becomes 2.294500.
    EXPECT_EQ("https://maps.google.com/?ll=48.856514,2.294500",
              UExifControlView::MapUrl(1400, 48.856514, 2.2945));
    EXPECT_EQ("https://www.openstreetmap.org/?lat=-16.919444&lon=145.766667&zoom=17&layers=N",
              UExifControlView::MapUrl(1401, -16.919444, 145.766667));
    EXPECT_EQ("https://maps.yahoo.com/index.php#mvt=m&trf=0&lon=145.766667&lat=-16.919444&mag=8&zoom=15",
              UExifControlView::MapUrl(1402, -16.919444, 145.766667))
        << "the longitude comes first";
    EXPECT_EQ("https://www.mapquest.com/maps/map.adp?searchtype=address&formtype=latlong&latlongtype=decimal&"
              "latitude=48.856514&longitude=2.294500",
              UExifControlView::MapUrl(1403, 48.856514, 2.2945));
    // The fallback entry belongs to no map service and so has no address.
    EXPECT_EQ("", UExifControlView::MapUrl(1420, 1, 1));
    // The locale applies to the whole process and is put back before the form is used below.
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!german) std::printf("(de_DE.UTF-8 is not installed; the decimal comma was not tried)\n");

    // A latitude of 0 counts as "no position", whatever the longitude: entry 1420 then takes the
    // place of the four map services. The last two entries are the same in both menus.
    EXPECT_EQ((std::vector<int32_t>{1420, 1421, 1422}), UExifControlView::MapMenuCommands(0.0f, 12.0f))
        << "on the equator only the fallback entry";
    EXPECT_EQ((std::vector<int32_t>{1400, 1401, 1402, 1403, 1421, 1422}),
              UExifControlView::MapMenuCommands(48.0f, 2.0f));

    ShowCatalogued();
    // The address is computed from the texts in the form: 48 + 51/60 + 23.45/3600 = 48.856514 and
    // 2 + 17/60 + 40.20/3600 = 2.294500.
    form->answer = 1401;
    form->HandleMessage(UExifControlView::kMapButtonId, 1, 0, 0);
    ASSERT_EQ(1u, form->opened.size());
    EXPECT_EQ("https://www.openstreetmap.org/?lat=48.856514&lon=2.294500&zoom=17&layers=N", form->opened[0]);
    form->answer = 1422;
    form->HandleMessage(UExifControlView::kMapButtonId, 1, 0, 0);
    EXPECT_EQ(1u, form->opened.size()) << "cancel opens nothing";
    Type(44, "");
    // A command that would open a map is set as the answer, so the unchanged number of openings
    // shows that the menu was not asked at all.
    form->answer = 1400;
    form->HandleMessage(UExifControlView::kMapButtonId, 1, 0, 0);
    EXPECT_EQ(1u, form->opened.size()) << "without a latitude there is no menu";
}

TEST(ExifOpenUrl, TheAddressReachesTheDesktopOpenerAsOneArgument)
{
    // A stand-in for xdg-open that writes its arguments, one per line.
    const auto folder = std::filesystem::temp_directory_path() / ("tovix_opener_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto log = folder / "args.txt";
    {
        std::ofstream script(folder / "xdg-open");
        // The arguments go to a temporary file that is then renamed. The log thus appears
        // complete, and the wait for its existence below cannot end on a half-written one.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string() << ".tmp'\nmv '"
               << log.string() << ".tmp' '" << log.string() << "'\n";
    }
    // Without the right to execute, the search through PATH would pass over the script.
    std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder comes first in PATH, so this script is found before an installed opener. The old
    // value was copied beforehand, to be put back at the end.
    setenv("PATH", (folder.string() + ":" + path).c_str(), 1);

    viewstest::TestApp app;
    UExifControlView form(&app, app.mainWindow, 30201, 0, 0, 400, UExifControlView::kHeight, 0, true, nullptr);
    // The address holds "&", ";" and a blank, characters at which a shell would split it. The
    // script writes one line per argument, so a single line with the full address shows that it
    // arrived in one piece.
    const std::string url = "https://www.openstreetmap.org/?lat=1.000000&lon=2.000000&zoom=17&layers=N;touch x";
    form.OpenUrl(url.c_str());
    form.OpenUrl("file:///etc/passwd");   // not a web address: nothing is started
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(log); }));
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(url + "\n", text.str());
    // PATH is restored before the folder it points to is removed.
    setenv("PATH", path.c_str(), 1);
    std::filesystem::remove_all(folder);
}

TEST_F(ExifControlViewTest, TheGpsDialogGetsThePositionAndGivesItBack)
{
    ShowCatalogued();
    form->HandleMessage(UExifControlView::kGpsButtonId, 1, 0, 0);
    // The pair travels as a pointer in the message's last word. The recorder merely notes that
    // word, so the test takes the receiver's part and deletes the pair below.
    const GpsTextPair* request = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& r : bus.Reports())
            if (r.code == bus::kGpsPosition) request = reinterpret_cast<const GpsTextPair*>(r.c);
        return request != nullptr;
    }));
    EXPECT_STREQ("N 48d 51m 23.45s", request->latitude);
    EXPECT_STREQ("E 2d 17m 40.20s", request->longitude);
    delete request;

    const char latitude[] = "S 1d 2m 3.00s", longitude[] = "W 4d 5m 6.00s";
    // The way back is different: two plain texts in two words, not a pair. They are local arrays,
    // and the rows are checked right after Send, so the form must have copied them by then.
    g_controler->Send(bus::kGpsTexts, reinterpret_cast<BusWord>(latitude),
                      reinterpret_cast<BusWord>(longitude), 0);   // as the dialog sends them
    EXPECT_EQ(latitude, Row(44));
    EXPECT_EQ(longitude, Row(45));
}

TEST_F(ExifControlViewTest, TheIconButtonAsksForTheMetadataDialogWithTheShownImage)
{
    const int64_t id = ShowCatalogued();
    // The icon button's id is counted from the form's own: 30201 + 2 = 30203.
    form->HandleMessage(form->GetId() + 2, 1, 0, 0);
    CPtrList* list = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& r : bus.Reports())
            if (r.code == bus::kMetadata) list = reinterpret_cast<CPtrList*>(r.c);
        return list != nullptr;
    }));
    // The dialog works on a list of images; from the form it gets a list with the shown one as its
    // single entry.
    ASSERT_EQ(1, list->Count());
    EXPECT_EQ(id, static_cast<CImageRecord*>(list->GetAt(0))->fileId);
    EXPECT_EQ(0, list->GetUserValue());
}

TEST(SidePanelInformation, ASelectedImageIsShownInTheFormWhichScrollsAndReturnsToTheTop)
{
    viewstest::TestApp app;
    const int64_t id = app.AddImage(1, "/media/f1/c.jpg", "Model Z", "");
    app.Sql("update exifiptc set ExposureTime=0.008 where files_id=?", {id});
    auto panel = std::make_unique<USidePanelView>(&app, 30190, 0, 0, 420, 700);
    panel->SetSize(420, 700);
    // The panel learns of a new image through the bus, so it must be listening before the
    // selection is sent below.
    g_controler->AddListener(panel.get());
    UExifControlView* form = panel->GetInfoView();
    ASSERT_NE(nullptr, form);
    // The sub-views live inside the panel's column, not on the main window beside it.
    UControl* inner = panel->GetColumn()->GetClientWindow();
    // The window parents are compared, because a view placed on the wrong parent would still
    // answer its methods but would not move with the column.
    EXPECT_EQ(panel->GetHwnd(), GetParent(panel->GetColumn()->GetHwnd()));
    EXPECT_EQ(inner->GetHwnd(), GetParent(panel->GetAdjustmentView()->GetHwnd()));
    EXPECT_EQ(panel->GetInfoPanel()->GetClientWindow()->GetHwnd(), GetParent(form->GetHwnd()));
    // An upper limit above 1 means there is something to scroll; the high panel at the end has 1
    // at most.
    EXPECT_GT(panel->GetScrollBar()->GetPosition()->GetUpper(), 1) << "the column is taller than the panel";

    // The record is made on the heap because loading continues after Send has returned; a local
    // would tie it to this function.
    auto* record = new CImageRecord();
    record->fileId = id;
    std::strcpy(record->filename, "/media/f1/c.jpg");
    g_controler->Send(bus::kCurrentImage, 1, 0, reinterpret_cast<BusWord>(record));
    // Waits for the end of loading and for the text, since the form is filled from the catalogue
    // in the background. The checks below make no sense without it, hence ASSERT.
    ASSERT_TRUE(WaitFor([&] { return !panel->IsLoading() && std::string(form->GetField(2)->GetText()) == "Model Z"; }));
    EXPECT_EQ(" 0.008 s (1/125)", std::string(form->GetField(11)->GetText()));
    EXPECT_TRUE(IsWindowEnabled(form->GetField(22)->GetHwnd()));

    // The scroll bar moves the column; "to top" glides it back until the form's top shows.
    const int32_t formTop = panel->GetInfoPanel()->GetY();
    // The scroll position and the column's place are opposites: position p puts the column at -p.
    // The start is 300 pixels below the form's top, so the way back has a distance to cover.
    panel->GetScrollBar()->SetPosition(formTop + 300);
    EXPECT_EQ(-(formTop + 300), inner->GetY());
    form->HandleMessage(UExifControlView::kTopButtonId, 1, 0, 0);
    // The goal is the top of the form, not of the column, so the column ends at -formTop and not
    // at 0. The glide takes several steps; both its end and the place are awaited.
    ASSERT_TRUE(WaitFor([&] { return inner->GetY() == -formTop && !panel->IsScrollingBack(); }));
    // The scroll bar has to follow the glide, or the next drag would start from the old position.
    EXPECT_EQ(formTop, panel->GetScrollBar()->GetPosition()->Get());

    // A cleared selection empties the form and stops editing.
    g_controler->Send(bus::kCurrentImage, 1, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !panel->IsLoading() && std::string(form->GetField(2)->GetText()).empty(); }));
    EXPECT_FALSE(IsWindowEnabled(form->GetField(22)->GetHwnd()));

    // A panel high enough for every sub-view has nothing to scroll: the column stays at its top.
    panel->SetSize(420, 6000);
    EXPECT_LE(panel->GetScrollBar()->GetPosition()->GetUpper(), 1);
    EXPECT_EQ(0, inner->GetY());
    panel->GetScrollBar()->SetPosition(300);
    EXPECT_EQ(0, inner->GetY());
    // The panel is destroyed at the end of this function, so it leaves the bus first.
    g_controler->RemoveListener(panel.get());
}

}  // namespace
