// The metadata dialog and its IPTC form on the offscreen platform, against a real catalogue:
// loading one image, saved sets, writing only the ticked rows into the right table (never into
// the picture files), and what the dialog tells the other panes.
#include "views/organise/metadata/UDialogMetadata.h"
#include "core/BusCodes.h"
#include "views/organise/metadata/UDialogXmpIptcSettings.h"
#include "views/organise/metadata/UMetadataIptcPanel.h"

#include "catalogue/CMainCatalog.h"
#include "ui/support/TestAppHost.h"
#include "ui/host/CAppHost.h"
#include "core/CBroadcastTable.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "catalogue/CScopedConnection.h"
#include "views/organise/metadata/UMetadataScrollPanel.h"
#include "ui/UButton.h"
#include "ui/ULabel.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UStateIcon.h"
#include "ui/UTextView.h"
#include "ui/UControlHelpers.h"
#include "ui/UiTestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using uitest::Environment;
using uitest::Script;
namespace fs = std::filesystem;

namespace {

constexpr int kCaption = 1, kCity = 10, kKeywords = 16, kGpsLat = 21;

class TestHost : public TestAppHost
{
public:
    TestHost(const fs::path& folder, CPrefsStore* prefs)
        : folder(folder.string()), prefs(prefs),
          catalogue(std::make_unique<CMainCatalog>(new CStringObject(folder.c_str()), false))
    {
    }
    CMainCatalog* GetCatalogue() override { return catalogue.get(); }
    CBroadcastTable* GetBroadcastTable() override { return &broadcast; }
    CPrefsStore* GetPrefsStore() override { return prefs; }
    const char* GetDatabasePath() override { return folder.c_str(); }
    const char* GetUserDataFolder() override { return folder.c_str(); }
    // The application shows the alert in a modal box; the test keeps its text.
    void ShowAlert(CStringObject* text) override
    {
        alerts.emplace_back(text && text->CStr() ? text->CStr() : "");
        delete text;
    }
    std::vector<std::string> alerts;

    // One statement with bound values on a connection of its own.
    void Sql(std::string_view sql, std::initializer_list<SqlArg> args)
    {
        CScopedConnection session(catalogue.get(), true);
        ASSERT_TRUE(session.IsOpen());
        ASSERT_EQ(catalogue->Query(sql, args, session.get()), 0) << sql;
    }
    std::string Text(std::string_view sql, std::initializer_list<SqlArg> args)
    {
        CScopedConnection session(catalogue.get());
        DbRowBlock* row = session ? catalogue->QueryFirstRow(sql, args, session.get()) : nullptr;
        return row && row->Text(0) ? row->Text(0) : "";
    }

    std::string folder;
    CPrefsStore* prefs;
    std::unique_ptr<CMainCatalog> catalogue;
    CBroadcastTable broadcast;
};

// A registered pane of the broadcast table: counts what reaches it.
struct Pane : CRootObject {
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        codes.push_back(code);
        return false;
    }
    std::vector<int32_t> codes;
};

// Records the bus codes the dialog and its form send or post.
struct BusSpy : CRootObject {
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        if (code == bus::kRefreshFilterColumns || code == bus::kMetadataSetsChanged || code == bus::kMetadataNameMissing)
            codes.push_back(code);
        return false;
    }
    std::vector<int32_t> codes;
};

class MetadataDialog : public ::testing::Test {
protected:
    // The application base makes globals of its own; the test keeps the environment's (with the
    // project's texts), which the host's destructor then deletes.
    MetadataDialog() : host(env.folder, env.prefs.get())
    {
        delete g_theme;
        delete g_controler;
        delete g_languageStore;
        g_theme = saved.theme;
        g_controler = saved.controler;
        g_languageStore = saved.languageStore;
        g_controler->AddListener(&spy);
    }
    ~MetadataDialog() override { g_controler->RemoveListener(&spy); }

