// Downloaded web pages are outside input: the link extractor and the token scanner over
// arbitrary bytes, and address resolution of arbitrary references.
#include "core/CLinkExtractor.h"
#include "core/CMappedTextScanner.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// Writes the input to a page file and runs two readers over it: the link extractor, looking for
// attribute tokens, and the text scanner, looking for file endings. The same bytes, split at the
// first newline, then go to the address resolver without the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once per process; the process id keeps parallel runs from overwriting each other's
    // page.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tovix-fuzz-page-" + std::to_string(GetCurrentProcessId()))).string();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The temporary stream closes at the end of this statement, so the page is complete on disk
    // before the extractor is given its path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    CObjectList tokens;
    tokens.Add(new CStringObject("href="), 0, 0);
    tokens.Add(new CStringObject("src="), 0, 0);
    {
        CLinkExtractor extractor(new CStringObject(path.c_str()), nullptr);
        CStringObject page("http://www.example.com/a/b/index.html?x=1");
        CObjectList links;
        extractor.CollectLinks(&page, &links, &tokens, static_cast<int32_t>(size) + 16, 0, 1);
    }
    {
        CObjectList extensions;
        extensions.Add(new CStringObject(".jpg"), 0, 0);
        extensions.Add(new CStringObject(".jpeg"), 0, 0);
        CMappedTextScanner scanner(new CStringObject(path.c_str()), nullptr);
        CObjectList found;
        scanner.CollectTokenEndings(&found, &extensions, static_cast<int32_t>(size) + 16, 0);
    }
    // The first line is the base address, the rest the reference.
    const size_t newline = bytes.find('\n');
    // "A\nB\nC" gives the base "A" and the reference "B\nC"; without a newline the whole input is
    // the base and the reference stays empty.
    const std::string base = newline == std::string::npos ? bytes : bytes.substr(0, newline);
    const std::string reference = newline == std::string::npos ? std::string() : bytes.substr(newline + 1);
    volatile size_t length = CLinkExtractor::Resolve(base, reference).size();
    (void)length;
    return 0;
}
