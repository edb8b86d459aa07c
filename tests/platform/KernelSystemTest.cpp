// Registry, drives, names, memory, libraries, resources and the program's file.
#include "platform/Kernel.h"
#include "platform/KernelResources.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs a shell command and returns what it printed, so a test can hold the layer's answers against
// the system's own tools. The result is empty when the pipe can't be opened or the command prints
// nothing.
std::string RunCommand(const std::string& command)
{
    // The pointer owns the stream and closes it with pclose on every return. A null pipe never
    // reaches the deleter.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 256> block{};
    // fgets takes at most 255 characters per call, so a longer line arrives in pieces that are
    // simply joined again.
    while (fgets(block.data(), block.size(), pipe.get()))
        out += block.data();
    // Only trailing line ends go, so a one-line answer compares equal to a plain name while breaks
    // between lines stay.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Gives each test an empty registry of its own by pointing XDG_CONFIG_HOME at a temporary
// directory named after the process id.
class KernelRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture never creates "not" or "yet", so the first write succeeds only if missing
        // parent directories are made as well.
        config = fs::temp_directory_path() / ("tovix-registry-" + std::to_string(::getpid())) / "not" / "yet";
        fs::remove_all(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override
    {
        // Two levels up from "yet" is the directory carrying the process id, so the whole
        // temporary tree goes and not just its leaf.
        fs::remove_all(config.parent_path().parent_path());
        unsetenv("XDG_CONFIG_HOME");
    }
    fs::path config;
};

// Follows one key from absent to created, written, closed and reopened. The file is checked
// between the two openings, and the failure codes for short buffers, missing values and closed
// keys are checked along the way.
TEST_F(KernelRegistry, ValuesRoundTripThroughThePrivateFile)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tovix", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tovix", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const DWORD number = 0xDEADBEEF;
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    const char text[] = "tab\tline\nend";
    ASSERT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)), ERROR_SUCCESS);
    RegCloseKey(key);

    const fs::path file = config / "tovix" / "registry";
    ASSERT_TRUE(fs::exists(file));
    // Masking with perms::all leaves the nine access bits, which must be exactly 0600: the owner
    // reads and writes, nobody else does anything.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Another opening (key and value names ignore case) reads what the file holds.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\TOVIX", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0, value = 0;
    // With a null data pointer the call reports only type and size. The size of 4 it stores is
    // then the buffer capacity for the read that follows.
    ASSERT_EQ(RegQueryValueExA(key, "count", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(RegQueryValueExA(key, "COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, number);
    char small[4];
    size = sizeof(small);
    // The text takes 13 bytes with its NUL, so a 4-byte buffer is refused, and size changes from
    // the capacity offered to the 13 bytes needed.
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(text));
    char full[64] = {};
    size = sizeof(full);
    ASSERT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(full), &size), ERROR_SUCCESS);
    EXPECT_STREQ(full, text);
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The variable still holds the old handle value, and a second close must report it as invalid
    // rather than succeed again.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // Every level of a created key exists.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(KernelDrives, RootIsTheFirstFixedDriveWithTheFileSystemsFigures)
{
    // Bit 0 stands for A:, bit 1 for B: and bit 2 for C:, hence the masks 4 and 3 below.
    const DWORD drives = GetLogicalDrives();
    EXPECT_TRUE(drives & 4) << "C: is the root file system";
    EXPECT_FALSE(drives & 3) << "no A: or B:";
    EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
    // Comparing two truth values keeps this independent of the machine: Q: is bit 16, and it has
    // no root directory exactly when that bit is clear.
    EXPECT_EQ(GetDriveTypeA("Q:\\") == DRIVE_NO_ROOT_DIR, !(drives & (1u << ('Q' - 'A'))));

    char name[256] = {}, type[64] = {};
    DWORD serial = 0, longest = 0, flags = 0;
    ASSERT_TRUE(GetVolumeInformationA("C:\\", name, sizeof(name), &serial, &longest, &flags, type, sizeof(type)));
    EXPECT_EQ(longest, 255u);
    EXPECT_EQ(std::string(type), RunCommand("findmnt -n -o FSTYPE /")) << "type from the mount table";

    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, &free));
    const fs::space_info space = fs::space("/");
    EXPECT_EQ(total.QuadPart, space.capacity);
    // Free space may include blocks reserved for the superuser, which the space available to the
    // caller leaves out. Both can change while the test runs, so only their order is checked.
    EXPECT_GE(free.QuadPart, available.QuadPart);
    char mount[256];
    // The result is the length of the mount point without its NUL, 1 for "/". A letter with no
    // drive gives 0, as the Z: check below relies on.
    EXPECT_EQ(GetDriveMountPointA("C:", mount, sizeof(mount)), 1u);
    EXPECT_STREQ(mount, "/");
    EXPECT_EQ(GetDriveMountPointA("Z:\\", mount, sizeof(mount)) == 0, !(drives & (1u << ('Z' - 'A'))));
}

