// Accounts of the web image server: listing, renaming, activation, served bytes and the
// salted password hashes the login verifies against.
#include "catalogue/WebUserEntry.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CPasswordHash.h"
#include "core/CPtrList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
CStringObject* S(const char* text)
{
    return new CStringObject(text);
}
}

class CatalogWebUserTest : public CatalogTest
{
protected:
    // Copies the entries by value before the list goes out of scope, so a test can keep them while
    // it changes the accounts and lists again.
    std::vector<WebUserEntry> Users(DbConnection* conn)
    {
        CPtrList list(true);
        EXPECT_EQ(0, catalog->ListWebUsers(conn, &list));
        std::vector<WebUserEntry> users;
        for (int32_t i = 0; i < list.Count(); ++i)
            users.push_back(*static_cast<WebUserEntry*>(list.GetAt(i)));
        return users;
    }
};

TEST_F(CatalogWebUserTest, PasswordsAreStoredAsSaltedHashes)
{
    Connection conn(*catalog);
    // An account without a name is refused with 1 and leaves no row, as the count of two users
    // further down shows.
    EXPECT_EQ(1, catalog->AddWebUser(&conn, nullptr, S("x")));
    EXPECT_EQ(0, catalog->AddWebUser(&conn, S("anna"), S("it's secret")));
    EXPECT_EQ(0, catalog->AddWebUser(&conn, S("bert"), S("it's secret")));
    const std::string annaStored = Scalar(*catalog, &conn, "select password from webuser where accountname='anna'");
    const std::string bertStored = Scalar(*catalog, &conn, "select password from webuser where accountname='bert'");
    EXPECT_EQ(std::string::npos, annaStored.find("secret"));
    // Searching backwards from position 0 can only match at the start, so this tests the prefix:
    // the method and 300000 rounds stand ahead of the rest.
    EXPECT_EQ(0u, annaStored.rfind("pbkdf2-sha256$300000$", 0));
    EXPECT_NE(annaStored, bertStored);   // own salt each

    const std::vector<WebUserEntry> users = Users(&conn);
    ASSERT_EQ(2u, users.size());
    EXPECT_STREQ("anna", users[0].accountName);
    EXPECT_STREQ("", users[0].password);   // never listed
    EXPECT_EQ(0, users[0].active);
    EXPECT_EQ(0, users[0].bytesServed);

    const int64_t anna = users[0].id;
    // The account anna is still inactive here, so the check goes by name and password; the active
    // flag does not stop it.
    EXPECT_EQ(anna, catalog->VerifyWebUserPassword(&conn, "anna", "it's secret"));
    EXPECT_EQ(-1, catalog->VerifyWebUserPassword(&conn, "anna", "it's Secret"));
    EXPECT_EQ(-1, catalog->VerifyWebUserPassword(&conn, "anna", ""));
    // An unknown name gives the same -1 as a wrong password.
    EXPECT_EQ(-1, catalog->VerifyWebUserPassword(&conn, "nobody", "it's secret"));

    EXPECT_EQ(0, catalog->UpdateWebUser(&conn, anna, "password", S("new one")));
    EXPECT_EQ(-1, catalog->VerifyWebUserPassword(&conn, "anna", "it's secret"));
    // The field "password" is hashed on the way in: the new text verifies, which a value stored as
    // clear text would not.
    EXPECT_EQ(anna, catalog->VerifyWebUserPassword(&conn, "anna", "new one"));

    // An unknown field changes nothing and fails; a missing one as well.
    const std::string before = Scalar(*catalog, &conn, "select accountname||password from webuser where id=" +
                                                           std::to_string(anna));
    EXPECT_NE(0, catalog->UpdateWebUser(&conn, anna, "comment", S("x")));
    EXPECT_NE(0, catalog->UpdateWebUser(&conn, anna, nullptr, S("x")));
    // Name and stored hash are compared as one string, so a change to either would show.
    EXPECT_EQ(before, Scalar(*catalog, &conn, "select accountname||password from webuser where id=" +
                                                  std::to_string(anna)));

    // A hash of fewer rounds, stored by an older version, still logs in and is then stored
    // anew with today's rounds.
    catalog->Query("update webuser set password=? where id=?", {CPasswordHash::Hash("old one", 100000), anna}, &conn);
    EXPECT_EQ(anna, catalog->VerifyWebUserPassword(&conn, "anna", "old one"));
    const std::string rehashed = Scalar(*catalog, &conn, "select password from webuser where id=" + std::to_string(anna));
    EXPECT_EQ(0u, rehashed.rfind("pbkdf2-sha256$300000$", 0)) << rehashed;
    // Logs in again against the rewritten hash, which shows that it was made from the same
    // password.
    EXPECT_EQ(anna, catalog->VerifyWebUserPassword(&conn, "anna", "old one"));

    // A clear-text password in the column (never written by the catalogue) does not log in.
    catalog->Query("update webuser set password='plain' where id=?", {anna}, &conn);
    EXPECT_EQ(-1, catalog->VerifyWebUserPassword(&conn, "anna", "plain"));
}

TEST_F(CatalogWebUserTest, AccountsAreRenamedActivatedCountedAndDeleted)
{
    Connection conn(*catalog);
    catalog->AddWebUser(&conn, S("Zoe"), S("a"));
    catalog->AddWebUser(&conn, S("o'brien"), S("b"));
    catalog->AddWebUser(&conn, S("zoe"), S("c"));   // names need not be unique
    std::vector<WebUserEntry> users = Users(&conn);
    ASSERT_EQ(3u, users.size());
    // The listing ignores case: plain byte order would put Zoe before o'brien, as capitals come
    // first.
    EXPECT_STREQ("o'brien", users[0].accountName);
    // Zoe and zoe are equal in that order; the later login with password "a" shows that index 1 is
    // the one added first.
    const int64_t zoe = users[1].id;

    EXPECT_EQ(0, catalog->UpdateWebUser(&conn, zoe, "username", S("Xaver")));
    EXPECT_EQ(0, catalog->SetWebUserActive(&conn, zoe, 1));
    // This is 4294967301, just beyond 32 bits, so a counter cut to 32 bits would keep only 5 of
    // it. Added twice it gives 8589934602.
    const int64_t big = (int64_t(1) << 32) + 5;
    EXPECT_EQ(0, catalog->AddBytesServed(&conn, zoe, big));
    EXPECT_EQ(0, catalog->AddBytesServed(&conn, zoe, big));
    users = Users(&conn);
    ASSERT_EQ(3u, users.size());
    // Xaver sorts between o'brien and zoe, so the renamed account stays at index 1 here and in the
    // later listing.
    EXPECT_STREQ("Xaver", users[1].accountName);
    EXPECT_EQ(zoe, users[1].id);
    EXPECT_EQ(1, users[1].active);
    EXPECT_EQ(2 * big, users[1].bytesServed);
    EXPECT_EQ(zoe, catalog->VerifyWebUserPassword(&conn, "Xaver", "a"));

    // Replaces the total, where AddBytesServed adds to it.
    EXPECT_EQ(0, catalog->SetBytesServed(&conn, zoe, 0));
    EXPECT_EQ(0, Users(&conn)[1].bytesServed);
    EXPECT_EQ(0, catalog->DeleteWebUser(&conn, zoe));
    EXPECT_EQ(2u, Users(&conn).size());
}
