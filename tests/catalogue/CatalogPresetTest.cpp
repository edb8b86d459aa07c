/*
 * Checks the two kinds of metadata presets in the catalogue. IPTC presets travel as whole records:
 * Preset builds one whose texts name their own fields, the catalogue stores it and lists it again,
 * and ExpectTexts compares the texts. XMP presets consist of a row for the name and an entry row
 * for the assignments, so their test starts from rows inserted by SQL and follows a copy until it
 * is deleted. In both tests a single connection stays open throughout.
 */
#include "catalogue/IptcFieldSet.h"
#include "catalogue/XmpIptcPresetEntry.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CPtrList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
class CatalogPresetTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        // The base class sets up first, so that the catalogue is ready when the connection is
        // opened on it.
        CatalogTest::SetUp();
        conn = std::make_unique<Connection>(*catalog);
    }
    // conn->get() asks the Connection for its DbConnection; conn.get() would give the Connection
    // itself.
    DbConnection* Conn() { return conn->get(); }
    std::string Value(const std::string& sql) { return Scalar(*catalog, Conn(), sql); }

    // A record whose every text names its field and the given tag.
    static std::unique_ptr<IptcFieldSet> Preset(const char* name, const char* tag)
    {
        auto record = std::make_unique<IptcFieldSet>();
        // Fields that no line below sets, such as id, stay zero.
        std::memset(record.get(), 0, sizeof *record);
        std::snprintf(record->presetname, sizeof record->presetname, "%s", name);
// SET(city) with the tag "two" writes "city two", so a value that lands in a neighbouring column
// is noticed. The text must fit its field: snprintf would cut it and ExpectTexts would then fail.
#define SET(field) std::snprintf(record->field, sizeof record->field, "%s %s", #field, tag)
        SET(object_name); SET(category); SET(supplemental_categories); SET(keywords); SET(special_instructions);
        SET(author_creator); SET(author_title); SET(city); SET(state_province); SET(country);
        SET(original_transmission_reference); SET(headline); SET(credit_provider); SET(source);
        SET(copyright_notice); SET(caption_abstract); SET(writer_editor); SET(edit_status); SET(fixture_identifier);
        SET(content_location_name); SET(contact);
#undef SET
        std::snprintf(record->GpsLat, sizeof record->GpsLat, "lat %s", tag);
        std::snprintf(record->GpsLong, sizeof record->GpsLong, "long %s", tag);
        std::snprintf(record->GpsAlt, sizeof record->GpsAlt, "alt %s", tag);
        return record;
    }

    // Mirrors the list in Preset: a field set there but missing here goes unchecked. The name is
    // left to the caller.
    static void ExpectTexts(const IptcFieldSet& r, const char* tag)
    {
        auto is = [&](const char* field, const char* value) {
            EXPECT_EQ(std::string(field) + " " + tag, value) << field;
        };
#define CHECK(field) is(#field, r.field)
        CHECK(object_name); CHECK(category); CHECK(supplemental_categories); CHECK(keywords);
        CHECK(special_instructions); CHECK(author_creator); CHECK(author_title); CHECK(city); CHECK(state_province);
        CHECK(country); CHECK(original_transmission_reference); CHECK(headline); CHECK(credit_provider);
        CHECK(source); CHECK(copyright_notice); CHECK(caption_abstract); CHECK(writer_editor); CHECK(edit_status);
        CHECK(fixture_identifier); CHECK(content_location_name); CHECK(contact);
#undef CHECK
        EXPECT_EQ(std::string("lat ") + tag, r.GpsLat);
        EXPECT_EQ(std::string("long ") + tag, r.GpsLong);
        EXPECT_EQ(std::string("alt ") + tag, r.GpsAlt);
    }

    // Destroyed before the members of CatalogTest, so the connection goes before the catalogue.
    std::unique_ptr<Connection> conn;
};