TEST(KernelSystem, NamesMemoryAndProcessorsMatchTheSystem)
{
    char user[256];
    DWORD size = sizeof(user);
    ASSERT_TRUE(GetUserNameA(user, &size));
    EXPECT_EQ(std::string(user), RunCommand("id -un"));
    // size goes in as the buffer's capacity and comes back as the length including the NUL. A
    // capacity of 1 therefore can't hold a name.
    EXPECT_EQ(size, std::strlen(user) + 1);
    size = 1;
    EXPECT_FALSE(GetUserNameA(user, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char computer[256];
    // size was cut to 1 for the failure case above and must be the full capacity again before the
    // next call.
    size = sizeof(computer);
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    EXPECT_EQ(std::string(computer), RunCommand("uname -n"));

    MEMORYSTATUSEX memory{};
    // The caller states the structure's size before the call, as the Windows interface requires;
    // the version query below follows the same rule.
    memory.dwLength = sizeof(memory);
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    // Each factor is widened before multiplying, so the product can't overflow a 32-bit long.
    EXPECT_EQ(memory.ullTotalPhys, uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE)));
    EXPECT_LE(memory.ullAvailPhys, memory.ullTotalPhys);
    EXPECT_LE(memory.dwMemoryLoad, 100u);

    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(std::stoi(RunCommand("getconf _NPROCESSORS_ONLN"))));
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExA(&version));
    EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_GE(version.dwMajorVersion, 6u);
    EXPECT_EQ(IsUserAnAdmin() != FALSE, ::geteuid() == 0);
}

// The heap's room for a start is address room with huge-page advice: the heap's mapping carries
// the advice ("hg") afterwards, and nothing of the room is written until used. Under a
// sanitizer's allocator the C heap grows no further, and only the advice is looked at.
TEST(KernelSystem, HeapRoomForAStartIsAdvisedHugePagesAndNotWritten)
{
    // The growth has to come before smaps is opened, because the loop below inspects the mapping
    // as it stands afterwards.
    platform::PutHeapGrowthOnHugePages();
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inHeap = false;
    bool found = false;
    unsigned long from = 0, to = 0;
    [[maybe_unused]] size_t residentKb = 0;
    // Each mapping in smaps is a header line followed by its fields, with VmFlags last. The heap's
    // header switches inHeap on and its VmFlags line switches it off, so fields of later mappings
    // aren't taken for the heap's.
    while (std::getline(smaps, line)) {
        if (line.find("[heap]") != std::string::npos) {
            ASSERT_EQ(std::sscanf(line.c_str(), "%lx-%lx", &from, &to), 2) << line;
            inHeap = found = true;
        } else if (inHeap && line.rfind("Rss:", 0) == 0) {
            residentKb = size_t(std::stoul(line.substr(4)));
        } else if (inHeap && line.rfind("VmFlags:", 0) == 0) {
            // The added space lets "hg" match even as the last flag on the line, while the space
            // before it rules out a match inside a longer word.
            EXPECT_NE((line + " ").find(" hg "), std::string::npos) << line;
            inHeap = false;
        }
    }
    if (!found) GTEST_SKIP() << "this process has no C heap mapping";
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_GE(to - from, platform::kHeapRoomOnHugePages);
    // Rss is in kB, hence the factor 1024. Staying below half the room shows that the growth
    // reserved addresses without touching all their pages.
    EXPECT_LT(residentKb * 1024, platform::kHeapRoomOnHugePages / 2);
#endif
}

