// Addresses read from LDIF files as address-book programs write them.
#include "mail/CLdifReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Address = std::vector<std::string>;  // first name, last name, e-mail

// Sends the text through a real file, since the reader takes a path. Binary mode keeps CR LF and
// single bytes as given, and the unnamed stream is closed at the end of its statement, so the file
// is complete before it is read.
std::vector<Address> Read(const std::string& text)
{
    const fs::path path = fs::temp_directory_path() / ("tovix-ldif-" + std::to_string(::getpid()) + ".ldif");
    std::ofstream(path, std::ios::binary) << text;
    std::vector<Address> found;
    const int32_t count = CLdifReader::ReadFile(path.c_str(), [&](const char* first, const char* last, const char* mail) {
        found.push_back({first, last, mail});
    });
    fs::remove(path);
    // The returned count must match the number of callbacks.
    EXPECT_EQ(count, static_cast<int32_t>(found.size()));
    return found;
}

TEST(LdifReader, EntriesBecomeAddresses)
{
    // The whole cn value goes into the last-name field, even when a given name exists. A folded
    // line loses its one leading blank, so "Eva" and " Maria Ost" give "EvaMaria Ost". An entry
    // without mail is dropped, while one with an undecodable given name stays, with that name
    // empty.
    const struct {
        const char* name;
        std::string ldif;
        std::vector<Address> expected;
    } cases[] = {
        {"plain entry",
         "dn: cn=Anna Berg,mail=Anna@Example.org\nobjectclass: person\ngivenName: Anna\ncn: Anna Berg\n"
         "mail: Anna@Example.org\nmozillaSecondEmail: other@example.org\n\n",
         {{"Anna", "Anna Berg", "Anna@Example.org"}}},
        {"no given name after an entry with one",
         "givenName: Anna\ncn: Anna Berg\nmail: anna@example.org\n\ncn: Ben\nmail: ben@example.org\n",
         {{"Anna", "Anna Berg", "anna@example.org"}, {"", "Ben", "ben@example.org"}}},
        {"lines in any order, CR LF, no blank after the colon",
         "mail:carl@example.org\r\ncn:Carl Dorn\r\ngivenName:Carl\r\n\r\n",
         {{"Carl", "Carl Dorn", "carl@example.org"}}},
        {"Base64 values, names in any case",
         "GIVENNAME:: w5xsbGk=\nCN:: w5xsbGkgTcO8bGxlcg==\nMail: uelli@example.org\n",
         {{"Ülli", "Ülli Müller", "uelli@example.org"}}},
        {"the first of two mail lines wins; a second-mail attribute is not a mail",
         "cn: Dora\nmozillaSecondEmail: second@example.org\nmail: dora@example.org\nmail: other@example.org\n",
         {{"", "Dora", "dora@example.org"}}},
        {"folded line and comment",
         "# exported\ncn: Eva\n Maria Ost\nmail: eva@exa\n mple.org\n\n",
         {{"", "EvaMaria Ost", "eva@example.org"}}},
        {"code page 1252 text becomes UTF-8", "cn: J\xfcrgen M\xfcller\nmail: j@example.org\n",
         {{"", "Jürgen Müller", "j@example.org"}}},
        {"entries without mail, a group and an undecodable value",
         "cn: Group\nobjectclass: groupOfNames\n\ngivenName:: YQ=\ncn: Finn\nmail: finn@example.org\n\n\n",
         {{"", "Finn", "finn@example.org"}}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.ldif), c.expected) << c.name;
}

TEST(LdifReader, LongValuesAreCutBetweenCharacters)
{
    std::string name;
    // Each letter takes two bytes, so the odd limit of 511 falls inside the 256th letter.
    for (int i = 0; i < 300; ++i) name += "ä";  // 600 bytes
    const auto found = Read("cn: " + name + "\nmail: x@example.org\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0][1].size(), 510u);  // 255 whole characters fit into 511 bytes
    // The size alone would not show a damaged text; the kept part must equal the start of the name
    // byte for byte.
    EXPECT_EQ(found[0][1], name.substr(0, 510));
}

}  // namespace
