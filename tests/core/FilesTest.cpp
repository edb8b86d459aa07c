// CBinaryFile, CFileOps, CDirectoryOps, CDirectoryScanner, CMappedTextScanner and the tagged
// record file.
#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CDirectoryOps.h"
#include "core/CDirectoryScanner.h"
#include "core/CFileOps.h"
#include "core/CMappedTextScanner.h"
#include "core/CShellProperties.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "core/CTaggedRecordFile.h"
#include "platform/Kernel.h"
#include "core/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep the folder apart from those of other tests and of
        // test programs running at the same time. Anything left by an earlier process with the
        // same id is removed first.
        folder = fs::temp_directory_path() /
                 ("tovix-files-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Path(const std::string& name) const { return (folder / name).string(); }
    // Makes the parent folders as needed. The temporary stream is closed at the end of the
    // statement, so the bytes are written out when the method returns.
    void Write(const std::string& name, const std::string& bytes) const
    {
        fs::create_directories(fs::path(Path(name)).parent_path());
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // Gives an empty string for a missing file, so an empty result does not prove that the file
    // exists.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Returns a raw object that these tests pass straight to the call under test and never delete
    // themselves.
    static CStringObject* Text(const std::string& text) { return new CStringObject(text.c_str()); }

    fs::path folder;
};

TEST_F(Files, BinaryFileTypedValuesAndPositions)
{
    {
        // The inner scope closes the file before Read looks at it. WriteInt32, WriteInt16 and
        // WriteByte return the position reached (4, 8, 10, 11), while Write returns the number of
        // bytes written.
        CBinaryFile file(Path("data.bin").c_str(), 2, nullptr);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.WriteInt32(0x01020304), 4);
        file.SetByteSwap(true);
        EXPECT_EQ(file.WriteInt32(0x01020304), 8);  // most significant byte first
        EXPECT_EQ(file.WriteInt16(0x0A0B), 10);
        EXPECT_EQ(file.WriteByte(0xFF), 11);
        EXPECT_EQ(file.Write("xyz", 3), 3);
        // The reported position stays at 11 although three bytes were written; the next write
        // still lands behind them, at 14, as the file contents below show.
        EXPECT_EQ(file.GetPosition(), 11) << "Write leaves the position";
        EXPECT_EQ(file.WriteText("!"), 1);
    }
    EXPECT_EQ(Read("data.bin"), std::string("\x04\x03\x02\x01\x01\x02\x03\x04\x0a\x0b\xff" "xyz!", 15));

    CBinaryFile file(Path("data.bin").c_str(), 1, nullptr);
    EXPECT_EQ(file.GetStoredSize(), 15);
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_EQ(file.ReadInt32(), 0x01020304);
    // These bytes were written swapped, as 01 02 03 04, and are read least significant first,
    // which gives 0x04030201. A caller that wants the old value back has to swap it, for instance
    // with Swap32.
    EXPECT_EQ(file.ReadInt32(), 0x04030201) << "reads never swap";
    EXPECT_EQ(file.ReadInt16(), 0x0B0A);
    EXPECT_EQ(file.ReadByte(), 0xFF);
    int32_t got = 0;
    // Far more is asked for than the four bytes left. The second argument tells how many are
    // valid, so a caller must go by it and not by the size it asked for.
    BYTE* rest = file.ReadBuffered(200000, &got);
    ASSERT_NE(rest, nullptr) << "a short read still gives the buffer";
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 4), "xyz!");
    EXPECT_EQ(file.GetPosition(), 15);
    EXPECT_EQ(file.Swap32(0x11223344u), 0x44332211u);
    EXPECT_EQ(file.Swap16(0x1122), 0x2211);

    // A file that cannot be opened still gives an object whose calls answer with failure values:
    // -1, null or 0. Open refuses mode 4.
    CBinaryFile missing(Path("none.bin").c_str(), 1, nullptr);
    EXPECT_EQ(missing.GetStoredSize(), -1);
    EXPECT_EQ(missing.ReadBuffered(10, &got), nullptr);
    EXPECT_EQ(missing.Write("a", 1), 0);
    EXPECT_FALSE(missing.Open(Path("x").c_str(), 4, nullptr));
}