TEST_F(CatalogPresetTest, IptcPresetsAreAddedUpdatedByNameAndListed)
{
    CPtrList list(true);
    EXPECT_EQ(0, catalog->ListIptcPresets(Conn(), &list));   // an empty catalogue lists nothing
    EXPECT_EQ(0, list.Count());

    // The temporary record lives until the end of this statement, so the catalogue has to be done
    // with it by then.
    EXPECT_EQ(0, catalog->AddIptcPreset(Conn(), Preset("Hamburg", "one").get()));
    EXPECT_EQ(0, catalog->AddIptcPreset(Conn(), Preset("beach", "O'Neil").get()));
    EXPECT_EQ(0, catalog->AddIptcPreset(Conn(), Preset("Hamburg", "two").get()));   // same name: updated
    EXPECT_EQ("2", Value("select count(*) from iptcpresets"));

    ASSERT_EQ(0, catalog->ListIptcPresets(Conn(), &list));
    ASSERT_EQ(2, list.Count());
    // Neither byte order nor the order of adding gives this: 'H' (72) comes before 'b' (98), and
    // Hamburg was added first.
    auto* beach = static_cast<IptcFieldSet*>(list.GetAt(0));
    auto* hamburg = static_cast<IptcFieldSet*>(list.GetAt(1));
    EXPECT_STREQ("beach", beach->presetname);   // lower-cased name order
    ExpectTexts(*beach, "O'Neil");              // quotes are kept
    EXPECT_STREQ("Hamburg", hamburg->presetname);
    ExpectTexts(*hamburg, "two");

    // An update by id takes every text but the name.
    EXPECT_EQ(0, catalog->UpdateIptcPreset(Conn(), hamburg->id, Preset("Renamed", "three").get()));
    CPtrList again(true);
    catalog->ListIptcPresets(Conn(), &again);
    auto* updated = static_cast<IptcFieldSet*>(again.GetAt(1));
    EXPECT_STREQ("Hamburg", updated->presetname);
    ExpectTexts(*updated, "three");
}

TEST_F(CatalogPresetTest, XmpPresetCopiesAreDeletableAndStartFromDefaults)
{
    catalog->Query("insert into xmpiptc_assignments (presetname, deleteable) values ('Standard', 0)", {}, Conn());
    // Read before the next insert, which would replace the value.
    int64_t standard = catalog->LastInsertRowId(Conn());
    catalog->Query("insert into xmpiptc_assignments_entry (fk_id_xmpiptc_assignments, city) values (?, '1my:city')",
                   {standard}, Conn());
    int64_t copy = 0;
    // The last argument becomes the suffix: "Standard" and "2" give "Standard (2)".
    EXPECT_EQ(0, catalog->CopyXmpIptcPreset(Conn(), standard, &copy, "2"));
    ASSERT_GT(copy, standard);

    CPtrList presets(true);
    ASSERT_EQ(0, catalog->ListXmpIptcPresets(Conn(), &presets));
    ASSERT_EQ(2, presets.Count());
    auto* first = static_cast<XmpIptcPresetInfo*>(presets.GetAt(0));
    auto* second = static_cast<XmpIptcPresetInfo*>(presets.GetAt(1));
    EXPECT_STREQ("Standard", first->name);
    EXPECT_EQ(0, first->deleteable);   // the dialogs offer no delete for it
    EXPECT_STREQ("Standard (2)", second->name);
    EXPECT_EQ(1, second->deleteable);
    // The copy's entry holds the column defaults, not Standard's changed city.
    EXPECT_NE("1my:city",
              Value("select city from xmpiptc_assignments_entry where fk_id_xmpiptc_assignments=" + std::to_string(copy)));
    char name[600] = "";
    EXPECT_EQ(0, catalog->GetXmpIptcPresetName(Conn(), copy, name, sizeof name));
    EXPECT_STREQ("Standard (2)", name);

    EXPECT_EQ(0, catalog->DeleteXmpIptcPreset(Conn(), copy));
    // Deleting takes the copy's entry along; Standard keeps its own row in both tables.
    EXPECT_EQ("1", Value("select count(*) from xmpiptc_assignments"));
    EXPECT_EQ("1", Value("select count(*) from xmpiptc_assignments_entry"));
}
}
