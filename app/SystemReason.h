// Why the system refused something, in the program's language: a question or note that names
// the cause reads whole in German too, not with the system's English phrase inside it.
#pragma once

#include <string>

namespace system_reason {

// The cause behind an errno value; one the program has no words for keeps the system's phrase,
// with its number, behind the program's own.
std::string OfError(int error);

// The cause behind an SQLite result code, opening or reading the catalogue file.
std::string OfDatabase(int result);

}  // namespace system_reason