// A copy onto the source itself, or onto a link to it, would empty the source: refused.
TEST_F(Files, CopyOntoItselfIsRefusedAndKeepsTheSource)
{
    Write("photo.jpg", "the only copy");
    fs::create_symlink(Path("photo.jpg"), Path("symbolic.jpg"));
    fs::create_hard_link(Path("photo.jpg"), Path("hard.jpg"));
    // None of the last three targets has the source's path as its text, so comparing paths as text
    // would not be enough to recognise the same file.
    for (const char* target : {"photo.jpg", "symbolic.jpg", "hard.jpg", "./photo.jpg"}) {
        CFileOps source(Text(Path("photo.jpg")));
        EXPECT_FALSE(source.CopyTo(Text(Path(target)), nullptr, nullptr)) << target;
        EXPECT_EQ(Read("photo.jpg"), "the only copy") << target;
    }
    // The link's target may be copied onto a link elsewhere that names another file.
    Write("other.jpg", "other");
    CFileOps other(Text(Path("other.jpg")));
    // The link is replaced by a new file rather than written through: symbolic.jpg then holds the
    // new text, and photo.jpg, which it pointed to, keeps its contents.
    EXPECT_TRUE(other.CopyTo(Text(Path("symbolic.jpg")), nullptr, nullptr));
    EXPECT_EQ(Read("symbolic.jpg"), "other");
    EXPECT_EQ(Read("photo.jpg"), "the only copy");
}

