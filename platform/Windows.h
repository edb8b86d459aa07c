// Umbrella header of the platform layer: everything above platform/ includes this (or one of
// the headers it names), never Qt or POSIX headers directly.
#pragma once

#include "platform/WinTypes.h"
#if __has_include("platform/Kernel.h")
#include "platform/Kernel.h"
#endif
#if __has_include("platform/Window.h")
#include "platform/Window.h"
#endif
#if __has_include("platform/Gdi.h")
#include "platform/Gdi.h"
#endif
#if __has_include("platform/Controls.h")
#include "platform/Controls.h"
#endif
#if __has_include("platform/Shell.h")
#include "platform/Shell.h"
#endif
