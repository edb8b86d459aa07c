/*
 * Feeds hand-written XMP text through CXmpMetadata and checks what arrives in an ImageInfo record.
 * Packet wraps a few properties in the envelope of a packet, Apply parses the result and applies
 * it to a record, and the expectations then read the record's fields. The record is the only state
 * that outlives an Apply call, so a test can fill it beforehand or apply two packets in turn to
 * see what is replaced and what stays. The later tests also look at the assignment table, the
 * parser's tokens and the sidecar file directly.
 */
#include "MetadataFixtures.h"

#include "core/CStringObject.h"
#include "imaging/CXmpIptcAssignmentTable.h"
#include "imaging/CXmpMetadata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace fixtures;

namespace {

// Declares only the x prefix. The prefixes in most bodies (photoshop, dc, xap) are therefore
// unbound, and those tests depend on the parser knowing them without a declaration.
std::string Packet(const std::string& body)
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
           "  <rdf:RDF>\n   <rdf:Description rdf:about=''>\n" + body +
           "\n   </rdf:Description>\n  </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
}

// Each call builds its own parser, so no tokens of an earlier packet can reach the record. Without
// a table the built-in property paths apply.
void Apply(const std::string& packet, ImageInfo* info, const CXmpIptcAssignmentTable* table = nullptr)
{
    CXmpMetadata xmp(nullptr, table);
    xmp.ParsePacket(packet.data(), int64_t(packet.size()));
    xmp.ApplyToImageInfo(info);
}

TEST(XmpMetadataTest, PacketFillsSingleAndListProperties)
{
    InfoPtr info = NewInfo();
    Apply(Packet("<photoshop:City>  Berlin </photoshop:City>\n"
                 "<dc:subject>\n <rdf:Bag>\n  <rdf:li>sea</rdf:li>\n  <rdf:li>sun</rdf:li>\n </rdf:Bag>\n</dc:subject>\n"
                 "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Title &amp; more &#233;</rdf:li></rdf:Alt></dc:title>\n"
                 "<Iptc4xmpCore:CreatorContactInfo><Iptc4xmpCore:CiEmailWork>me@example.org"
                 "</Iptc4xmpCore:CiEmailWork></Iptc4xmpCore:CreatorContactInfo>\n"
                 "<xap:CreatorTool>Editor 1.0</xap:CreatorTool>\n"
                 "<xapRights:Marked>True</xapRights:Marked>\n"
                 "<exif:GPSLatitude>48,51,23.45N</exif:GPSLatitude>\n"
                 "<exif:GPSLongitude>2,21.132E</exif:GPSLongitude>"),
          info.get());
    EXPECT_STREQ(info->city, "Berlin");
    EXPECT_STREQ(info->keywords, "sea, sun");
    // The reference &#233; is code point U+00E9 and must come out as its two UTF-8 bytes, C3 A9.
    EXPECT_STREQ(info->object_name, "Title & more \xc3\xa9");
    EXPECT_STREQ(info->contact, "me@example.org");
    EXPECT_STREQ(info->software, "Editor 1.0");
    EXPECT_EQ(info->copyrightflag, 1);
    // Three comma-separated parts are rewritten as degrees, minutes and seconds, and the
    // hemisphere letter moves from the end to the front.
    EXPECT_STREQ(info->GpsLat, "N 48d 51m 23.45s");
    EXPECT_STREQ(info->GpsLong, "2,21.132E");   // degrees and decimal minutes stay as written

    // Applied to the same record, whose flag is 1 by now: an explicit False has to write 0, unlike
    // an absent property, which leaves the flag alone.
    Apply(Packet("<xapRights:Marked>False</xapRights:Marked>"), info.get());
    EXPECT_EQ(info->copyrightflag, 0);
}