    // A catalogue file with its metadata row; returns the file id.
    int64_t AddFile(const std::string& path, const char* caption, const char* city, const char* gpsLat)
    {
        host.Sql("INSERT INTO files (filename) VALUES (?)", {path});
        const int64_t id = std::stoll(host.Text("SELECT max(id) FROM files", {}));
        host.Sql("INSERT INTO exifiptc (files_id,caption_abstract,city,GpsLat,GpsInfoPresent) VALUES (?,?,?,?,?)",
                 {id, std::string(caption), std::string(city), std::string(gpsLat), int64_t(gpsLat[0] ? 1 : 0)});
        return id;
    }
    static CImageRecord* Image(int64_t fileId, const std::string& path, int32_t kind = 0, int64_t virtualId = 0)
    {
        auto* record = new CImageRecord();
        record->fileId = fileId;
        record->folderId = virtualId;
        record->sourceKind = kind;
        std::snprintf(record->filename, sizeof record->filename, "%s", path.c_str());
        return record;
    }
    static CPtrList* List(const std::vector<CImageRecord*>& records)
    {
        auto* list = new CPtrList(true, new CImageRecordDeleter());
        for (CImageRecord* r : records)
            list->Add(r);
        return list;
    }

    // Opens the dialog as the application's factory does and runs the steps in its loop.
    void RunDialog(CPtrList* images, std::deque<std::function<bool(UDialogMetadata&)>> steps)
    {
        auto* dialog = new UDialogMetadata(&host, nullptr, env.mainWindow);
        UDialog::SetCurrentDialog(dialog);
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        dialog->SetImageList(images);
        std::deque<std::function<bool()>> script{[dialog] { return dialog->GetHwnd() != nullptr; }};
        for (auto& step : steps)
            script.push_back([dialog, step] { return step(*dialog); });
        Script run(std::move(script));
        dialog->Run(2000, true);
        g_controler->RemoveListener(dialog);
        delete dialog;
        while (g_controler->HasPending())
            g_controler->DispatchOne();
    }

