// Address book and sent-images history of the e-mail dialog.
#include "catalogue/AddressBookEntry.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CPtrList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Makes a heap string for the calls that take a CStringObject pointer. The tests keep no pointer
// to it and do not free it, so make a new one for each argument.
CStringObject* S(const char* text)
{
    return new CStringObject(text);
}

// Lists the address book with the filter into names "first last <email>".
std::vector<std::string> Names(CMainCatalog& catalog, DbConnection* conn, const char* filter, bool selectedOnly)
{
    CPtrList list(true);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns one. After a failure it goes on with what the list holds.
    EXPECT_EQ(0, catalog.ListAddresses(conn, &list, filter, selectedOnly));
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.Count(); ++i) {
        auto* e = static_cast<AddressBookEntry*>(list.GetAt(i));
        // The texts are copied into strings here, so the result stays valid after the local list
        // and its entries are gone.
        names.push_back(std::string(e->firstName) + " " + e->lastName + " <" + e->email + ">");
    }
    return names;
}

// Frees the chain of images that hangs on each mail. The entries are read to reach the chains, so
// call it while the list still holds them and after the last use of an image.
void FreeMails(CPtrList& mails)
{
    for (int32_t i = 0; i < mails.Count(); ++i)
        FreeSentImages(static_cast<SentMailEntry*>(mails.GetAt(i)));
}
}

class CatalogAddressBookTest : public CatalogTest
{
};

