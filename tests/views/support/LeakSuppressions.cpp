// LeakSanitizer suppressions built into every framework test: allocations that system
// libraries keep for the life of the process (fontconfig's caches, reached as soon as a
// control draws text). The same lines as scripts/lsan.supp, which the test environment
// does not always hand over.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
