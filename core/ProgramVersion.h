// The program's name and version as it tells them to others (the About box, the web server's
// answers, the User-Agent of its web requests).
#pragma once

inline constexpr const char* kProgramName = "Tovix";
inline constexpr const char* kProgramVersion = "2.8.3";
