// The report of an object destroyed while something still uses it: its worker thread still
// runs, or the bus still holds it. Where lifetime checks are built in (the test builds,
// TOVIX_LIFETIME_CHECKS) the report ends the process with the class's name, so that the run
// that forgot a line fails at once; otherwise it is a log line and the caller makes the best
// of what is left.
#pragma once

#include <string>
#include <typeinfo>

// The class's name as written in the source ("USlider", "importui::DialogWorker").
std::string ClassNameOf(const std::type_info& type);

// Writes "tovix: <class> <what>" and, with lifetime checks, ends the process.
void ReportLifetimeFault(const std::type_info& type, const char* what);

bool LifetimeFaultsEndTheProcess();
