// The kernel half of the platform layer: the Windows kernel services that the program calls,
// built on POSIX. Paths are native ('/' separates); text is UTF-8.
#pragma once

#include "platform/KernelSync.h"
#include "platform/KernelFiles.h"
#include "platform/KernelSystem.h"
