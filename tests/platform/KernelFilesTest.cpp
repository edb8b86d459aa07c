// Files, enumeration, folders, copies and memory-mapped files of the kernel half.
#include "platform/Kernel.h"
#include "platform/KernelInternal.h"
#include "platform/RegularFile.h"
#include "core/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test works in a folder of its own, emptied before and removed after. Most tests act through
// the Windows-style calls and check the outcome through the standard library or stat, so a call
// that misreports its own work is caught.
class KernelFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart and the test name keeps the tests of one run
        // apart.
        folder = fs::temp_directory_path() /
                 ("tovix-kernelfiles-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by a broken-off run with the same process id would upset tests that count
        // entries or expect a missing file. Removing a missing folder is no error.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The string is returned by value, so Path(...).c_str() holds only until the end of the full
    // expression; a path needed longer is kept in a variable.
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    void WriteText(const std::string& name, const std::string& text) const
    {
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before the next call looks at it. Existing contents are replaced.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string ReadText(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        // A file that cannot be opened reads as an empty string, just like an empty file.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder;
};

// One file passes through the whole test: missing, created, refused, reopened, cut short and
// emptied. Each step needs the state the step before left, so the order matters.
TEST_F(KernelFiles, DispositionsAndTheirErrors)
{
    const std::string name = Path("a.bin");
    EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    // The last error is read straight after the call it belongs to, since a later call may
    // overwrite it.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing folder on the way gives another error than a missing file, even with a disposition
    // that would create the file.
    EXPECT_EQ(CreateFileA(Path("no/such/a.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    HANDLE created = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(created, "hello world", 11, &written, nullptr));
    EXPECT_EQ(written, 11u);
    CloseHandle(created);

    EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    HANDLE opened = CreateFileA(name.c_str(), GENERIC_ALL, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS sets this error although it succeeds, so success has to be judged by the handle
    // and not by the last error.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The 7 shows that the call really writes the high half: it must come back as 0.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(opened, &high), 11u);
    EXPECT_EQ(high, 0u);
    // Offset 6 is the 'w' of "hello world", which leaves 11 - 6 = 5 bytes to read.
    EXPECT_EQ(SetFilePointer(opened, 6, nullptr, FILE_BEGIN), 6u);
    // The zeros beyond the five bytes read end the string for the comparison below.
    char buffer[16] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(opened, buffer, sizeof(buffer), &got, nullptr));
    EXPECT_EQ(got, 5u);  // a short read at the end succeeds
    EXPECT_STREQ(buffer, "world");
    // Reading at the end of the file is a success with a count of 0, so a reading loop must stop
    // on the count.
    ASSERT_TRUE(ReadFile(opened, buffer, sizeof(buffer), &got, nullptr));
    EXPECT_EQ(got, 0u);
    // Counted from the end: 11 - 5 = 6.
    EXPECT_EQ(SetFilePointer(opened, -5, nullptr, FILE_END), 6u);
    // The file is cut at the current position, 6, which keeps "hello " with its space.
    EXPECT_TRUE(SetEndOfFile(opened));
    CloseHandle(opened);
    EXPECT_EQ(ReadText("a.bin"), "hello ");

    HANDLE truncated = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Emptying an existing file also succeeds with this error set.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(truncated);
    EXPECT_EQ(fs::file_size(name), 0u);
    EXPECT_EQ(CreateFileA(folder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

// A FIFO, socket or device where a file is meant is refused at once, the file left as it was:
// an opening for reading waited for a writer of a FIFO (forever), one for writing for a reader,
// and a device hands out endless bytes. Should an opening still wait, the test opens the FIFO's
// other end until it returns, so that the hang ends as a failure.
TEST_F(KernelFiles, OnlyRegularFilesAreOpenedAndNoOpeningWaits)
{
    // The FIFO and the socket carry picture names, so a refusal can only come from the kind of
    // file and not from its extension.
    const std::string fifo = Path("a.png");
    ASSERT_TRUE(special_files::MakeFifo(fifo));
    const std::string socketPath = Path("b.jpg");
    const special_files::BoundSocket listener(socketPath);
    ASSERT_TRUE(listener.IsBound());
    WriteText("c.jpg", "picture");

    // Each opening: true when it gave a file (closed again), else false with its error.
    const auto create = [](DWORD access, DWORD disposition) {
        // Access and disposition are captured by value, because the parameters of the outer lambda
        // are gone by the time the returned one runs.
        return [=](const std::string& path, DWORD* error) {
            HANDLE file = CreateFileA(path.c_str(), access, 0, nullptr, disposition, 0, nullptr);
            *error = GetLastError();
            if (file == INVALID_HANDLE_VALUE)
                return false;
            CloseHandle(file);
            return true;
        };
    };
    // One way of opening a path. The table of these is run twice: against the special files, where
    // each must fail, and then against a regular file, where each must succeed.
    struct Opening {
        const char* name;
        // True when the opening may change its target; such an opening is not tried on the device.
        bool writes;
        std::function<bool(const std::string&, DWORD*)> open;
    };
    const std::vector<Opening> openings = {
        {"read", false, create(GENERIC_READ, OPEN_EXISTING)},
        {"write anew", true, create(GENERIC_WRITE, CREATE_ALWAYS)},
        {"read and write", true, create(GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS)},
        {"copy from", false, [&](const std::string& path, DWORD* error) {
             const bool copied = CopyFileA(path.c_str(), Path("copy.jpg").c_str(), FALSE);
             *error = GetLastError();
             return copied != FALSE;
         }},
        {"stream", false, [](const std::string& path, DWORD* error) {
             // This function reports through errno. ENXIO is translated to the error the other
             // openings give, so one check serves them all; a different errno becomes an error
             // that fails that check.
             std::FILE* stream = platform::OpenRegularFileStream(path.c_str());
             *error = stream ? ERROR_SUCCESS : (errno == ENXIO ? ERROR_BAD_FILE_TYPE : ERROR_GEN_FAILURE);
             if (stream)
                 std::fclose(stream);
             return stream != nullptr;
         }},
    };
    for (const Opening& opening : openings) {
        // Five openings on three paths make 15 cases, less the two writing ones on the device: 13.
        for (const std::string& path : {fifo, socketPath, std::string("/dev/zero")}) {
            SCOPED_TRACE(std::string(opening.name) + " " + path);
            if (opening.writes && path == "/dev/zero")
                continue;   // no device is written
            // Both values start out wrong, so an opening that never reports back fails the checks.
            bool opened = true;
            DWORD error = 0;
            // The opening runs inside a helper that knows the FIFO, so one that blocks is released
            // and reported here instead of stopping the whole test run.
            EXPECT_TRUE(special_files::RunFreeingFifo([&] { opened = opening.open(path, &error); }, fifo))
                << "the opening waited for the FIFO's other end";
            EXPECT_FALSE(opened);
            EXPECT_EQ(ERROR_BAD_FILE_TYPE, error);
        }
    }
    // A writing disposition must not have replaced the FIFO or the socket with a regular file.
    struct stat info{};
    EXPECT_TRUE(::stat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_TRUE(::stat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode));
    // The refused copies must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(Path("copy.jpg")));
    // A regular file still opens every way, and its stream reads from the start.
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name);
        // Written again for each round, because "write anew" empties the file and the later copy
        // needs the seven bytes.
        WriteText("c.jpg", "picture");
        DWORD error = 0;
        EXPECT_TRUE(opening.open(Path("c.jpg"), &error));
    }
    // This file was made by the "copy from" round just above, so its contents check the copy as
    // well as the stream.
    std::FILE* stream = platform::OpenRegularFileStream(Path("copy.jpg").c_str());
    ASSERT_NE(nullptr, stream);
    char text[16] = {};
    EXPECT_EQ(7u, std::fread(text, 1, sizeof text, stream));
    std::fclose(stream);
    EXPECT_STREQ("picture", text);
}

TEST_F(KernelFiles, AttributesAndTimesFollowTheFileSystem)
{
    // 70000 does not fit in 16 bits; a size cut to them would show as 4464.
    WriteText("photo.jpg", std::string(70000, 'x'));
    fs::create_directory(folder / "sub");
    WriteText(".hidden", "h");
    // FILE_ATTRIBUTE_NORMAL stands alone, hence the comparison for equality; the hidden flag below
    // may come with others and is tested as a bit.
    EXPECT_EQ(GetFileAttributesA(Path("photo.jpg").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(Path("sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(GetFileAttributesA(Path(".hidden").c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesA(Path("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(Path("photo.jpg").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 70000u);
    struct stat st{};
    ASSERT_EQ(::stat(Path("photo.jpg").c_str(), &st), 0);
    // A FILETIME counts steps of 100 ns from 1601, Unix time counts seconds from 1970. Seconds are
    // multiplied by 10,000,000, nanoseconds divided by 100, and the gap between the two epochs is
    // added. For 1 s and 250 ns that is 10,000,002 plus the gap.
    const uint64_t expected = uint64_t(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100 + 116444736000000000ULL;
    EXPECT_EQ((uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime, expected);

    HANDLE file = CreateFileA(Path("photo.jpg").c_str(), GENERIC_ALL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME write{};
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &write));
    EXPECT_EQ(CompareFileTime(&write, &data.ftLastWriteTime), 0);
    FILETIME older = write;
    // One step of the high half is 2^32 * 100 ns, about 429.5 s, so 100 steps go back nearly 12
    // hours. The low half stays, so the fraction of a second has to survive the round trip too.
    older.dwHighDateTime -= 100;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &older));
    CloseHandle(file);
    // Read again by path after the handle is closed, to show that the time reached the file
    // system.
    ASSERT_TRUE(GetFileAttributesExA(Path("photo.jpg").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&older, &data.ftLastWriteTime), 0);
}

TEST_F(KernelFiles, FindMatchesLikeWindowsAndOmitsDotEntries)
{
    for (const char* name : {"a.jpg", "B.JPG", "c.png", "noext", ".dot"})
        WriteText(name, "1234");
    fs::create_directory(folder / "sub.jpg");
    // Gives the names matching a pattern, as a set because the order is not checked here. When the
    // search does not start, the set is empty and the last error is left for the caller to read.
    auto find = [&](const std::string& pattern) {
        std::set<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA(Path(pattern).c_str(), &data);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        // The first entry comes with the opening of the search, so it is taken before the search
        // is asked for the next one.
        do
            names.insert(data.cFileName);
        while (FindNextFileA(search, &data));
        // The end of the entries is told from a real failure only by this error, read before
        // FindClose can change it.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        FindClose(search);
        return names;
    };
    // As on Windows, "*.*" also matches a name without a dot. The entries "." and ".." are not
    // reported.
    EXPECT_EQ(find("*.*"), (std::set<std::string>{"a.jpg", "B.JPG", "c.png", "noext", ".dot", "sub.jpg"}));
    EXPECT_EQ(find("*"), find("*.*"));
    // Matching ignores case, and folders match by name like files.
    EXPECT_EQ(find("*.jpg"), (std::set<std::string>{"a.jpg", "B.JPG", "sub.jpg"}));
    EXPECT_EQ(find("?.png"), (std::set<std::string>{"c.png"}));
    EXPECT_EQ(find("noext"), (std::set<std::string>{"noext"}));
    EXPECT_TRUE(find("*.gif").empty());
    // This is the error left by the "*.gif" search just above: the folder exists, but nothing in
    // it matches.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    WIN32_FIND_DATAA data;
    HANDLE one = FindFirstFileA(Path("sub.jpg").c_str(), &data);
    ASSERT_NE(one, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(one);
    one = FindFirstFileA(Path("c.png").c_str(), &data);
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    FindClose(one);
    // Here the folder itself is missing, which gives a different error from a pattern without
    // matches.
    EXPECT_EQ(FindFirstFileA(Path("gone/*.*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// The listing without a handle (the folder walk's) gives what the handle's enumeration gives:
// the same entries in the same order, with their attributes, times and sizes; a listing used
// again holds only the new folder's entries.
TEST_F(KernelFiles, FolderListingMatchesTheFindEnumeration)
{
    for (const char* name : {"a.jpg", "B.JPG", "noext", ".dot"})
        WriteText(name, "1234");
    WriteText("long.jpg", std::string(5000, 'x'));
    fs::create_directory(folder / "sub.jpg");
    WriteText("sub.jpg/inner.jpg", "1");
    fs::create_symlink(folder / "a.jpg", folder / "link.jpg");
    // The target does not exist, so this link has no file behind it to take a size or times from.
    fs::create_symlink(folder / "gone.jpg", folder / "dangling.jpg");
    // An old time sets a.jpg apart from the files just written, so times taken from the wrong
    // entry show up in the comparison.
    ASSERT_EQ(0, std::system(("touch -d @1500000000 '" + Path("a.jpg") + "'").c_str()));
    // The common form into which both ways of listing are brought. The defaulted comparison covers
    // every member, so a difference in a single time or size fails the test.
    struct Seen {
        std::string name;
        DWORD attributes;
        uint64_t creation, access, write, size;
        bool operator==(const Seen&) const = default;
    };
    const auto quad = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    // Collects in the order of the enumeration, unlike the set of the test above, because the
    // order is compared too.
    const auto byHandle = [&](const std::string& pattern) {
        std::vector<Seen> seen;
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA(Path(pattern).c_str(), &data);
        if (search == INVALID_HANDLE_VALUE)
            return seen;
        do
            seen.push_back({data.cFileName, data.dwFileAttributes, quad(data.ftCreationTime),
                            quad(data.ftLastAccessTime), quad(data.ftLastWriteTime),
                            (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
        while (FindNextFileA(search, &data));
        FindClose(search);
        return seen;
    };
    FolderListing listing;
    // Fills the same listing object on each call, so entries kept from an earlier pattern would
    // show as extra ones.
    const auto listed = [&](const char* pattern) {
        std::vector<Seen> seen;
        if (!ListFolderA(folder.c_str(), pattern, listing))
            return seen;
        for (const FolderEntry& entry : listing.entries) {
            // The stored length leaves out the terminating zero.
            EXPECT_EQ(std::strlen(listing.NameOf(entry)), entry.nameLength);
            seen.push_back({listing.NameOf(entry), entry.attributes, quad(entry.creation), quad(entry.access),
                            quad(entry.write), entry.size});
        }
        return seen;
    };
    for (const char* pattern : {"*.*", "*.jpg", "noext", "?.jpg"}) {
        const std::vector<Seen> expected = byHandle(pattern);
        // Without this check two empty results would count as a match.
        EXPECT_FALSE(expected.empty()) << pattern;
        EXPECT_EQ(listed(pattern), expected) << pattern;
    }
    const std::vector<Seen> all = listed("*.*");
    // The seven are a.jpg, B.JPG, noext, .dot, long.jpg, sub.jpg and link.jpg; inner.jpg lies one
    // level down and is not listed.
    EXPECT_EQ(all.size(), 7u);   // the dangling link is left out, as the enumeration leaves it
    for (const Seen& entry : all) {
        if (entry.name == "link.jpg") {
            EXPECT_TRUE(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
            // The size is that of the target, "1234", while the attribute above still marks the
            // entry as a link.
            EXPECT_EQ(entry.size, 4u);
        }
        if (entry.name == "long.jpg")
            EXPECT_EQ(entry.size, 5000u);
        if (entry.name == ".dot")
            EXPECT_TRUE(entry.attributes & FILE_ATTRIBUTE_HIDDEN);
        if (entry.name == "sub.jpg")
            EXPECT_TRUE(entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    ASSERT_TRUE(ListFolderA(Path("sub.jpg").c_str(), "*.*", listing));
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_STREQ(listing.NameOf(listing.entries[0]), "inner.jpg");
    // The names share one buffer, each with its terminating zero: 9 + 1 = 10 bytes. More would
    // mean that names of the folder listed before were kept.
    EXPECT_EQ(listing.names.size(), std::strlen("inner.jpg") + 1);

    EXPECT_FALSE(ListFolderA(folder.c_str(), "*.gif", listing));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A failed listing also drops the entries of the one before.
    EXPECT_TRUE(listing.entries.empty());
    EXPECT_FALSE(ListFolderA(Path("gone").c_str(), "*.*", listing));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(KernelFiles, FoldersMovesAndCopies)
{
    EXPECT_TRUE(CreateDirectoryA(Path("d").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(Path("d").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last folder of a path is created; the missing "x" is not made along the way.
    EXPECT_FALSE(CreateDirectoryA(Path("x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    WriteText("one", "first");
    WriteText("two", "second");
    EXPECT_FALSE(MoveFileA(Path("one").c_str(), Path("two").c_str()));  // never replaces
    EXPECT_EQ(ReadText("two"), "second");
    EXPECT_TRUE(MoveFileExA(Path("one").c_str(), Path("two").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadText("two"), "first");
    EXPECT_FALSE(fs::exists(Path("one")));

    // Source and target are the same file. The refusal must come before the target is touched, as
    // the next copy still needs the contents.
    EXPECT_FALSE(CopyFileA(Path("two").c_str(), Path("two").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileA(Path("two").c_str(), Path("d/copy").c_str(), TRUE));
    EXPECT_EQ(ReadText("d/copy"), "first");
    // A copy carries the modification time of its source.
    EXPECT_EQ(fs::last_write_time(Path("two")), fs::last_write_time(Path("d/copy")));
    // A copy that first wrote under a longer temporary name in the same folder would fail at this
    // length.
    const std::string longest(255, 'n');  // the longest name a folder entry may have
    EXPECT_TRUE(CopyFileA(Path("two").c_str(), Path("d/" + longest).c_str(), FALSE));
    EXPECT_TRUE(DeleteFileA(Path("d/" + longest).c_str()));
    // A folder that takes no new files: the copy fails and leaves nothing behind.
    EXPECT_FALSE(CopyFileA(Path("two").c_str(), "/proc/tovix-copy", FALSE));
    EXPECT_FALSE(DeleteFileA(Path("d").c_str()));  // a folder is not a file
    EXPECT_TRUE(DeleteFileA(Path("d/copy").c_str()));
    // The folder has to be empty by now, which is why both copies in it were deleted first.
    EXPECT_TRUE(RemoveDirectoryA(Path("d").c_str()));
    // Only "two" is left: "one" was moved onto it and "d" is gone. A temporary file forgotten by a
    // move or copy would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof(temp), temp);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(temp[length - 1], '/');
    // On success the length leaves out the terminating zero, but the size needed includes it. For
    // "/tmp/" that is 5 and 6.
    EXPECT_EQ(GetTempPathA(2, temp), length + 1);  // too small: the size needed
}

TEST_F(KernelFiles, MappingForReadingNeverGrowsTheFile)
{
    WriteText("page.html", "0123456789");
    HANDLE file = CreateFileA(Path("page.html").c_str(), GENERIC_ALL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A mapping for reading cannot be larger than the file: 0x100000 bytes are asked for and ten
    // are there.
    EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0x100000, nullptr), nullptr);
    EXPECT_EQ(fs::file_size(Path("page.html")), 10u);

    // A size of 0 stands for the present size of the file.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // The length is given because a mapped file has no terminating zero of its own to rely on.
    EXPECT_EQ(std::string(view, 10), "0123456789");
    view[0] = 'X';  // a private view: the file keeps its bytes
    // The protection of the mapping decides, even though the file handle itself allows writing.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The first call has ended the view, so its address no longer names one.
    EXPECT_FALSE(UnmapViewOfFile(view));
    CloseHandle(mapping);
    EXPECT_EQ(ReadText("page.html"), "0123456789");

    // Writing mappings grow the file to the size asked for, as on Windows.
    mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(mapping, nullptr);
    char* shared = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(shared, nullptr);
    // The last byte of the 4096 shows that the view covers the grown part and that writes to a
    // shared view reach the file.
    shared[4095] = 'Z';
    UnmapViewOfFile(shared);
    CloseHandle(mapping);
    CloseHandle(file);
    EXPECT_EQ(fs::file_size(Path("page.html")), 4096u);
    EXPECT_EQ(ReadText("page.html").back(), 'Z');
}

// Folders in shared places (lock files, the registry without a home, the trash of another
// file system) are private to the user, and another user's folder of that name is refused.
TEST_F(KernelFiles, PrivateFoldersAreCreatedClosedAndRefusedWhenForeign)
{
    using platform::kernel::EnsurePrivateFolder;
    // Looks at the entry itself and does not follow a link. A missing path gives -1, which equals
    // no mode.
    auto mode = [](const std::string& path) {
        struct stat st{};
        return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_TRUE(EnsurePrivateFolder(Path("new")));
    EXPECT_EQ(mode(Path("new")), 0700);
    // The mode is set in a separate step because the umask would take bits away when the folder is
    // created.
    fs::create_directory(Path("open"));
    ::chmod(Path("open").c_str(), 0777);
    EXPECT_TRUE(EnsurePrivateFolder(Path("open")));
    EXPECT_EQ(mode(Path("open")), 0700) << "a folder of ours that others could enter is closed";
    // The link leads to a folder that would be accepted by its own path, so the refusal is due to
    // the link alone.
    fs::create_directory_symlink(Path("new"), Path("link"));
    EXPECT_FALSE(EnsurePrivateFolder(Path("link"))) << "a link may lead anywhere";
    WriteText("file", "x");
    EXPECT_FALSE(EnsurePrivateFolder(Path("file")));
    EXPECT_FALSE(EnsurePrivateFolder(""));
    // Another user's folder: as root one is made by handing a folder over; otherwise the
    // root folder is another user's.
    std::string foreign = "/";
    // Root owns "/", so for root it would not be a foreign folder; only root can give one away
    // instead.
    if (::geteuid() == 0) {
        foreign = Path("foreign");
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    EXPECT_FALSE(EnsurePrivateFolder(foreign));

    // Without a runtime folder the temporary folder gets a private one; a foreign one there
    // is refused.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string, because the pointer from getenv may no longer hold once the
    // environment is changed below.
    const std::string savedRuntime = runtime ? runtime : "";
    const char* temporary = std::getenv("TMPDIR");
    const std::string savedTemporary = temporary ? temporary : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", folder.c_str(), 1);
    // The expected name ends in the effective user id, for example "tovix-1000", so users sharing
    // a temporary folder do not meet in one place.
    const std::string own = Path("tovix-" + std::to_string(::geteuid()));
    EXPECT_EQ(platform::kernel::PrivateRuntimeFolder(), own);
    EXPECT_EQ(mode(own), 0700);
    // Only root can hand the folder to another user, so this case is left out otherwise. The
    // refusal shows as an empty path, and the folder is then taken back.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
        EXPECT_EQ(platform::kernel::PrivateRuntimeFolder(), "");
        ::chown(own.c_str(), 0, 0);
    }
    ::setenv("XDG_RUNTIME_DIR", Path("new").c_str(), 1);
    EXPECT_EQ(platform::kernel::PrivateRuntimeFolder(), Path("new")) << "the runtime folder comes first";
    // The environment belongs to the whole process, so the values found are put back for the tests
    // that follow. An empty saved value is treated as a variable that was not set.
    if (savedRuntime.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (savedTemporary.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", savedTemporary.c_str(), 1);
}

}  // namespace
