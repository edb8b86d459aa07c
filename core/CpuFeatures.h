// What the processor offers beyond the build's baseline, asked once at run time: the wide paths
// of the picture adjuster and the pattern scan run only where it is there.
#pragma once

inline bool HasAvx2()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}