TEST(KernelLibraries, LoadBindAndCallAFunction)
{
    HMODULE library = LoadLibraryA("libm.so.6");
    ASSERT_NE(library, nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(library, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(GetProcAddress(library, "no_such_function"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(LoadLibraryA("user32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    char program[1024];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof(program));
    EXPECT_EQ(std::string(program, length), fs::read_symlink("/proc/self/exe").string());
    char tiny[4];
    // A path that doesn't fit is cut to three characters and a NUL, and the return value is then
    // the buffer size, 4, instead of a length.
    EXPECT_EQ(GetModuleFileNameA(nullptr, tiny, sizeof(tiny)), 4u);
    EXPECT_EQ(tiny[3], 0);
}

TEST(KernelResources, LookupByNumberNameAndTypeIgnoringCase)
{
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0};
    static const unsigned char icc[] = {1, 2, 3, 0};
    static const unsigned char xml[] = {'<', 'x', '>', 0};
    // Each row holds type number, type name, resource number, resource name, bytes and size. Where
    // a name is used the number is 0, and where a number is used the name is null. The size leaves
    // out the closing NUL: png has 5 bytes but counts 4.
    const EmbeddedResource table[] = {
        {2, nullptr, 8000, nullptr, png, 4},
        {0, "BINARY", 101, nullptr, icc, 3},
        {10, nullptr, 0, "LANGXML", xml, 3},
    };
    using platform::kernel::FindResourceIn;
    EXPECT_EQ(FindResourceIn(table, 3, MAKEINTRESOURCEA(8000), RT_BITMAP), &table[0]);
    // A "#" followed by decimal digits is the text form of a number, so this finds the same row as
    // MAKEINTRESOURCEA(8000).
    EXPECT_EQ(FindResourceIn(table, 3, "#8000", RT_BITMAP), &table[0]);
    EXPECT_EQ(FindResourceIn(table, 3, MAKEINTRESOURCEA(8000), RT_ICON), nullptr);
    EXPECT_EQ(FindResourceIn(table, 3, MAKEINTRESOURCEA(101), "binary"), &table[1]);
    EXPECT_EQ(FindResourceIn(table, 3, "langxml", RT_RCDATA), &table[2]);
    EXPECT_EQ(FindResourceIn(table, 3, MAKEINTRESOURCEA(102), "BINARY"), nullptr);

    // The program's own table answers through the Windows calls.
    HRSRC missing = FindResourceA(nullptr, MAKEINTRESOURCEA(65535), "NOSUCHTYPE");
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(KernelResources, EmbeddedFilesComeBackByteForByte)
{
    // Every file under resources/<type>/<number>.<ext> of a numbered type is in the program.
    const std::pair<const char*, LPCSTR> types[] = {{"bitmap", RT_BITMAP}, {"icon", RT_ICON}, {"rcdata", RT_RCDATA}};
    int checked = 0;
    for (const auto& [folder, type] : types) {
        const fs::path dir = fs::path(TOVIX_SOURCE_DIR) / "resources" / folder;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& file : fs::directory_iterator(dir)) {
            const std::string stem = file.path().stem().string();
            // Only all-digit stems can be looked up by number; a file such as langxml.xml is
            // passed over here.
            if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos)
                continue;
            HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(std::stoi(stem)), type);
            ASSERT_NE(found, nullptr) << file.path();
            const auto* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
            std::ifstream in(file.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            // The sizes must agree before the contents are compared, since the next checks read
            // bytes.size() bytes, plus one, from the embedded data.
            ASSERT_EQ(SizeofResource(nullptr, found), bytes.size()) << file.path();
            EXPECT_EQ(std::string(data, bytes.size()), bytes) << file.path();
            EXPECT_EQ(data[bytes.size()], 0) << "a NUL follows the bytes";
            ++checked;
        }
    }
    // Without this, a tree with no matching files would pass although nothing had been compared.
    if (checked == 0)
        GTEST_SKIP() << "no embedded resources in this tree yet";
}

// The build's generator turns resources/<type>/<name>.<ext> into the table the calls search.
TEST(KernelResources, GeneratorEmbedsEveryFileWithItsTypeAndName)
{
    const fs::path root = fs::temp_directory_path() / ("tovix-resources-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bitmap");
    fs::create_directories(root / "binary");
    fs::create_directories(root / "rcdata");
    // The explicit length of 6 covers 0x89, P, N, G, CR and LF. Binary mode keeps the line end as
    // written, so the table must show exactly these bytes.
    std::ofstream(root / "bitmap" / "8000.png", std::ios::binary) << std::string("\x89PNG\r\n", 6);
    std::ofstream(root / "binary" / "101.icc", std::ios::binary) << "icc";
    std::ofstream(root / "rcdata" / "langxml.xml", std::ios::binary) << std::string(40, 'a');
    std::ofstream(root / "rcdata" / ".ignored", std::ios::binary) << "x";
    const fs::path out = root / "table.cpp";
    const std::string command = "cmake -DROOT=" + root.string() + " -DOUT=" + out.string() + " -P " TOVIX_SOURCE_DIR
                                "/resources/GenerateResourceTable.cmake";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The arrays are numbered in path order, not in the order written above: "binary" sorts before
    // "bitmap", so the icc file becomes r0 and the png r1. A folder without a numbered type gives
    // its upper-cased name and type 0.
    EXPECT_NE(text.find("{0, \"BINARY\", 101, nullptr, r0, 3}"), std::string::npos) << text;
    EXPECT_NE(text.find("{2, nullptr, 8000, nullptr, r1, 6}"), std::string::npos);
    EXPECT_NE(text.find("{10, nullptr, 0, \"LANGXML\", r2, 40}"), std::string::npos);
    // The closing 0x00 is the NUL added after the file's bytes; the size of 6 in the row doesn't
    // count it.
    EXPECT_NE(text.find("0x89,0x50,0x4e,0x47,0x0d,0x0a,0x00}"), std::string::npos);
    EXPECT_NE(text.find("*count = 3;"), std::string::npos) << "hidden files are left out";
    // The generated table compiles with the program's header.
    const std::string compile = "c++ -std=c++20 -fsyntax-only -I" TOVIX_SOURCE_DIR " " + out.string();
    EXPECT_EQ(std::system(compile.c_str()), 0);
    fs::remove_all(root);
}

}  // namespace