TEST_F(CatalogAddressBookTest, AddressesAreKeptByLowerCaseEmailAndFilteredLiterally)
{
    Connection conn(*catalog);
    EXPECT_EQ(0, catalog->AddAddress(&conn, S("Anna"), S("Berg"), S("Anna.Berg@Example.COM")));
    EXPECT_EQ(0, catalog->AddAddress(&conn, S("Annika"), S("Berg"), S("anna.berg@example.com")));   // same address
    EXPECT_EQ(0, catalog->AddAddress(&conn, S("Johann"), S("O'Neill"), S("jo@x.org")));
    EXPECT_EQ(0, catalog->AddAddress(&conn, S("Pia"), S("100% Rabatt"), S("p_a@x.org")));
    EXPECT_EQ(0, catalog->AddAddress(&conn, S("Max"), S("Muster"), S("pxa@x.org")));

    // Five adds leave four rows, since the second one replaced Anna's name under the same address.
    // The order is that of the first names: by address, p_a would come before pxa.
    EXPECT_EQ((std::vector<std::string>{"Annika Berg <anna.berg@example.com>", "Johann O'Neill <jo@x.org>",
                                        "Max Muster <pxa@x.org>", "Pia 100% Rabatt <p_a@x.org>"}),
              Names(*catalog, &conn, "", false));
    struct Case
    {
        const char* filter;
        std::vector<std::string> names;
    };
    // A filter matches anywhere in a text: "ann" finds Annika and also the end of Johann.
    // Wildcards and quotes in it count as plain characters, so the last case simply matches
    // nobody.
    const Case cases[] = {
        {"ann", {"Annika Berg <anna.berg@example.com>", "Johann O'Neill <jo@x.org>"}},
        {"O'Neill", {"Johann O'Neill <jo@x.org>"}},
        {"%", {"Pia 100% Rabatt <p_a@x.org>"}},
        {"p_a", {"Pia 100% Rabatt <p_a@x.org>"}},   // '_' is no wildcard: pxa stays out
        {"x'); DROP TABLE addressbook; --", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.names, Names(*catalog, &conn, c.filter, false)) << c.filter;

    // The lookup ignores upper and lower case in the address and works with null names. It gives
    // the row's id, or -1 when there is none.
    const int64_t anna = catalog->FindAddressByEmail(&conn, nullptr, nullptr, S("ANNA.BERG@example.com"));
    const int64_t jo = catalog->FindAddressByEmail(&conn, nullptr, nullptr, S("jo@x.org"));
    EXPECT_GT(anna, 0);
    EXPECT_EQ(-1, catalog->FindAddressByEmail(&conn, nullptr, nullptr, S("nobody@x.org")));

    // Clears the selection first, so that the count of 2 below does not depend on the state a new
    // address starts with.
    EXPECT_EQ(0, catalog->SetAllAddressesSelected(&conn, 0));
    EXPECT_EQ(0, catalog->SetAddressSelected(&conn, anna, 1));
    EXPECT_EQ(0, catalog->SetAddressSelected(&conn, jo, 1));
    int32_t selected = -1;
    EXPECT_EQ(0, catalog->CountSelectedAddresses(&conn, &selected));
    EXPECT_EQ(2, selected);
    // Filter and selection apply together: Anna is selected too, but her entry does not contain
    // "Neil".
    EXPECT_EQ((std::vector<std::string>{"Johann O'Neill <jo@x.org>"}), Names(*catalog, &conn, "Neil", true));
    CPtrList chosen(true);
    EXPECT_EQ(0, catalog->ListSelectedAddresses(&conn, &chosen));
    ASSERT_EQ(2, chosen.Count());
    EXPECT_EQ(1, static_cast<AddressBookEntry*>(chosen.GetAt(0))->selected);

    // The changed address is found in its lower-case spelling, and the row keeps its id.
    EXPECT_EQ(0, catalog->SetAddressEmail(&conn, jo, S("Jo.New@X.org")));
    EXPECT_EQ(jo, catalog->FindAddressByEmail(&conn, nullptr, nullptr, S("jo.new@x.org")));
    EXPECT_EQ(0, catalog->IncrementEmailsSent(&conn, anna));
    EXPECT_EQ(0, catalog->AddImagesSent(&conn, anna, 7));
    EXPECT_EQ(0, catalog->AddAddress(&conn, S("Anna"), S("Berg"), S("ANNA.BERG@EXAMPLE.COM")));   // counters stay
    CPtrList list(true);
    catalog->ListAddresses(&conn, &list, "Berg", false);
    ASSERT_EQ(1, list.Count());
    auto* entry = static_cast<AddressBookEntry*>(list.GetAt(0));
    // Adding the address again replaced the name (Annika is Anna again), while the counters and
    // the selection below kept their values.
    EXPECT_STREQ("Anna", entry->firstName);
    EXPECT_EQ(1, entry->mailsSent);
    EXPECT_EQ(7, entry->imagesSent);
    EXPECT_EQ(1, entry->selected);

    EXPECT_EQ(0, catalog->DeleteAddress(&conn, jo));
    EXPECT_EQ(3u, Names(*catalog, &conn, "", false).size());
    EXPECT_EQ(0, catalog->DeleteAllAddresses(&conn));
    EXPECT_TRUE(Names(*catalog, &conn, "", false).empty());
}

TEST_F(CatalogAddressBookTest, PicturesAndLongTexts)
{
    Connection conn(*catalog);
    // Longer than the firstName field, which holds 511 characters and the closing zero.
    const std::string longName(600, 'n');
    catalog->AddAddress(&conn, S(longName.c_str()), S("B"), S("a@b.c"));
    const int64_t id = catalog->FindAddressByEmail(&conn, nullptr, nullptr, S("a@b.c"));
    CPtrList list(true);
    // A null filter lists the address book like the empty one.
    catalog->ListAddresses(&conn, &list, nullptr, false);
    ASSERT_EQ(1, list.Count());
    auto* entry = static_cast<AddressBookEntry*>(list.GetAt(0));
    EXPECT_EQ(511u, std::strlen(entry->firstName));   // cut to the field
    EXPECT_EQ(0, entry->hasPicture);

    int32_t size = 0, width = 0, height = 0, algo = 0;
    EXPECT_EQ(nullptr, catalog->LoadAddressPicture(&conn, id, &size, &width, &height, &algo));
    const uint8_t picture[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, catalog->StoreAddressPicture(&conn, id, picture, 6, 2, 1, 1));
    // The picture comes as an array that the caller has to release with delete[].
    uint8_t* loaded = catalog->LoadAddressPicture(&conn, id, &size, &width, &height, &algo);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(6, size);
    EXPECT_EQ(2, width);
    EXPECT_EQ(1, algo);
    EXPECT_EQ(0, std::memcmp(loaded, picture, 6));
    delete[] loaded;
    // The picture stored before is not kept either: the load below gives null again.
    EXPECT_EQ(0, catalog->StoreAddressPicture(&conn, id, picture, 6, 0, 1, 1));   // width 0: no picture
    EXPECT_EQ(nullptr, catalog->LoadAddressPicture(&conn, id, &size, &width, &height, &algo));
}

TEST_F(CatalogAddressBookTest, SentImagesGroupIntoMailsByTheirTimeStamp)
{
    Connection conn(*catalog);
    // Two pictures of different length and content, so that the chain below shows which one came
    // first.
    const uint8_t a[3] = {9, 8, 7}, b[2] = {1, 2};
    const std::string longComment(2000, 'c');
    // One mail of two images whose storing crosses a second: one stamp keeps them together.
    EXPECT_EQ(0, catalog->AddSentImageAt(&conn, "2013-03-05 09:07:03", a, 0, 4, 3, 3, 5, S("Urlaub 'Sommer'"),
                                         S(longComment.c_str()), S("Anna@Example.com")));
    EXPECT_EQ(0, catalog->AddSentImageAt(&conn, "2013-03-05 09:07:03", b, 1, 2, 1, 2, 5, S("Urlaub 'Sommer'"),
                                         S(longComment.c_str()), S("Anna@Example.com")));
    EXPECT_EQ(0, catalog->AddSentImageAt(&conn, "2014-01-02 10:00:00", a, 0, 4, 3, 3, 5, S("Neu"), S(""), S("a@x")));
    // Another recipient, 6, stored without a given time. It must not show up in the counts of
    // recipient 5 or go with the deletion of one of that recipient's mails.
    EXPECT_EQ(0, catalog->AddSentImage(&conn, b, 1, 2, 1, 2, 6, S("other"), S(""), S("b@x")));

    int32_t mails = -1, images = -1;
    // For recipient 5, three images under two time stamps count as two mails: 2 + 1.
    EXPECT_EQ(0, catalog->ListSendDates(&conn, 5, &mails, &images));
    EXPECT_EQ(2, mails);
    EXPECT_EQ(3, images);

    CPtrList list(true);
    EXPECT_EQ(0, catalog->ListSentMails(&conn, &list, 5));
    ASSERT_EQ(2, list.Count());
    auto* newest = static_cast<SentMailEntry*>(list.GetAt(0));
    // The newest mail comes first, so the mail of 2013 that was stored first is at index 1.
    auto* first = static_cast<SentMailEntry*>(list.GetAt(1));
    EXPECT_STREQ("2014-01-02 10:00:00", newest->date);
    EXPECT_STREQ("05.03.2013 09:07", first->displayDate);
    EXPECT_EQ(2, first->imageCount);
    EXPECT_STREQ("Urlaub 'Sommer'", first->subject);
    // The 2,000 characters stored come back cut to 1,024.
    EXPECT_EQ(1024u, std::strlen(first->comment));
    EXPECT_STREQ("Anna@Example.com", first->email);
    // The images hang on the mail as a singly linked chain ended by null, in the order in which
    // they were added.
    ASSERT_NE(nullptr, first->images);
    ASSERT_NE(nullptr, first->images->next);
    EXPECT_EQ(nullptr, first->images->next->next);
    // The return value is the number of pictures loaded, not an error code as with most calls
    // around it.
    EXPECT_EQ(2, catalog->LoadSentImageBlobs(&conn, first));
    EXPECT_EQ(3, first->images->pictureSize);
    EXPECT_EQ(0, std::memcmp(first->images->picture, a, 3));
    EXPECT_EQ(0, std::memcmp(first->images->next->picture, b, 2));
    EXPECT_EQ(1, first->images->next->algo);

    // Removes the mail's two images from the catalogue. The entry in memory stays and still has to
    // go through FreeMails; a null entry is answered with 1.
    EXPECT_EQ(0, catalog->DeleteSentMail(&conn, first));
    EXPECT_EQ(1, catalog->DeleteSentMail(&conn, nullptr));
    catalog->ListSendDates(&conn, 5, &mails, &images);
    EXPECT_EQ(1, mails);
    FreeMails(list);

    EXPECT_EQ(0, catalog->DeleteSentImages(&conn, 0));   // recipient 0 has none
    // Recipient 6 still has a mail: 0 is taken as an ordinary recipient and does not stand for
    // everybody.
    catalog->ListSendDates(&conn, 6, &mails, &images);
    EXPECT_EQ(1, mails);
    // No image was stored for -1, yet the mail that recipient 5 still had is gone after this call.
    EXPECT_EQ(0, catalog->DeleteSentImages(&conn, -1));
    catalog->ListSendDates(&conn, 5, &mails, &images);
    EXPECT_EQ(0, mails);
}

TEST_F(CatalogAddressBookTest, SendDatesFormatAndTextsCut)
{
    struct Case
    {
        const char* date;
        bool withTime;
        const char* text;
    };
    // Parts missing from the date come out as zeros: "2013-03" has no day and no time and gives
    // "00.03.2013 00:00". A null date gives a text with a two-digit year.
    for (const Case& c : {Case{"2013-03-05 09:07:03", false, "05.03.2013"}, Case{"2013-03-05 09:07:03", true,
                                                                                  "05.03.2013 09:07"},
                          Case{"2013-03", true, "00.03.2013 00:00"}, Case{nullptr, false, "00.00.00"}})
        EXPECT_STREQ(c.text, catalog->FormatSendDate(c.date, c.withTime)) << (c.date ? c.date : "null");

    // The limit of 4 counts characters without the closing zero, so the buffer needs one byte more
    // than the limit.
    char buffer[5];
    catalog->CopyTruncated(buffer, "abcdefgh", 4);
    EXPECT_STREQ("abcd", buffer);
    catalog->CopyTruncated(buffer, "ab", 4);
    EXPECT_STREQ("ab", buffer);
}
