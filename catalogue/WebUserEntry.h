// One account of the web image server as the catalogue lists it (made with new, zero-filled,
// owned by the list). The stored password is a salted hash and is never listed: `password`
// stays empty.
#pragma once

#include <cstdint>

struct WebUserEntry
{
    int64_t id;
    int64_t bytesServed;
    int32_t active;
    int32_t logins;
    char created[64];
    char lastLogin[64];
    char accountName[256];    // a longer name is cut
    char password[256];       // always empty
    char comment[64];
};