    static std::string FileBytes(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Type(UMetadataIptcPanel* panel, int row, const std::string& text)
    {
        panel->GetEdit(row)->SetText(new CStringObject(text.c_str()));
        panel->HandleMessage(UMetadataIptcPanel::kFirstEdit + row, 0, 0, 0);   // the key-release notice
    }
    static std::string Shown(UMetadataIptcPanel* panel, int row)
    {
        const char* text = panel->GetEdit(row)->GetText();
        return text ? text : "";
    }
    static int Checked(UMetadataIptcPanel* panel)
    {
        int n = 0;
        for (int row = 0; row < UMetadataIptcPanel::kRowCount; ++row)
            n += panel->GetCheckBox(row)->IsChecked() ? 1 : 0;
        return n;
    }

    static std::string ButtonText(UButton* button)
    {
        const char* text = button->GetText();
        return text ? text : "";
    }

    Environment env;
    struct Globals {
        CTheme* theme = g_theme;
        CControler* controler = g_controler;
        CLanguageStore* languageStore = g_languageStore;
    } saved;
    TestHost host;
    BusSpy spy;
};

TEST_F(MetadataDialog, OneImageShowsItsTextsAndWritesOnlyTheTickedRows)
{
    const int64_t id = AddFile("/nowhere/a.jpg", "Old caption", "Kiel", "N 54d 19m 0s");
    const int64_t other = AddFile("/nowhere/b.jpg", "", "Lübeck", "");
    Pane pane;
    host.broadcast.Add(&pane, 206, 0, 0);
    // The longest caption an image brings, 2003 characters, some of them two bytes long.
    const std::string longCaption = std::string(1996, 'x') + "Möwe's!";
    RunDialog(List({Image(id, "/nowhere/a.jpg")}), {[&](UDialogMetadata& d) {
                  UMetadataIptcPanel* panel = d.GetIptcPanel();
                  EXPECT_EQ(Shown(panel, kCaption), "Old caption");
                  EXPECT_EQ(Shown(panel, kCity), "Kiel");
                  // Exactly the image's non-empty rows are ticked.
                  EXPECT_EQ(Checked(panel), 3);
                  // Untick the GPS row, change the caption (typing ticks it), clear the city.
                  panel->GetCheckBox(kGpsLat)->SetChecked(false);
                  Type(panel, kCaption, longCaption);
                  Type(panel, kCity, "");
                  d.HandleMessage(UDialogMetadata::kWriteButton, 0, 0, 0);
                  return true;
              }});
    EXPECT_EQ(host.Text("SELECT caption_abstract FROM exifiptc WHERE files_id=?", {id}), longCaption);
    EXPECT_EQ(host.Text("SELECT city FROM exifiptc WHERE files_id=?", {id}), "");
    // The unticked GPS row and the GPS flag stay as stored.
    EXPECT_EQ(host.Text("SELECT GpsLat||'/'||GpsInfoPresent||'/'||modified FROM exifiptc WHERE files_id=?", {id}),
              "N 54d 19m 0s/1/1");
    EXPECT_EQ(host.Text("SELECT city||'/'||modified FROM exifiptc WHERE files_id=?", {other}), "Lübeck/0");
    // The file itself is not there, and nothing needs it: the texts are the catalogue's.
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(spy.codes, std::vector<int32_t>{253});
    EXPECT_EQ(pane.codes, std::vector<int32_t>{206});
    host.broadcast.Remove(&pane);
}

// Every row's name is read whole beside its field, in both languages: the long IPTC names
// ("Transmission reference:", "Supplemental categories:") take a smaller size of the font.
TEST_F(MetadataDialog, EveryRowNameIsWholeInBothLanguages)
{
    const int64_t id = AddFile("/nowhere/a.jpg", "", "", "");
    for (const char* language : {"en", "de"}) {
        ASSERT_TRUE(g_languageStore->SelectLanguageByKey(language));
        RunDialog(List({Image(id, "/nowhere/a.jpg")}), {[&](UDialogMetadata& d) {
                      for (int row = 0; row < UMetadataIptcPanel::kRowCount; ++row) {
                          ULabel* label = d.GetIptcPanel()->GetLabel(row);
                          EXPECT_TRUE(label->ShowsTextWhole()) << language << ": " << label->GetText();
                      }
                      d.HandleMessage(UDialogMetadata::kCancelButton, 0, 0, 0);
                      return true;
                  }});
    }
    g_languageStore->SelectLanguageByKey("en");
}

TEST_F(MetadataDialog, ManyImagesStartEmptyAndVirtualImagesGoToTheirOwnTable)
{
    const int64_t file = AddFile("/nowhere/c.jpg", "", "Kiel", "");
    host.Sql("INSERT INTO vfolderexifiptc (vfolderdata_id,city) VALUES (?,?)", {int64_t(77), std::string("Kiel")});
    RunDialog(List({Image(file, "/nowhere/c.jpg"), Image(file, "/nowhere/c.jpg", 1, 77)}),
              {[&](UDialogMetadata& d) {
                  UMetadataIptcPanel* panel = d.GetIptcPanel();
                  EXPECT_EQ(Shown(panel, kCity), "");   // two images: the form starts empty
                  EXPECT_NE(ButtonText(d.GetWriteButton()).find("(2 "), std::string::npos);
                  // Tick none but the GPS latitude, left empty: the images lose their GPS flag.
                  panel->HandleMessage(UMetadataIptcPanel::kToggleButton, 0, 0, 0);
                  panel->HandleMessage(UMetadataIptcPanel::kToggleButton, 0, 0, 0);
                  EXPECT_EQ(Checked(panel), 0);
                  Type(panel, kKeywords, "Hafen, Möwe");
                  d.HandleMessage(UDialogMetadata::kWriteButton, 0, 0, 0);
                  return true;
              }});
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(host.Text("SELECT keywords||'/'||city||'/'||modified FROM vfolderexifiptc WHERE vfolderdata_id=77", {}),
              "Hafen, Möwe/Kiel/1");
    EXPECT_EQ(host.Text("SELECT keywords||'/'||city||'/'||modified FROM exifiptc WHERE files_id=?", {file}),
              "Hafen, Möwe/Kiel/1");
    // The virtual image's keywords are its own (list type 1), not the file's.
    EXPECT_EQ(host.Text("SELECT count(*) FROM exifkeywords WHERE typeoflist=1", {}), "2");
}
TEST_F(MetadataDialog, SavedSetsAreStoredPickedReplacedAndDeleted)
{
    auto choose = [](UDialogMetadata& d, int index) {
        d.GetSetChoice()->Select(index);
        d.HandleMessage(UDialogMetadata::kSetChoice, UChoiceBox::kPicked, index, 0);
    };
    auto pump = [] {
        while (g_controler->HasPending())
            g_controler->DispatchOne();
    };
    RunDialog(List({}), {[&](UDialogMetadata& d) {
        UMetadataIptcPanel* panel = d.GetIptcPanel();
        EXPECT_TRUE(d.GetWriteButton()->IsGreyed());   // no images: nothing to write
        // The scroll bar slides the form; a missing set name brings it back to the top.
        d.HandleMessage(16, 0, 120, 0);
        EXPECT_EQ(d.GetScrollPanel()->GetClientWindow()->GetY(), -120);
        // Without a usable name nothing is stored and the form scrolls back to the name.
        for (const char* name : {"", "XXX"}) {
            panel->GetNameEdit()->SetText(new CStringObject(name));
            Type(panel, kCity, "Husum");
            panel->HandleMessage(UMetadataIptcPanel::kSaveButton, 0, 0, 0);
        }
        pump();
        EXPECT_EQ(d.GetScrollPanel()->GetClientWindow()->GetY(), 0);
        EXPECT_EQ(host.Text("SELECT count(*) FROM iptcpresets", {}), "0");
        panel->GetNameEdit()->SetText(new CStringObject("Nordsee's Küste"));
        panel->HandleMessage(UMetadataIptcPanel::kSaveButton, 0, 0, 0);
        pump();
        EXPECT_EQ(d.GetSetChoice()->GetSelectedIndex(), 0);   // back on the new-set entry
        EXPECT_EQ(Shown(panel, kCity), "Husum");                // the form keeps its texts
        // Saving under the same name replaces the set.
        Type(panel, kCity, "Büsum");
        panel->HandleMessage(UMetadataIptcPanel::kSaveButton, 0, 0, 0);
        pump();
        EXPECT_EQ(host.Text("SELECT count(*)||'/'||presetname||'/'||city FROM iptcpresets", {}),
                  "1/Nordsee's Küste/Büsum");
        // The separator changes nothing; the set fills the form; the new-set entry empties it.
        choose(d, 1);
        EXPECT_EQ(Shown(panel, kCity), "Büsum");
        Type(panel, kCity, "");
        choose(d, 2);
        EXPECT_EQ(Shown(panel, kCity), "Büsum");
        EXPECT_EQ(Checked(panel), 1);
        EXPECT_FALSE(panel->GetDeleteButton()->IsGreyed());
        choose(d, 0);
        EXPECT_EQ(Shown(panel, kCity), "");
        EXPECT_TRUE(panel->GetDeleteButton()->IsGreyed());
        // Deleting by name removes the set and empties the form.
        choose(d, 2);
        panel->HandleMessage(UMetadataIptcPanel::kDeleteButton, 0, 0, 0);
        pump();
        EXPECT_EQ(host.Text("SELECT count(*) FROM iptcpresets", {}), "0");
        EXPECT_STREQ(panel->GetNameEdit()->GetText(), "") << "an unnamed set shows no placeholder";
        EXPECT_EQ(Checked(panel), 0);
        d.HandleMessage(UDialogMetadata::kCancelButton, 0, 0, 0);
        return true;
    }});
    EXPECT_EQ(spy.codes, (std::vector<int32_t>{194, 194, 193, 193, 193}));
}

// The texts go into the catalogue only: the person's photo files keep every byte, their
// write time and what exiftool reads in them, while the rows of all the marked pictures hold
// the ticked texts. The export writes texts into the new files it makes, never into these.
TEST_F(MetadataDialog, WritingLeavesThePhotoFilesAsTheyWereWhileTheCatalogueHoldsTheTexts)
{
    // Every tag exiftool reads in the file, the file system's own (dates, permissions) left out.
    auto exiftoolReading = [](const fs::path& file) {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(
            popen(("exiftool -a -G1 -s --System:all '" + file.string() + "'").c_str(), "r"), pclose);
        std::string out;
        char buffer[4096];
        size_t n;
        while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
            out.append(buffer, n);
        return out;
    };
    // Photos of three cameras, one with IPTC and XMP texts of its own, one with a position.
    const char* sources[] = {"photos/exif-org/canon-ixus.jpg", "photos/xmp/BlueSquare.jpg", "photos/gps/DSCN0010.jpg"};
    std::vector<fs::path> photos;
    std::vector<int64_t> ids;
    std::vector<std::string> bytesBefore, readingBefore;
    std::vector<fs::file_time_type> timesBefore;
    std::vector<CImageRecord*> images;
    for (const char* source : sources) {
        photos.push_back(env.folder / fs::path(source).filename());
        fs::copy_file(fs::path(TOVIX_TESTDATA_DIR) / source, photos.back());
        ids.push_back(AddFile(photos.back().string(), "Old caption", "Kiel", ""));
        images.push_back(Image(ids.back(), photos.back().string()));
        bytesBefore.push_back(FileBytes(photos.back()));
        readingBefore.push_back(exiftoolReading(photos.back()));
        timesBefore.push_back(fs::last_write_time(photos.back()));
        ASSERT_NE(readingBefore.back().find("[ExifIFD]"), std::string::npos) << readingBefore.back();
    }
    const std::string writeTimes = host.Text("SELECT group_concat(lastwritetime) FROM files", {});
    bool otherDialog = false;
    RunDialog(List(images), {[&](UDialogMetadata& d) {
                                 EXPECT_NE(ButtonText(d.GetWriteButton()).find("(3 "), std::string::npos);
                                 UMetadataIptcPanel* panel = d.GetIptcPanel();
                                 Type(panel, kCaption, "Evening at the harbour");
                                 Type(panel, kCity, "Husum");
                                 Type(panel, kKeywords, "Harbour, Boats");
                                 d.HandleMessage(UDialogMetadata::kWriteButton, 0, 0, 0);
                                 // Nothing else opens: no notice of files, no question.
                                 otherDialog = UDialog::GetCurrentDialog() != nullptr &&
                                               UDialog::GetCurrentDialog() != &d;
                                 return true;
                             }});
    EXPECT_FALSE(otherDialog);
    EXPECT_TRUE(host.alerts.empty());
    for (size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i].string());
        EXPECT_TRUE(FileBytes(photos[i]) == bytesBefore[i]) << "the photo's bytes changed";
        EXPECT_EQ(exiftoolReading(photos[i]), readingBefore[i]);
        EXPECT_TRUE(fs::last_write_time(photos[i]) == timesBefore[i]);
        EXPECT_EQ(host.Text("SELECT caption_abstract||'/'||city||'/'||keywords||'/'||modified FROM exifiptc "
                            "WHERE files_id=?",
                            {ids[i]}),
                  "Evening at the harbour/Husum/Harbour, Boats/1");
    }
    // The catalogue's record of the files is untouched too: they are the files it read.
    EXPECT_EQ(host.Text("SELECT group_concat(lastwritetime) FROM files", {}), writeTimes);
    // No hidden copy was left beside them.
    for (const auto& entry : fs::directory_iterator(env.folder))
        EXPECT_NE(entry.path().filename().string().rfind(".tovixcopy-", 0), 0u) << entry.path();
    EXPECT_EQ(spy.codes, std::vector<int32_t>{253});
}