// A copy that fails half-way (here: the file-size limit of the process) leaves the target
// that was there before and no temporary file.
TEST_F(Files, FailedCopyKeepsTheExistingTarget)
{
    Write("big.bin", std::string(3 * 1024 * 1024, 'b'));
    Write("target.bin", "old contents");
    // The limit applies to the whole process, and an ordinary user cannot raise the hard limit
    // again, so it is set in a child.
    const pid_t child = fork();
    if (child == 0) {
        // Without this the signal would end the child at the limit; when it is ignored, the write
        // fails with an error that CopyTo can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024 * 1024, 1024 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        CFileOps source(Text(Path("big.bin")));
        // Exit code 0 means that the copy failed, as wanted. _exit skips the exit handlers and the
        // buffered output that the child inherited from the test program.
        _exit(source.CopyTo(Text(Path("target.bin")), nullptr, nullptr) ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy reported success";
    EXPECT_EQ(Read("target.bin"), "old contents");
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2u) << "a temporary file was left behind";
}

TEST_F(Files, CopyOfFiveMegabytesIsIdenticalAndReportsProgress)
{
    // The extra 17 bytes make the size 5242897, so a copy in blocks of a round size ends with a
    // partial block.
    std::string bytes(5 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(42);
    for (char& c : bytes)
        c = static_cast<char>(random());
    Write("source.bin", bytes);
    Write("target.bin", std::string(6 * 1024 * 1024, 'L'));  // longer: must end up exactly as long as the source
    CBoundedCounter progress;
    CFileOps source(Text(Path("source.bin")));
    EXPECT_EQ(source.GetSize64(), int64_t(bytes.size()));
    EXPECT_EQ(source.GetSize32(), int32_t(bytes.size()));
    EXPECT_TRUE(source.CopyTo(Text(Path("target.bin")), &progress, nullptr));
    EXPECT_EQ(progress.Get(), int32_t(bytes.size()));
    EXPECT_EQ(CommandOutput("cmp " + Path("source.bin") + " " + Path("target.bin") + " && echo same"), "same\n");

    // Failures are reported and leave no target behind.
    EXPECT_FALSE(source.CopyTo(Text("/proc/tovix-copy.bin"), nullptr, nullptr)) << "a folder that takes no files";
    fs::create_directory(folder / "readonly");
    fs::permissions(folder / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    if (!IsUserAnAdmin()) {  // the administrator may write anyway
        EXPECT_FALSE(source.CopyTo(Text(Path("readonly/target.bin")), nullptr, nullptr));
        EXPECT_FALSE(fs::exists(Path("readonly/target.bin")));
    }
    // Write permission is given back so that TearDown can remove the folder.
    fs::permissions(folder / "readonly", fs::perms::owner_all);
    EXPECT_FALSE(source.CopyTo(nullptr, nullptr, nullptr));
    Write("empty.bin", "");
    CFileOps empty(Text(Path("empty.bin")));
    EXPECT_FALSE(empty.CopyTo(Text(Path("empty-copy.bin")), nullptr, nullptr));
    CFileOps missing(Text(Path("missing.bin")));
    EXPECT_FALSE(missing.CopyTo(Text(Path("missing-copy.bin")), nullptr, nullptr));
    EXPECT_FALSE(fs::exists(Path("empty-copy.bin")));
    EXPECT_FALSE(fs::exists(Path("missing-copy.bin")));
    EXPECT_EQ(missing.GetSize64(), 0);
    EXPECT_EQ(missing.GetSize32(), 0);
    EXPECT_EQ(missing.ReadFirstInt32(), 0);
}

TEST_F(Files, FileOpsExistsMovesDeletesAndReadsTheFirstBytes)
{
    Write("a.jpg", "\xff\xd8\xff\xe0 rest");
    CFileOps file(Text(Path("a.jpg")));
    WIN32_FIND_DATAA data{};
    EXPECT_EQ(file.Exists(&data), 1);
    EXPECT_STREQ(data.cFileName, "a.jpg");
    // The bytes ff d8 ff e0 are read least significant first, giving 0xE0FFD8FF, and the first two
    // give 0xD8FF.
    EXPECT_EQ(file.ReadFirstInt32(), int32_t(0xE0FFD8FF));
    EXPECT_EQ(file.ReadFirstInt16(), int16_t(0xD8FF));
    Write("b.jpg", "other");
    EXPECT_FALSE(file.MoveTo(Text(Path("b.jpg")))) << "an existing target is kept";
    EXPECT_TRUE(file.MoveTo(Text(Path("c.jpg"))));
    CFileOps moved(Text(Path("c.jpg")));
    EXPECT_TRUE(moved.Delete());
    EXPECT_EQ(moved.Exists(), 0);

    // Into the desktop's trash, with its information file, not deleted for good.
    const fs::path dataHome = folder / "data";
    // Points the trash into the test folder, so that the user's own trash is not touched. The
    // variable is removed again right after the call, so that later tests do not see it.
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    CFileOps trashed(Text(Path("b.jpg")));
    EXPECT_EQ(trashed.DeleteToRecycleBin(), 0);
    unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(fs::exists(Path("b.jpg")));
    EXPECT_EQ(Read("data/Trash/files/b.jpg"), "other");
    EXPECT_TRUE(fs::exists(dataHome / "Trash" / "info" / "b.jpg.trashinfo"));
}

TEST(ShellProperties, RefusesPathsItCannotHandOn)
{
    CShellProperties properties(nullptr);
    // Cleared first, because an error left by an earlier call would satisfy the check; the second
    // case needs the same.
    SetLastError(0);
    properties.Show(nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    properties.Show(new CStringObject(std::string(521, 'a').c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Files, DirectoryOpsCreateWholePathsAndReportFailure)
{
    CDirectoryOps ops;
    // CreatePath makes a, a/b and a/b/c in one call. Create makes the last level only, so x/y
    // fails while x is missing.
    EXPECT_TRUE(ops.CreatePath(Text(Path("a/b/c")), nullptr));
    EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
    EXPECT_TRUE(ops.Exists(Text(Path("a/b"))));
    EXPECT_TRUE(ops.Create(Text(Path("a")), nullptr)) << "an existing folder is no error";
    EXPECT_TRUE(ops.Create(Text(Path("a/d")), nullptr));
    EXPECT_FALSE(ops.Create(Text(Path("x/y")), nullptr));
    EXPECT_FALSE(ops.CreatePath(Text("/proc/tovix/a"), nullptr));
    EXPECT_FALSE(ops.Exists(nullptr));
    EXPECT_FALSE(ops.Exists(Text(Path("gone"))));
}

// The levels it makes are the user's alone, whatever the umask; levels that were there keep
// their modes.
TEST_F(Files, OwnPathsAreMadeOwnerOnlyAndLeaveExistingFoldersAlone)
{
    fs::create_directory(Path("shared"));
    fs::permissions(Path("shared"), fs::perms(0755));
    // With a umask of 0, the modes seen below are those the call asked for. The result is stored
    // and the umask restored before ASSERT_TRUE, which would leave the test on failure.
    const mode_t kept = ::umask(0);
    const bool made = CDirectoryOps::CreateOwnPath(Path("shared/own/deeper/"));
    ::umask(kept);
    ASSERT_TRUE(made);
    EXPECT_EQ(fs::status(Path("shared")).permissions(), fs::perms(0755));
    for (const char* level : {"shared/own", "shared/own/deeper"})
        EXPECT_EQ(fs::status(Path(level)).permissions(), fs::perms::owner_all) << level;
    EXPECT_TRUE(CDirectoryOps::CreateOwnPath(Path("shared/own"))) << "an existing folder is no error";
    // A plain file blocks the path both as a parent and as the last level.
    Write("file", "1");
    EXPECT_FALSE(CDirectoryOps::CreateOwnPath(Path("file/below")));
    EXPECT_FALSE(CDirectoryOps::CreateOwnPath(Path("file")));
    EXPECT_FALSE(CDirectoryOps::CreateOwnPath("/proc/tovix/a"));
    EXPECT_FALSE(CDirectoryOps::CreateOwnPath(""));
}

TEST_F(Files, DirectoryScanListsWhatFindLists)
{
    for (const char* name : {"top.jpg", "x/one.jpg", "x/two.TIF", "x/y/deep.png", "x/y/z/deeper.jpg", "empty/.keep",
                             ".hidden/skip.jpg", "x/.skip.jpg", "with space/a b.jpg"})
        Write(name, "1");
    // find does not follow links by default, so the two lists agree only if the scan stays out of
    // this link as well.
    fs::create_directory_symlink(folder / "x", folder / "x" / "y" / "loop");  // back up the tree
    CObjectList result;
    CDirectoryScanner scanner(true, Text(folder.string() + "/"));
    const int32_t count = scanner.Scan(&result, 0, nullptr);
    std::set<std::string> scanned;
    int32_t value = 0, extra = 0;
    for (CRootObject* item = result.IterateWithValue(true, &value, &extra); item;
         item = result.IterateWithValue(false, &value, &extra)) {
        const std::string path = static_cast<CStringObject*>(item)->CStr();
        scanned.insert(path);
        // The value stored with an entry is its depth, counted as the slashes in its path.
        EXPECT_EQ(value, std::count(path.begin(), path.end(), '/')) << path;
    }
    EXPECT_EQ(count, int32_t(scanned.size()));
    std::set<std::string> found;
    const std::string listing = CommandOutput("find " + folder.string() + " -type f -not -path '*/.*'");
    // Splits at newlines only, which keeps names with spaces whole. The loop relies on find ending
    // its last line with a newline too.
    for (size_t at = 0; at < listing.size();) {
        const size_t end = listing.find('\n', at);
        found.insert(listing.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(scanned, found);
    EXPECT_FALSE(scanner.IsRunning());
}

TEST_F(Files, DirectoryScanListsFoldersFirstAndStopsWhenAsked)
{
    Write("x/a.jpg", "1");
    Write("x/sub/b.jpg", "1");
    CObjectList result;
    CDirectoryScanner scanner(true, Text(Path("x")));
    scanner.SetListFolders(1);
    scanner.Scan(&result, 0, nullptr);
    int32_t value = 0, extra = 0;
    auto* first = static_cast<CStringObject*>(result.GetBySequenceWithValue(0, &value, &extra));
    ASSERT_NE(first, nullptr);
    // A folder entry is its path followed by a slash and a bar, so its value counts one slash more
    // than the bare path has.
    const std::string root = Path("x") + "/|";
    EXPECT_STREQ(first->CStr(), root.c_str());
    EXPECT_EQ(value, int32_t(std::count(root.begin(), root.end(), '/')));
    EXPECT_EQ(result.Count(), 4);  // two folders, two files

    CObjectList patterned;
    CDirectoryScanner flat(false, Text(Path("x")));
    flat.SetPattern("*.JPG");
    flat.SetPattern(nullptr);
    EXPECT_EQ(flat.Scan(&patterned, 0, nullptr), 1);

    // The counter is already at 1 when the scan starts, which is the signal to stop, so no entry
    // is listed.
    CBoundedCounter stop(1);
    CObjectList stopped;
    CDirectoryScanner cancelled(true, Text(Path("x")));
    EXPECT_EQ(cancelled.Scan(&stopped, 0, &stop), 0);
}

// The walk into the scanner's own list gives Scan's entries in Scan's order, with the same
// values and times; a second walk replaces the first, and a stop ends it as it ends a scan.
TEST_F(Files, DirectoryWalkListsWhatScanLists)
{
    for (const char* name : {"x/a.jpg", "x/sub/b.jpg", "x/sub/deeper/c.jpg", "x/other/d.jpg", "x/.skip.jpg"})
        Write(name, "1");
    const auto quad = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    CObjectList result;
    CDirectoryScanner scanner(true, Text(Path("x")));
    scanner.SetListFolders(1);
    scanner.SetKeepTimes(true);
    const int32_t count = scanner.Scan(&result, 0, nullptr);
    ASSERT_EQ(count, 8);   // four folders, four files
    struct Entry {
        std::string path;
        int32_t value;
        uint64_t write;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> scanned;
    for (int32_t i = 0; i < count; ++i) {
        int32_t value = 0, extra = 0;
        const auto* item = static_cast<CStringObject*>(result.GetBySequenceWithValue(i, &value, &extra));
        ASSERT_NE(item, nullptr);
        ASSERT_NE(scanner.TimesAt(i), nullptr);
        // TimesAt takes the entry's index in the result list, which started empty here, so i
        // serves for both calls.
        scanned.push_back({item->CStr(), value, quad(scanner.TimesAt(i)->write)});
    }

    CDirectoryScanner walker(true, Text(Path("x")));
    walker.SetListFolders(1);
    walker.SetKeepTimes(true);
    for (int round = 0; round < 2; ++round) {   // the second walk replaces the first
        ASSERT_EQ(walker.Walk(nullptr), count);
        std::vector<Entry> walked;
        for (int32_t i = 0; i < count; ++i) {
            const std::string_view path = walker.PathAt(i);
            // PathAt returns a view, and reading one past its end is allowed only because a NUL
            // follows the path.
            EXPECT_EQ(path.data()[path.size()], '\0');   // a text the import hands on as it stands
            ASSERT_NE(walker.TimesAt(i), nullptr);
            walked.push_back({std::string(path), walker.DepthAt(i), quad(walker.TimesAt(i)->write)});
        }
        EXPECT_EQ(walked, scanned);
        // An index past the end gives an empty path and null times, not an error.
        EXPECT_TRUE(walker.PathAt(count).empty());
        EXPECT_EQ(walker.TimesAt(count), nullptr);
    }

    CBoundedCounter stop(1);
    EXPECT_EQ(walker.Walk(&stop), 1);   // the folder itself is listed before the first entry is asked
    EXPECT_TRUE(walker.PathAt(1).empty());
}

TEST_F(Files, MappedScanNeverGrowsTheFileAndCollectsTokenEndings)
{
    Write("page.html", "<img src=\"pics/a.jpg\"> x=b.jpeg (c.JPG) end.jpg");
    auto scan = [&](const char* token, int32_t length) {
        CObjectList tokens;
        tokens.Add(new CStringObject(token), 0, 0);
        CObjectList result;
        CMappedTextScanner scanner(Text(Path("page.html")), nullptr);
        // 77 goes in as the last argument and comes back unchanged whether three endings are found
        // or one, so the result does not tell the number found.
        EXPECT_EQ(scanner.CollectTokenEndings(&result, &tokens, length, 77), 77);
        std::vector<std::string> texts;
        for (CRootObject* item = result.Iterate(true); item; item = result.Iterate(false))
            texts.push_back(static_cast<CStringObject*>(item)->CStr());
        return texts;
    };
    using V = std::vector<std::string>;
    // Going back from a match, the text starts after a quote, an equals sign or an opening
    // bracket. A space or a closing bracket does not stop it, so the last entry reaches back over
    // c.JPG as well.
    EXPECT_EQ(scan(".jpg", 0x100000), (V{"pics/a.jpg", "c.JPG", "c.JPG) end.jpg"}));
    // Four characters are kept from the full stop on, so b.jpeg is cut to b.jpe.
    EXPECT_EQ(scan(".jpeg", 0x100000), (V{"b.jpe"}));
    EXPECT_EQ(fs::file_size(Path("page.html")), 47u) << "mapping for reading never grows the file";

    CMappedFile mapped(Text(Path("page.html")), nullptr);
    // Map(0) maps the file at its own size, 47 bytes. The empty file further down has nothing to
    // map and gives null.
    ASSERT_NE(mapped.Map(0), nullptr);
    EXPECT_EQ(mapped.GetMappedSize(), 47);
    static_cast<char*>(mapped.GetView())[0] = '#';  // a private view
    mapped.Unmap();
    EXPECT_EQ(Read("page.html")[0], '<');
    Write("empty.html", "");
    CMappedFile empty(Text(Path("empty.html")), nullptr);
    EXPECT_EQ(empty.Map(0), nullptr);
}

TEST_F(Files, WholeTokenEndingsKeepTheWholeExtension)
{
    Write("links.html", "<img src=\"a.tiff\"> x=b.JPEG (c.tif) \"d.tif.txt\" e.jpgx \"end.tif");
    CObjectList tokens;
    for (const char* token : {".tif", ".tiff", ".jpeg"})
        tokens.Add(new CStringObject(token), 0, 0);
    CObjectList result;
    CMappedTextScanner scanner(Text(Path("links.html")), nullptr);
    // Matching ignores case, but the collected text keeps its own, as in b.JPEG. The call returns
    // the number found. In d.tif.txt the second full stop ends the token, and e.jpgx matches none
    // of the three.
    EXPECT_EQ(scanner.CollectWholeTokenEndings(&result, &tokens, 0x100000), 5);
    std::vector<std::string> texts;
    for (CRootObject* item = result.Iterate(true); item; item = result.Iterate(false))
        texts.push_back(static_cast<CStringObject*>(item)->CStr());
    // Token by token; ".tif" inside ".tiff" is no ending; a token at the very end counts.
    EXPECT_EQ(texts, (std::vector<std::string>{"c.tif", "d.tif", "end.tif", "a.tiff", "b.JPEG"}));
}

TEST_F(Files, TaggedRecordsKeepTheirByteLayout)
{
    CTaggedRecordFile writer;
    writer.SetFileName(Path("model.dat").c_str());
    ASSERT_TRUE(writer.OpenForWriting());
    writer.WriteText("abcdef", "ab");
    writer.WriteInt("n", -2);
    writer.WriteFlag("f", true);
    writer.WriteFloat("x", 1.5f);
    writer.Close();
    // A record is a 32-bit kind, a tag cut or zero-filled to four bytes, and the value. The text
    // record adds its length with the terminator, 3 for ab; the flag is the character 1; 1.5 is
    // stored as 00 00 c0 3f. That makes 15 + 12 + 9 + 12 = 48 bytes. The literal is split before
    // the flag's 1, since \0 followed by 1 would be read as one octal escape.
    EXPECT_EQ(Read("model.dat"), std::string("\x01\0\0\0abcd\x03\0\0\0ab\0"
                                             "\x02\0\0\0n\0\0\0\xfe\xff\xff\xff"
                                             "\x03\0\0\0f\0\0\0" "1"
                                             "\x04\0\0\0x\0\0\0\x00\x00\xc0\x3f", 48));
    CTaggedRecordFile reader;
    reader.SetFileName(Path("model.dat").c_str());
    ASSERT_TRUE(reader.OpenForReading());
    char tag[5];
    // ReadHeader returns the kind, which tells the reader which value call must follow. A null tag
    // pointer skips the name, and -1 means that no record is left.
    EXPECT_EQ(reader.ReadHeader(tag), 1);
    EXPECT_STREQ(tag, "abcd");
    EXPECT_STREQ(reader.ReadText(), "ab");
    EXPECT_EQ(reader.ReadHeader(nullptr), 2);
    EXPECT_EQ(reader.ReadInt(), -2);
    EXPECT_EQ(reader.ReadHeader(tag), 3);
    EXPECT_TRUE(reader.ReadFlag());
    EXPECT_EQ(reader.ReadHeader(tag), 4);
    EXPECT_FLOAT_EQ(reader.ReadFloat(), 1.5f);
    EXPECT_EQ(reader.ReadHeader(tag), -1);
}

}  // namespace

// The scanner keeps each entry's times as the walk read them: those of the file a link leads
// to, the same as a look at the path itself gives, by the entry's index in the result list.
TEST_F(Files, DirectoryScanKeepsEachEntrysTimes)
{
    Write("x/a.jpg", "1");
    Write("x/sub/b.jpg", "22");
    Write("target.jpg", "333");
    fs::create_symlink(folder / "target.jpg", folder / "x" / "link.jpg");
    // The target, the link itself and b.jpg get three different times, so the checks can tell
    // whose time was recorded. The -h option sets the time of the link and not of its target.
    ASSERT_EQ(0, std::system(("touch -d @1500000000 '" + Path("target.jpg") + "' && touch -h -d @1400000000 '" +
                              Path("x/link.jpg") + "' && touch -d @1300000000 '" + Path("x/sub/b.jpg") + "'")
                                 .c_str()));
    // FILETIME counts 100-nanosecond steps from 1601; 11644473600 seconds lie between that and the
    // Unix epoch, so Unix second 0 gives 116444736000000000.
    const auto ticks = [](int64_t unixSeconds) { return uint64_t(unixSeconds + 11644473600LL) * 10000000ULL; };
    const auto quad = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };

    CObjectList result;
    // This entry takes index 0 and has no times, so the scan's own entries start at 1.
    result.Add(new CStringObject("an entry from before"), 0, 0);
    CDirectoryScanner scanner(true, Text(Path("x")));
    scanner.SetListFolders(1);
    EXPECT_EQ(nullptr, scanner.TimesAt(0));   // nothing kept before a walk
    scanner.SetKeepTimes(true);
    ASSERT_EQ(6, scanner.Scan(&result, 0, nullptr));   // the old entry, two folders, three files
    EXPECT_EQ(nullptr, scanner.TimesAt(0));
    EXPECT_EQ(nullptr, scanner.TimesAt(6));
    int files = 0;
    for (int32_t i = 1; i < result.Count(); ++i) {
        int32_t value = 0, extra = 0;
        const std::string path = static_cast<CStringObject*>(result.GetBySequenceWithValue(i, &value, &extra))->CStr();
        const CDirectoryScanner::FoundTimes* times = scanner.TimesAt(i);
        ASSERT_NE(nullptr, times) << path;
        // Folder entries end in a bar; they have a times record, but its write time is zero.
        if (path.back() == '|') {
            EXPECT_EQ(0u, quad(times->write)) << path;
            continue;
        }
        ++files;
        WIN32_FIND_DATAA looked{};
        CFileOps ops(Text(path));
        ASSERT_TRUE(ops.Exists(&looked)) << path;
        EXPECT_EQ(quad(looked.ftLastWriteTime), quad(times->write)) << path;
        EXPECT_EQ(quad(looked.ftCreationTime), quad(times->creation)) << path;
        EXPECT_EQ(quad(looked.ftLastAccessTime), quad(times->access)) << path;
        if (path.ends_with("link.jpg")) {
            EXPECT_EQ(ticks(1500000000), quad(times->write));   // the target's, not the link's
        }
        if (path.ends_with("b.jpg")) {
            EXPECT_EQ(ticks(1300000000), quad(times->write));
        }
    }
    // Makes sure that the comparisons above ran for three files, and that the loop did not pass by
    // meeting folders only.
    EXPECT_EQ(3, files);
}
