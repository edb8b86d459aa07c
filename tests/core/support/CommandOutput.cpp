/*
 * Reads a popen pipe to its end, piece by piece, into one string.
 */
#include "core/support/CommandOutput.h"

#include <array>
#include <cstdio>
#include <memory>

std::string CommandOutput(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 4096> block{};
    // A failed popen skips the loop; lines over 4095 characters arrive in several pieces.
    while (pipe && fgets(block.data(), block.size(), pipe.get()))
        out += block.data();
    return out;
}
