// Gives the memory of a large list back to the system once the list is freed. The allocator
// keeps freed blocks for reuse, and a list of a million records leaves a gigabyte of them
// between blocks still in use, so the process would keep its largest size after leaving a large
// folder. Trimming walks every arena, so it is done only after freeing a list that large.
#pragma once

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace freedmemory {

// The records a list must have held for its freeing to be worth a trim.
constexpr size_t kLargeList = 20000;

inline void GiveBackAfterFreeing(size_t records)
{
#if defined(__GLIBC__)
    if (records >= kLargeList) malloc_trim(0);
#else
    (void)records;
#endif
}

}  // namespace freedmemory