TEST(XmpMetadataTest, AbsentPropertiesKeepTheRecordsValues)
{
    InfoPtr info = NewInfo();
    std::strcpy(info->city, "Paris");
    std::strcpy(info->keywords, "old");
    std::strcpy(info->headline, "kept");
    info->copyrightflag = 1;
    Apply(Packet("<photoshop:Country>France</photoshop:Country>\n<photoshop:Headline></photoshop:Headline>"),
          info.get());
    EXPECT_STREQ(info->country, "France");
    EXPECT_STREQ(info->city, "Paris");
    EXPECT_STREQ(info->keywords, "old");
    EXPECT_STREQ(info->headline, "");   // present but empty clears
    EXPECT_EQ(info->copyrightflag, 1);

    // A packet of one tag changes nothing.
    InfoPtr single = NewInfo();
    std::strcpy(single->city, "Paris");
    Apply("<photoshop:City>", single.get());
    Apply("", single.get());
    EXPECT_STREQ(single->city, "Paris");
}

// Writers since the early years use xmp: and xmpRights:, and any prefix may be bound to a
// schema: the namespace decides, whatever the prefix.
TEST(XmpMetadataTest, PropertiesMatchByNamespaceNotPrefix)
{
    // An empty string or a marked of 0 also stands for a property that must not be found, because
    // the record starts out with those values.
    struct Case
    {
        const char* name;
        std::string body;
        const char* software;
        const char* keywords;
        int32_t marked;
    };
    const Case cases[] = {
        {"current prefixes", "<xmp:CreatorTool>Editor 2</xmp:CreatorTool><xmpRights:Marked>True</xmpRights:Marked>",
         "Editor 2", "", 1},
        {"old prefixes", "<xap:CreatorTool>Editor 1</xap:CreatorTool><xapRights:Marked>True</xapRights:Marked>",
         "Editor 1", "", 1},
        {"own prefixes bound to the schemas",
         "<rdf:Description xmlns:b='http://ns.adobe.com/xap/1.0/' xmlns:e=\"http://purl.org/dc/elements/1.1/\">"
         "<b:CreatorTool>Tool</b:CreatorTool><e:subject><rdf:Bag><rdf:li>x</rdf:li><rdf:li>y</rdf:li></rdf:Bag>"
         "</e:subject></rdf:Description>",
         "Tool", "x, y", 0},
        {"known prefix bound to another schema",
         "<rdf:Description xmlns:dc='http://example.org/not-dublin-core/'>"
         "<dc:subject><rdf:Bag><rdf:li>no</rdf:li></rdf:Bag></dc:subject></rdf:Description>",
         "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case is needed: absent properties keep old values, so "Editor 2"
        // from the first case would otherwise still be there in the last one.
        InfoPtr info = NewInfo();
        Apply(Packet(c.body), info.get());
        EXPECT_STREQ(info->software, c.software);
        EXPECT_STREQ(info->keywords, c.keywords);
        EXPECT_EQ(info->copyrightflag, c.marked);
    }
}

TEST(XmpMetadataTest, AssignmentsReplacePathsAndKinds)
{
    CXmpIptcAssignmentTable table;
    table.Add("CITY", "photoshop:City", 1);          // names compare ignoring case
    table.Add("headline", "xmp:Label", 0);
    table.Add("keywords", "", 1);                     // an empty path keeps the default
    // The 7 is a marker that no assignment here uses; finding it unchanged shows that a failed
    // Lookup does not write to kind.
    int32_t kind = 7;
    EXPECT_EQ(table.Lookup("nothing", &kind), nullptr);
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(table.Lookup("Keywords", &kind), nullptr);   // no path: no assignment
    EXPECT_EQ(kind, 7);
    EXPECT_STREQ(table.Lookup("city", &kind), "photoshop:City");
    EXPECT_EQ(kind, 1);

    InfoPtr info = NewInfo();
    // City was added with kind 1, so both of its elements are collected and joined. The headline
    // now comes from xmp:Label, which is why the photoshop:Headline in the packet must be ignored.
    Apply(Packet("<photoshop:City>A</photoshop:City><photoshop:City>B</photoshop:City>"
                 "<xmp:Label>Red</xmp:Label><photoshop:Headline>unused</photoshop:Headline>"
                 "<dc:subject><rdf:Bag><rdf:li>k</rdf:li></rdf:Bag></dc:subject>"),
          info.get(), &table);
    EXPECT_STREQ(info->city, "A, B");
    EXPECT_STREQ(info->headline, "Red");
    EXPECT_STREQ(info->keywords, "k");
}

TEST(XmpMetadataTest, LongValuesAreCutToTheFieldAndTokensStayBounded)
{
    InfoPtr info = NewInfo();
    // The credit is 31 letters plus a two-byte character, 33 bytes in all. A cut at 32 bytes would
    // leave the lone byte C3, so the whole character has to go.
    Apply(Packet("<photoshop:City>" + std::string(100, 'c') + "</photoshop:City>"
                 "<photoshop:Headline>" + std::string(20000, 'h') + "</photoshop:Headline>"
                 "<photoshop:Credit>" + std::string(31, 'x') + "\xc3\xa9</photoshop:Credit>"),
          info.get());
    EXPECT_EQ(std::string(info->city), std::string(32, 'c'));
    EXPECT_EQ(std::strlen(info->headline), 256u);
    EXPECT_EQ(std::string(info->credit_provider), std::string(31, 'x'));   // no half character

    // Unbalanced and endless input is cut into tags without reading past its end.
    CXmpMetadata xmp(nullptr, nullptr);
    // Three tokens are expected. "<a:b " is closed when the next "<" arrives; "<c:d>" takes the
    // text after it, with the stray ">" dropped, which leaves two spaces after "text"; the last
    // tag never ends and is cut at the limit.
    const std::string junk = "<a:b <c:d> text > <" + std::string(40000, 'x');
    xmp.ParsePacket(junk.data(), int64_t(junk.size()));
    // An ASSERT, because the lines below index the tokens and must not run with fewer than three.
    ASSERT_EQ(xmp.Tokens().size(), 3u);
    EXPECT_EQ(xmp.Tokens()[0].tag, "<a:b >");
    EXPECT_EQ(xmp.Tokens()[1].prefix, "c");
    EXPECT_EQ(xmp.Tokens()[1].value, " text  ");
    EXPECT_EQ(xmp.Tokens()[2].tag.size(), CXmpMetadata::kMaxTagText + 1);
}

TEST(XmpMetadataTest, SidecarNextToTheImage)
{
    // Only the extension of the last path component is replaced: "a.b.jpg" keeps its first dot,
    // and the dot in the folder "/p.d" does not count as the start of an extension.
    EXPECT_EQ(CXmpMetadata::SidecarPath("/p/photo.jpg"), "/p/photo.xmp");
    EXPECT_EQ(CXmpMetadata::SidecarPath("/p/a.b.jpg"), "/p/a.b.xmp");
    EXPECT_EQ(CXmpMetadata::SidecarPath("/p.d/photo"), "/p.d/photo.xmp");

    const std::filesystem::path dir = std::filesystem::path(TOVIX_BINARY_DIR) / "xmp-sidecar-test";
    std::filesystem::create_directories(dir);
    const std::string image = (dir / "a.b.jpg").string();
    // Only the sidecar is written. The image a.b.jpg does not exist, so ReadSidecar has to manage
    // with its path alone.
    WriteFile((dir / "a.b.xmp").string(), Text(Packet("<photoshop:City>K\xc3\xb6ln</photoshop:City>")));
    InfoPtr info = NewInfo();
    std::strcpy(info->country, "Germany");
    CXmpMetadata xmp(nullptr, nullptr);
    EXPECT_EQ(xmp.ReadSidecar(new CStringObject(image.c_str()), info.get()), 0);
    EXPECT_STREQ(info->city, "K\xc3\xb6ln");
    EXPECT_STREQ(info->country, "Germany");

    // Missing and empty sidecars change nothing; the path object is consumed either way.
    InfoPtr untouched = NewInfo();
    std::strcpy(untouched->city, "same");
    // The same xmp object has just read the city from a.b.xmp. If its tokens survived into a read
    // that finds no file or an empty one, that city would overwrite "same".
    xmp.ReadSidecar(new CStringObject((dir / "missing.jpg").string().c_str()), untouched.get());
    WriteFile((dir / "empty.xmp").string(), Bytes{});
    xmp.ReadSidecar(new CStringObject((dir / "empty.jpg").string().c_str()), untouched.get());
    // This image does have a sidecar, so the null record is the only unusual thing about the call.
    xmp.ReadSidecar(new CStringObject(image.c_str()), nullptr);
    EXPECT_STREQ(untouched->city, "same");
    std::filesystem::remove_all(dir);
}

}  // namespace
