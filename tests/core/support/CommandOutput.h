// Helpers for the core tests that compare with real tools.
#pragma once

#include <string>

// What the shell command writes to its standard output (empty when it cannot run).
std::string CommandOutput(const std::string& command);
