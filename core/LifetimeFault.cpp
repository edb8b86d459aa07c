/*
 * Turns a type's name into its readable form and writes fault reports to stderr, aborting where
 * lifetime checks are compiled in.
 */
#include "core/LifetimeFault.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

std::string ClassNameOf(const std::type_info& type)
{
    int status = 0;
    // The demangled name comes from malloc, hence std::free as deleter; on failure the raw name is
    // used.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void ReportLifetimeFault(const std::type_info& type, const char* what)
{
    std::fprintf(stderr, "tovix: %s %s\n", ClassNameOf(type).c_str(), what);
    if (LifetimeFaultsEndTheProcess()) {
        std::fflush(stderr);
        std::abort();
    }
}

bool LifetimeFaultsEndTheProcess()
{
#ifdef TOVIX_LIFETIME_CHECKS
    return true;
#else
    return false;
#endif
}
