// The command record that a view's message handler queues for the view's worker thread
// through its CRingQueue. The worker pops it, acts on `operation`, frees it with
// ViewCommand::Free and clears the slot.
//
// The record never leaves the process: with a 64-bit object pointer it is 32 bytes (20 on a
// 32-bit build).
#pragma once

#include <cstdint>

struct ViewCommand {
    int32_t code;      // the bus code that caused the command
    int32_t value;     // first value of the message
    int32_t argument;  // second value of the message
    void* object;      // the message's object, or null
    int32_t operation; // what the worker does

    // A zeroed record from the C heap (CRingQueue frees what is left in it with std::free).
    static ViewCommand* New(int32_t code, int32_t value, int32_t argument, void* object, int32_t operation);
    static void Free(void* command);
};

static_assert(sizeof(void*) != 8 || sizeof(ViewCommand) == 32, "view command layout");
static_assert(sizeof(void*) != 4 || sizeof(ViewCommand) == 20, "view command layout");
