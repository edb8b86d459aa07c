// libcurl, loaded when the program first needs it (a transfer, or its version for the
// information window) instead of at exec: with the TLS, LDAP, SSH and IDN libraries it brings,
// it is a fifth of the libraries a start would otherwise map and relocate before the first
// window, for transfers that most sessions never make.
#pragma once

#include <curl/curl.h>

class CCurlLibrary
{
public:
    // The library, loaded and initialised once for the process (from any thread); null when it
    // cannot be loaded.
    static const CCurlLibrary* Get();

    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_version_info) version_info = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;

private:
    CCurlLibrary() = default;
    bool Load();
};
