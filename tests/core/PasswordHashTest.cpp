// Salted PBKDF2 password hashes: the stored text, verification, and the texts it refuses.
#include "core/CPasswordHash.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

TEST(PasswordHash, HashesVerifyTheRightPasswordOnly)
{
    // The size sum follows the stored layout: 13 characters of scheme name, 4 of round count, 32
    // hex digits for a 16-byte salt and 64 for a 32-byte hash, with three dollar signs between
    // them, 116 in all.
    const std::string stored = CPasswordHash::Hash("Sommer 2013", 1000);
    ASSERT_EQ(0u, stored.rfind("pbkdf2-sha256$1000$", 0));
    EXPECT_EQ(13u + 1 + 4 + 1 + 32 + 1 + 64, stored.size());
    EXPECT_TRUE(CPasswordHash::Verify("Sommer 2013", stored.c_str()));
    EXPECT_FALSE(CPasswordHash::Verify("sommer 2013", stored.c_str()));
    EXPECT_FALSE(CPasswordHash::Verify("", stored.c_str()));
    EXPECT_NE(stored, CPasswordHash::Hash("Sommer 2013", 1000));   // a new salt each time
    EXPECT_EQ(0u, CPasswordHash::Hash("x").rfind("pbkdf2-sha256$300000$", 0));
    // Hashes of fewer rounds still verify, and are known for weak.
    EXPECT_TRUE(CPasswordHash::IsWeak(stored.c_str()));
    EXPECT_FALSE(CPasswordHash::IsWeak(CPasswordHash::Hash("x").c_str()));
    // A plain text is not a hash at all, so it does not count as weak either; callers need IsHash
    // to tell the two apart.
    EXPECT_FALSE(CPasswordHash::IsWeak("pw"));
}

TEST(PasswordHash, MatchesOpenSslsDerivation)
{
    // Salt 00 01 .. 0f, 1000 rounds: the stored hash is PBKDF2-HMAC-SHA256 itself.
    unsigned char salt[16], hash[32];
    for (int i = 0; i < 16; ++i)
        salt[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(1, PKCS5_PBKDF2_HMAC("pw", 2, salt, 16, 1000, EVP_sha256(), 32, hash));
    std::string hex;
    for (unsigned char b : hash) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    // The hex salt must spell the same bytes the loop above put in the array, or the two
    // derivations start from different input.
    const std::string stored = "pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$" + hex;
    EXPECT_TRUE(CPasswordHash::Verify("pw", stored.c_str()));
    EXPECT_FALSE(CPasswordHash::Verify("pw2", stored.c_str()));
}

TEST(PasswordHash, RefusesTextsThatAreNoHash)
{
    const std::string good = CPasswordHash::Hash("pw", 1000);
    // Offset 19 is 13 + 1 + 4 + 1 and 52 is 19 + 32 + 1, which holds only for a round count of
    // four digits such as 1000.
    const std::string salt = good.substr(19, 32), hash = good.substr(52);
    // The entries after the two plain texts each spoil one part of a good hash: no hash field,
    // another scheme name, 10 rounds, negative rounds, a hash one byte short, a salt with non-hex
    // digits, and a round count too large for 32 bits.
    for (const std::string& stored :
         {std::string("pw"), std::string(""), "pbkdf2-sha256$1000$" + salt, "pbkdf2-sha1$1000$" + salt + "$" + hash,
          "pbkdf2-sha256$10$" + salt + "$" + hash, "pbkdf2-sha256$-5$" + salt + "$" + hash,
          "pbkdf2-sha256$1000$" + salt + "$" + hash.substr(2), "pbkdf2-sha256$1000$XY" + salt.substr(2) + "$" + hash,
          "pbkdf2-sha256$99999999999$" + salt + "$" + hash}) {
        EXPECT_FALSE(CPasswordHash::IsHash(stored.c_str())) << stored;
        EXPECT_FALSE(CPasswordHash::Verify("pw", stored.c_str())) << stored;
    }
    EXPECT_TRUE(CPasswordHash::IsHash(good.c_str()));
    EXPECT_FALSE(CPasswordHash::Verify("pw", nullptr));
}
