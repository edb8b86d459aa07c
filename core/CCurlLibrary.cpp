/*
 * Opens libcurl at run time and fills a table of its entry points, which callers use through one
 * shared object. The first Get runs Load under call_once; threads arriving meanwhile wait there,
 * and later calls only read the stored outcome. A failed load is not tried again in the same
 * process.
 */
#include "core/CCurlLibrary.h"

#include "platform/Kernel.h"

#include <cstdio>
#include <mutex>

namespace {

// The library's soname: the ABI this program was built against.
constexpr const char* kLibraryName = "libcurl.so.4";

// The cast takes its type from the pointer passed in, so the name must match that pointer: the
// compiler cannot check the pair.
template <typename Function> bool Resolve(HMODULE library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(GetProcAddress(library, name));
    return function != nullptr;
}

}  // namespace

const CCurlLibrary* CCurlLibrary::Get()
{
    static CCurlLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    // curl_global_init is not safe to call while other threads transfer: once, before any.
    std::call_once(once, [] { loaded = library.Load(); });
    return loaded ? &library : nullptr;
}

bool CCurlLibrary::Load()
{
    // Kept for the life of the process, as a linked library would be.
    HMODULE library = LoadLibraryA(kLibraryName);
    decltype(&::curl_global_init) global_init = nullptr;
    // The chain stops at the first missing name and leaves later pointers null; Get then returns
    // null, so no caller receives a partly filled table.
    const bool resolved = library && Resolve(library, "curl_global_init", global_init) &&
                          Resolve(library, "curl_easy_init", easy_init) &&
                          Resolve(library, "curl_easy_setopt", easy_setopt) &&
                          Resolve(library, "curl_easy_perform", easy_perform) &&
                          Resolve(library, "curl_easy_getinfo", easy_getinfo) &&
                          Resolve(library, "curl_easy_cleanup", easy_cleanup) && Resolve(library, "curl_free", free) &&
                          Resolve(library, "curl_url", url) && Resolve(library, "curl_url_cleanup", url_cleanup) &&
                          Resolve(library, "curl_url_get", url_get) && Resolve(library, "curl_url_set", url_set) &&
                          Resolve(library, "curl_version_info", version_info) &&
                          Resolve(library, "curl_slist_append", slist_append) &&
                          Resolve(library, "curl_slist_free_all", slist_free_all);
    if (!resolved) {
        std::fprintf(stderr, "tovix: %s could not be loaded: no web transfers\n", kLibraryName);
        return false;
    }
    return global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}