TEST_F(MetadataDialog, ACaptionForSeveralPicturesKeepsTheirKeywordsAndOtherTexts)
{
    // Pictures that carry keywords in the catalogue (links and text) and in their files (IPTC
    // and XMP), a city and a position; the form starts empty with every box ticked.
    std::vector<fs::path> photos;
    std::vector<int64_t> ids;
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) {
        photos.push_back(env.folder / name);
        fs::copy_file(fs::path(TOVIX_TESTDATA_DIR) / "photos/xmp/BlueSquare.jpg", photos.back());
        ids.push_back(AddFile(photos.back().string(), "Old caption", "Kiel", "N 54d 19m 0s"));
        CScopedConnection session(host.catalogue.get(), true);
        uint8_t changed = 0;
        ASSERT_EQ(host.catalogue->ReplaceImageKeywords(session.get(), 0, ids.back(), "Harbour, Boats", &changed), 0);
    }
    const std::string fileBytes = FileBytes(photos[0]);
    auto links = [&] { return host.Text("SELECT count(*) FROM exifkeywords_files", {}); };
    ASSERT_EQ(links(), "6");

    struct Case
    {
        const char* what;
        std::function<void(UMetadataIptcPanel*)> edit;
        const char* keywordsAfter;   // in the catalogue
        const char* linksAfter;
    };
    const Case cases[] = {
        {"only the caption typed",
         [](UMetadataIptcPanel* panel) { Type(panel, kCaption, "Evening at the harbour"); }, "Harbour, Boats", "6"},
        {"the keywords emptied by hand clear them",
         [](UMetadataIptcPanel* panel) {
             Type(panel, kKeywords, "x");
             Type(panel, kKeywords, "");
         },
         "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDialog(List({Image(ids[0], photos[0].string()), Image(ids[1], photos[1].string()),
                        Image(ids[2], photos[2].string())}),
                  {[&](UDialogMetadata& d) {
                      UMetadataIptcPanel* panel = d.GetIptcPanel();
                      EXPECT_EQ(Checked(panel), UMetadataIptcPanel::kRowCount);
                      EXPECT_EQ(Shown(panel, kKeywords), "");
                      c.edit(panel);
                      d.HandleMessage(UDialogMetadata::kWriteButton, 0, 0, 0);
                      return true;
                  }});
        EXPECT_TRUE(host.alerts.empty()) << host.alerts[0];
        EXPECT_EQ(links(), c.linksAfter);
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(host.Text("SELECT caption_abstract||'/'||keywords||'/'||city||'/'||GpsLat||'/'||GpsInfoPresent "
                                "FROM exifiptc WHERE files_id=?",
                                {ids[i]}),
                      std::string("Evening at the harbour/") + c.keywordsAfter + "/Kiel/N 54d 19m 0s/1");
            // The files keep their own keywords and texts, also when the catalogue's are cleared.
            EXPECT_TRUE(FileBytes(photos[i]) == fileBytes) << photos[i];
        }
    }
}

