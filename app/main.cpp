// Program entry. The program's folder (lang.xml, the import plug-ins and the manual) is the
// folder the program was started from, as a desktop shortcut's working folder would make it:
// the process works there.
#include "app/TovixEntry.h"
#include "platform/KernelSockets.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

std::filesystem::path ProgramFolder(const char* argv0)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // A path given to start the program names its folder (a link there keeps its own folder);
    // a bare name was found through PATH: the program file's own folder.
    if (argv0 && std::string(argv0).find('/') != std::string::npos)
        return fs::absolute(fs::path(argv0), error).parent_path();
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = ProgramFolder(argc > 0 ? argv[0] : nullptr);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        // The current folder stays the program's folder.
    }
    // The web server's connections and the program's own files share one limit: the highest
    // the system allows.
    RaiseOpenFileLimit();
    return tovix_entry::WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
}
