// Private to the kernel half and its tests: resource lookup in a given table.
#pragma once

#include "platform/Kernel.h"
#include "resources/ResourceTable.h"

namespace platform::kernel {

// The entry of `table` with that type and name (numbers or texts, see FindResourceA), or null.
const EmbeddedResource* FindResourceIn(const EmbeddedResource* table, size_t count, LPCSTR name, LPCSTR type);

}  // namespace platform::kernel