TEST(XmpPathNormalizing, KeepsPrefixNameAlternativesAndFlagsTheRest)
{
    const struct {
        const char* text;
        const char* normalized;
        bool valid;
    } cases[] = {
        {"dc:title", "dc:title", true},
        {"dc:subject|rdf:Bag|rdf:li", "dc:subject|rdf:Bag|rdf:li", true},
        {"nocolon", "", false},
        {":name", "", false},
        {"prefix:", "", false},
        {"a:b:c", "", false},
        {"dc:title||rdf:li", "dc:title|rdf:li", false},
    };
    for (const auto& c : cases) {
        bool valid = !c.valid;
        EXPECT_EQ(UDialogXmpIptcSettings::NormalizeXmpPath(c.text, &valid), c.normalized) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
}

TEST_F(MetadataDialog, AssignmentPresetsStandardIsReadOnlyCopiesAreEditedAndDeleted)
{
    host.Sql("insert into xmpiptc_assignments (presetname, deleteable) values ('Standard',0)", {});
    host.Sql("insert into xmpiptc_assignments_entry (fk_id_xmpiptc_assignments) values "
             "((select id from xmpiptc_assignments where presetname='Standard'))", {});
    auto* dialog = new UDialogXmpIptcSettings(&host, nullptr, env.mainWindow);
    UDialog::SetCurrentDialog(dialog);
    g_controler->AddListener(dialog);
    dialog->SetPrefs(env.prefs.get());
    auto type = [&](int row, const char* text) { dialog->GetPathEdit(row)->SetText(new CStringObject(text)); };
    auto stored = [&](const char* column) {
        return host.Text(std::string("select ") + column +
                             " from xmpiptc_assignments_entry e, xmpiptc_assignments a where "
                             "a.id=e.fk_id_xmpiptc_assignments and a.deleteable=1",
                         {});
    };
    Script script({[&] { return dialog->GetHwnd() != nullptr; },
                   [&] {
                       // The standard preset: its default paths, read-only.
                       EXPECT_STREQ(dialog->GetPathEdit(0)->GetText(), "Iptc4xmpCore:CiAdrRegion");
                       EXPECT_STREQ(dialog->GetPathEdit(16)->GetText(), "dc:subject|rdf:Bag|rdf:li");
                       EXPECT_TRUE(dialog->GetListFlag(16)->IsChecked());
                       EXPECT_FALSE(dialog->GetListFlag(15)->IsChecked());
                       EXPECT_TRUE(dialog->GetSaveButton()->IsGreyed());
                       EXPECT_TRUE(dialog->GetDeleteButton()->IsGreyed());
                       EXPECT_FALSE(dialog->GetPathEdit(0)->IsEnabled());
                       dialog->HandleMessage(UDialogXmpIptcSettings::kDeleteButton, 0, 0, 0);
                       EXPECT_EQ(host.Text("select count(*) from xmpiptc_assignments", {}), "1");
                       // A copy: editable, named after it, starting from the defaults.
                       dialog->HandleMessage(UDialogXmpIptcSettings::kNewButton, 0, 0, 0);
                       EXPECT_EQ(dialog->GetLastStatus(), 3);
                       EXPECT_NE(std::string(dialog->GetNameEdit()->GetText()).find("Standard ("), std::string::npos);
                       EXPECT_FALSE(dialog->GetSaveButton()->IsGreyed());
                       EXPECT_TRUE(dialog->GetPathEdit(0)->IsEnabled());
                       // Blanks go, an empty path stores the flag alone, texts stay as typed.
                       type(7, " photoshop : City | Iptc4xmpCore:City ");
                       type(8, "");
                       type(9, "photoshop:Credit'Line");
                       dialog->GetListFlag(8)->SetChecked(true);
                       dialog->GetNameEdit()->SetText(new CStringObject("  O'Neil's preset \r\n"));
                       dialog->HandleMessage(UDialogXmpIptcSettings::kSaveButton, 0, 0, 0);
                       EXPECT_EQ(dialog->GetLastStatus(), 0);
                       EXPECT_EQ(stored("city"), "0photoshop:City|Iptc4xmpCore:City");
                       EXPECT_EQ(stored("source"), "1");
                       EXPECT_EQ(stored("credit_provider"), "0photoshop:Credit\"Line");
                       EXPECT_EQ(stored("presetname"), "O'Neil's preset");
                       // A path without the prefix:name form blocks the paths, not the name.
                       type(7, "City");
                       dialog->GetNameEdit()->SetText(new CStringObject("Renamed"));
                       dialog->HandleMessage(UDialogXmpIptcSettings::kSaveButton, 0, 0, 0);
                       EXPECT_EQ(dialog->GetLastStatus(), 1);
                       EXPECT_TRUE(dialog->GetErrorMark(7)->IsOn());
                       EXPECT_FALSE(dialog->GetErrorMark(6)->IsOn());
                       EXPECT_EQ(stored("city"), "0photoshop:City|Iptc4xmpCore:City");
                       EXPECT_EQ(stored("presetname"), "Renamed");
                       // The copy can be deleted; the list goes back to its first preset.
                       dialog->HandleMessage(UDialogXmpIptcSettings::kDeleteButton, 0, 0, 0);
                       EXPECT_EQ(host.Text("select count(*) from xmpiptc_assignments", {}), "1");
                       EXPECT_EQ(host.Text("select count(*) from xmpiptc_assignments_entry", {}), "1");
                       EXPECT_TRUE(dialog->GetSaveButton()->IsGreyed());
                       dialog->HandleMessage(UDialogXmpIptcSettings::kCloseButton, 0, 0, 0);
                       return true;
                   }});
    dialog->Run(2000, true);
    g_controler->RemoveListener(dialog);
    delete dialog;
}

}  // namespace
