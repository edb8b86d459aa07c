// Writing the metadata dialog's ticked IPTC texts into JPEG files: exiftool reads back what was
// written, the compressed picture and every other segment stay byte for byte, and a process
// killed during the write leaves the old file whole.
#include "views/organise/metadata/CMetadataFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes from the first start-of-scan marker to the end: the compressed picture.
std::vector<uint8_t> ScanData(const std::vector<uint8_t>& bytes)
{
    size_t at = 2;
    // Each header segment is 0xFF, a marker byte and a big-endian length that counts its own two
    // bytes. FF E0 00 10 at offset 2 has length 16, so the next segment starts at 2 + 2 + 16 = 20.
    // The walk ends at the scan marker, at a byte that is not 0xFF or when fewer than four bytes
    // remain.
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA)
        at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    // A length pointing past the end would leave the offset beyond the data; the clamp turns that
    // into an empty result.
    return {bytes.begin() + long(std::min(at, bytes.size())), bytes.end()};
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    // pclose runs when the pointer goes out of scope, and its exit status is dropped. If popen
    // fails the pointer is null, the loop is skipped and the result is empty. Only standard output
    // is captured.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    return out;
}

// The lines of a command's output, without their line ends.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Two line ends in a row give an empty line, while one at the very end adds nothing, because
    // start then equals the text size.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// One tag as exiftool prints it (lists joined by ", "), without the line end.
std::string Exiftool(const fs::path& file, const char* tag)
{
    // The path stands in single quotes for the shell, so it must not contain one itself. A tag the
    // file lacks prints nothing, which gives an empty string; two reads of an absent tag therefore
    // compare equal.
    std::string out = RunCommand("exiftool -charset iptc=UTF8 -s -s -s -sep ', ' -" + std::string(tag) + " '" +
                          file.string() + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// What exiftool's validation finds beyond the minor remarks. Our IPTC texts end with their
// zero byte, as the program has always written them (a minor remark), and a file whose XMP
// carries a digest of the old IPTC texts is told that the digest is no longer current.
std::string Problems(const fs::path& file)
{
    const std::string all = RunCommand("exiftool -validate -warning -a -s -s -s '" + file.string() + "'");
    std::string kept;
    for (const std::string& line : Lines(all)) {
        // The summary that counts warnings is dropped as well as the minor remarks, so that the
        // texts from before and after a write can be compared directly.
        if (line.rfind("[minor]", 0) == 0 || line == "OK" || line.find("Warnings") != std::string::npos ||
            line.find("Warning") != std::string::npos || line.rfind("IPTCDigest is not current", 0) == 0)
            continue;
        kept += line + "\n";
    }
    return kept;
}

// Row numbers of the form: 1 caption, 10 city, 16 keywords, 0 object name, 3 by-line.
std::unique_ptr<IptcPresetRecord> Record()
{
    auto record = std::make_unique<IptcPresetRecord>();
    std::snprintf(record->caption_abstract, sizeof record->caption_abstract, "%s", "Ebbe am Strand, O'Neil's Boot");
    std::snprintf(record->keywords, sizeof record->keywords, "%s", "Strand, Möwe, Nordsee");
    std::snprintf(record->city, sizeof record->city, "%s", "Husum");
    // This text is filled in while the flag of its row stays unset, so a writer that went by
    // filled fields instead of flags would change the object name and fail the tests.
    std::snprintf(record->object_name, sizeof record->object_name, "%s", "not ticked");
    record->editFlags[1] = record->editFlags[10] = record->editFlags[16] = 1;
    return record;
}

// Each test works on copies in a folder of its own. The process id and the test name in the folder
// name keep tests run at the same time apart.
class MetadataFileWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("tovix_writeback_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path Copy(const char* sample)
    {
        // Only the file name is kept, so xmp/BlueSquare.jpg becomes BlueSquare.jpg directly in the
        // folder, and an earlier copy of the same name is overwritten.
        const fs::path target = folder / fs::path(sample).filename();
        fs::copy_file(fs::path(TOVIX_TESTDATA_DIR) / "photos" / sample, target, fs::copy_options::overwrite_existing);
        return target;
    }

    fs::path folder;
};

TEST_F(MetadataFileWriter, ExiftoolReadsBackTheTickedTextsAndThePictureStaysTheSame)
{
    // A camera file without IPTC, and one whose Photoshop segment holds IPTC texts and other
    // resources already.
    for (const char* sample : {"exif-org/canon-ixus.jpg", "xmp/BlueSquare.jpg"}) {
        SCOPED_TRACE(sample);
        const fs::path file = Copy(sample);
        const std::vector<uint8_t> before = ReadBytes(file);
        const std::string byLine = Exiftool(file, "IPTC:By-line");
        const std::string objectName = Exiftool(file, "IPTC:ObjectName");
        const std::string resolution = Exiftool(file, "Photoshop:XResolution");
        const std::string exifModel = Exiftool(file, "EXIF:Model");
        // A sample may have findings of its own, so the write is held against this list and not
        // against an empty one.
        const std::string warnings = Problems(file);

        CMetadataFileWriter writer(nullptr);
        ASSERT_TRUE(writer.WriteImage(1, file.c_str(), *Record()));

        EXPECT_EQ(Exiftool(file, "IPTC:Caption-Abstract"), "Ebbe am Strand, O'Neil's Boot");
        EXPECT_EQ(Exiftool(file, "IPTC:Keywords"), "Strand, Möwe, Nordsee");
        EXPECT_EQ(Exiftool(file, "IPTC:City"), "Husum");
        EXPECT_EQ(Exiftool(file, "IPTC:ObjectName"), objectName);   // not ticked: as it was
        EXPECT_EQ(Exiftool(file, "IPTC:By-line"), byLine);   // not ticked: kept
        EXPECT_EQ(Exiftool(file, "Photoshop:XResolution"), resolution);
        EXPECT_EQ(Exiftool(file, "EXIF:Model"), exifModel);
        const std::vector<uint8_t> after = ReadBytes(file);
        EXPECT_TRUE(ScanData(after) == ScanData(before));
        // exiftool finds nothing wrong that was not wrong before.
        EXPECT_EQ(Problems(file), warnings);
        // No temporary file is left beside it.
        int entries = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            entries += entry.path() != file;
        EXPECT_EQ(entries, 0);
        // The next sample has another name, so a copy left here would be counted as a stray entry.
        fs::remove(file);
    }
}

TEST_F(MetadataFileWriter, RefusesWhatItCannotWriteAndLeavesTheFile)
{
    const fs::path text = folder / "notes.jpg";
    // The temporary stream is closed at the end of the statement, so all 13 characters are on disk
    // before the writer opens the file.
    std::ofstream(text) << "not a picture";
    CMetadataFileWriter writer(nullptr);
    CMetadataFileWriter::WriteResult notJpeg = CMetadataFileWriter::WriteResult::kWritten;
    EXPECT_FALSE(writer.WriteImage(1, text.c_str(), *Record(), &notJpeg));
    EXPECT_EQ(ReadBytes(text).size(), 13u);
    // The person hears that the texts stayed in the catalogue only.
    EXPECT_EQ(notJpeg, CMetadataFileWriter::WriteResult::kNotJpeg);
    EXPECT_EQ(CMetadataFileWriter::MessageId(notJpeg), 1969);

    // Only GPS rows ticked: nothing for the file's IPTC block, the file is not touched.
    const fs::path file = Copy("exif-org/canon-ixus.jpg");
    const auto before = fs::last_write_time(file);
    auto gpsOnly = std::make_unique<IptcPresetRecord>();
    std::snprintf(gpsOnly->GpsLat, sizeof gpsOnly->GpsLat, "N 1d 2m 3s");
    // Row 21 is ticked and filled, but it concerns no IPTC text, so WriteImage returns false
    // although nothing went wrong. The unchanged write time shows that the file was not rewritten
    // with the same content either.
    gpsOnly->editFlags[21] = 1;
    EXPECT_FALSE(writer.WriteImage(1, file.c_str(), *gpsOnly));
    EXPECT_EQ(fs::last_write_time(file), before);
    // A missing file is also just a false; the result pointer may be left out.
    EXPECT_FALSE(writer.WriteImage(1, (folder / "missing.jpg").c_str(), *Record()));
}

// The hook is set inside the EXPECT_EXIT child, so the parent has none and its later write runs to
// the end. SIGKILL cannot be caught, which means no destructor or cleanup gets to run in the
// child. Its _exit(0) is reached only if the hook was not called, and then the expectation fails.
TEST_F(MetadataFileWriter, AProcessKilledDuringTheWriteLeavesTheOldFileWhole)
{
    const fs::path file = Copy("exif-org/canon-ixus.jpg");
    const std::vector<uint8_t> before = ReadBytes(file);
    // The child dies with the new file complete beside the old one, right before the rename.
    EXPECT_EXIT(
        {
            CMetadataFileWriter::SetBeforeRenameHook([](const char*) { raise(SIGKILL); });
            CMetadataFileWriter(nullptr).WriteImage(1, file.c_str(), *Record());
            _exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_TRUE(ReadBytes(file) == before);
    // The next write goes through and gives the new file.
    ASSERT_TRUE(CMetadataFileWriter(nullptr).WriteImage(1, file.c_str(), *Record()));
    EXPECT_EQ(Exiftool(file, "IPTC:City"), "Husum");
    EXPECT_TRUE(ScanData(ReadBytes(file)) == ScanData(before));
}

}  // namespace

namespace {

// Every tag exiftool reads ("-Group:Tag=value" lines), but for the file system's own values.
std::set<std::string> AllTags(const fs::path& file)
{
    // A set makes the comparison independent of the order in which exiftool prints tags; lines
    // that are equal in full collapse into one.
    std::set<std::string> tags;
    for (const std::string& line : Lines(RunCommand("exiftool -a -G1 -args -charset iptc=UTF8 '" + file.string() + "'"))) {
        if (line.rfind("-System:", 0) != 0 && line.rfind("-ExifTool:", 0) != 0 && !line.empty())
            tags.insert(line);
    }
    return tags;
}

std::vector<fs::path> Entries(const fs::path& folder)
{
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // directory_iterator has no defined order, so the names are sorted to make two listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

using Result = CMetadataFileWriter::WriteResult;

}  // namespace

TEST_F(MetadataFileWriter, EveryTagThatWasNotTickedIsKeptWithItsValue)
{
    for (const char* sample : {"exif-org/nikon-e950.jpg", "xmp/BlueSquare.jpg", "xmp/no_exif.jpg", "orientation/landscape_1.jpg"}) {
        SCOPED_TRACE(sample);
        const fs::path file = Copy(sample);
        const std::set<std::string> before = AllTags(file);
        // If exiftool is missing or prints nothing, both sets are empty and the comparing loops
        // would pass without checking anything; this stops the test instead.
        ASSERT_GT(before.size(), 20u);
        ASSERT_TRUE(CMetadataFileWriter(nullptr).WriteImage(1, file.c_str(), *Record()));
        const std::set<std::string> after = AllTags(file);
        // The ticked texts, the copyright flag written with them, and what exiftool derives
        // from the IPTC block (its digest, the composites, the file's size) may differ;
        // nothing else.
        auto written = [](const std::string& line) {
            return line.rfind("-IPTC:", 0) == 0 || line.rfind("-Composite:", 0) == 0 ||
                   line.rfind("-File:", 0) == 0 || line.rfind("-Photoshop:IPTCDigest=", 0) == 0 ||
                   line.rfind("-Photoshop:CopyrightFlag=", 0) == 0;
        };
        for (const std::string& line : before)
            if (!written(line) || line.rfind("-Photoshop:CopyrightFlag=", 0) == 0)
                EXPECT_TRUE(after.count(line)) << "lost or changed: " << line;
        for (const std::string& line : after)
            if (!written(line))
                EXPECT_TRUE(before.count(line)) << "new: " << line;
        for (const char* tag : {"-IPTC:Caption-Abstract=Ebbe am Strand, O'Neil's Boot", "-IPTC:City=Husum"})
            EXPECT_TRUE(after.count(tag)) << tag;
        // IPTC texts of rows that were not ticked keep their values.
        for (const std::string& line : before)
            if (line.rfind("-IPTC:", 0) == 0 && line.rfind("-IPTC:Caption-Abstract=", 0) != 0 &&
                line.rfind("-IPTC:Keywords=", 0) != 0 && line.rfind("-IPTC:City=", 0) != 0)
                EXPECT_TRUE(after.count(line)) << "lost: " << line;
    }
}

// Two kinds of obstacle are covered: prepare sets up one that exists before the write, while
// meanwhile acts as another program from within the hook just before the rename. A null function
// means that the step is left out.
TEST_F(MetadataFileWriter, AFileThatCannotBeWrittenStaysAsItWasAndTheReasonIsTold)
{
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> prepare;   // before the write
        std::function<void(const fs::path&)> meanwhile;  // while the new file is ready beside it
        Result result;
    };
    const Case cases[] = {
        {"read-only", [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read | fs::perms::group_read); },
         nullptr, Result::kReadOnly},
        {"hard-linked", [](const fs::path& f) { fs::create_hard_link(f, f.parent_path() / "second-name.jpg"); },
         nullptr, Result::kLinked},
        {"changed meanwhile", nullptr,
         [](const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::app) << "appended by another program"; },
         Result::kChanged},
        {"changed in place, same size, write time put back", nullptr,
         [](const fs::path& f) {
             // The time is saved before the byte changes and put back afterwards. The temporary
             // fstream is closed within its statement, so no late flush can set a new time after
             // that. Size and write time then tell the writer nothing.
             const auto written = fs::last_write_time(f);
             std::fstream(f, std::ios::binary | std::ios::in | std::ios::out).seekp(40).put('\x42');
             fs::last_write_time(f, written);
         },
         Result::kChanged},
        {"replaced meanwhile", nullptr,
         [](const fs::path& f) {
             // The copy holds the same bytes, but after the rename the name leads to a different
             // file.
             const fs::path other = f.parent_path() / "other.tmp";
             fs::copy_file(f, other);
             fs::rename(other, f);
         },
         Result::kChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case can leave a hard link or a read-only file behind, so the folder is built anew for
        // each one.
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path file = Copy("exif-org/canon-ixus.jpg");
        if (c.prepare)
            c.prepare(file);
        // Read after prepare, as is the listing that follows: the second name in the hard-link
        // case belongs to the expected state.
        std::vector<uint8_t> expected = ReadBytes(file);
        const std::vector<fs::path> entries = Entries(folder);
        // The hook holds references to locals of this loop pass, so it has to be removed before
        // the pass ends.
        CMetadataFileWriter::SetBeforeRenameHook([&](const char*) {
            if (c.meanwhile) {
                c.meanwhile(file);
                // The other program's change must survive, so the expected content is taken again
                // after it.
                expected = ReadBytes(file);
            }
        });
        Result result = Result::kWritten;
        EXPECT_FALSE(CMetadataFileWriter(nullptr).WriteImage(1, file.c_str(), *Record(), &result));
        CMetadataFileWriter::SetBeforeRenameHook(nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_NE(CMetadataFileWriter::MessageId(result), 0);
        EXPECT_TRUE(ReadBytes(file) == expected) << "the file is exactly as it was (with the other program's change)";
        EXPECT_EQ(Entries(folder), entries) << "no temporary left";
    }
}

TEST_F(MetadataFileWriter, AnEmptyFieldWritesNoDatasetAndRemovesTheOneThere)
{
    // The file's IPTC datasets as exiftool lists them: tag name to value, "" for no value.
    auto iptc = [](const fs::path& file) {
        std::map<std::string, std::string> tags;
        for (const std::string& line :
             Lines(RunCommand("exiftool -a -args -charset iptc=UTF8 -IPTC:all '" + file.string() + "'"))) {
            // For -City=Husum the first equals sign is at 5, so characters 1 to 4 give City and
            // the rest after the sign gives Husum. Further equals signs stay in the value.
            const size_t equals = line.find('=');
            if (line.size() > 1 && equals != std::string::npos)
                tags[line.substr(1, equals - 1)] = line.substr(equals + 1);
        }
        return tags;
    };
    constexpr int kObjectName = 0, kCaption = 1, kCity = 10, kKeywords = 16;
    struct Case
    {
        const char* what;
        const char* sample;
        const char* urgencyBefore;                        // set with exiftool first; null: none
        std::vector<std::pair<int, const char*>> ticked;  // row and text
        std::map<std::string, std::string> wanted;        // tag and value; "-" for absent
    };
    const Case cases[] = {
        {"no urgency in the file, a city written", "exif-org/canon-ixus.jpg", nullptr, {{kCity, "Husum"}},
         {{"Urgency", "-"}, {"City", "Husum"}}},
        {"the file's urgency is kept", "exif-org/canon-ixus.jpg", "5", {{kCity, "Husum"}},
         {{"Urgency", "5 (normal urgency)"}, {"City", "Husum"}}},
        {"an emptied object name goes", "xmp/BlueSquare.jpg", nullptr, {{kObjectName, ""}, {kCity, "Kiel"}},
         {{"Urgency", "-"}, {"ObjectName", "-"}, {"City", "Kiel"}}},
        {"emptied caption and keywords go, the rest stays", "xmp/BlueSquare.jpg", nullptr,
         {{kCaption, ""}, {kKeywords, ""}},
         {{"Urgency", "-"}, {"Caption-Abstract", "-"}, {"Keywords", "-"}, {"ObjectName", "Blue Square Test File - .jpg"}}},
        {"an empty field ticked on a file without it", "exif-org/canon-ixus.jpg", nullptr,
         {{kCity, ""}, {kCaption, "Ebbe"}}, {{"City", "-"}, {"Caption-Abstract", "Ebbe"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Copy(c.sample);
        if (c.urgencyBefore) {
            // The -overwrite_original option keeps exiftool from leaving a backup copy in the
            // folder. The status is asserted because the case rests on the urgency being there.
            ASSERT_EQ(std::system(("exiftool -q -overwrite_original -IPTC:Urgency=" + std::string(c.urgencyBefore) +
                                   " '" + file.string() + "'").c_str()),
                      0);
        }
        auto record = std::make_unique<IptcPresetRecord>();
        for (const auto& [row, text] : c.ticked) {
            // The flag is set for an empty text too: ticked and empty asks for removal, while an
            // unticked row is left alone.
            record->editFlags[row] = 1;
            // Rows other than the three named ones fall through to keywords, so a new row in the
            // table needs a branch here.
            char* field = row == kObjectName ? record->object_name
                          : row == kCaption  ? record->caption_abstract
                          : row == kCity     ? record->city
                                             : record->keywords;
            // Texts in the table have to fit their record field, as the copy is not bounded.
            std::strcpy(field, text);
        }
        // True is expected even where every ticked text is empty, as in the caption and keywords
        // case: removing datasets counts as a write.
        ASSERT_TRUE(CMetadataFileWriter(nullptr).WriteImage(1, file.c_str(), *record));
        const std::map<std::string, std::string> tags = iptc(file);
        for (const auto& [tag, value] : c.wanted) {
            const auto found = tags.find(tag);
            EXPECT_EQ(found == tags.end() ? std::string("-") : found->second, value) << tag;
        }
        // No dataset without a value.
        for (const auto& [tag, value] : tags)
            EXPECT_FALSE(value.empty()) << tag;
        fs::remove(file);
    }
}

TEST_F(MetadataFileWriter, AFullDiskLeavesTheFileAsItWas)
{
    // A small file system of its own where the machine allows mounting one; otherwise a file
    // size limit makes the write fail the same way in a child process.
    const fs::path mount = folder / "small";
    fs::create_directories(mount);
    // Mounting needs the superuser, so the command is tried only then; if it fails, its message is
    // discarded and only the second half of the test runs.
    const bool mounted = geteuid() == 0 &&
                         std::system(("mount -t tmpfs -o size=256k tmpfs '" + mount.string() + "' 2>/dev/null").c_str()) == 0;
    if (mounted) {
        const fs::path file = mount / "photo.jpg";
        fs::copy_file(fs::path(TOVIX_TESTDATA_DIR) / "photos/exif-org/canon-ixus.jpg", file);
        // Fill what is left, so that the new file cannot be written completely.
        {
            std::ofstream filler(mount / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            // 128 blocks of 4096 bytes are 512 KiB, twice the size of the file system, so the loop
            // ends on a failed write before the count runs out. The block around it closes the
            // filler before the writer starts.
            for (int i = 0; i < 128 && filler.write(block.data(), long(block.size())); ++i) {
            }
        }
        const std::vector<uint8_t> before = ReadBytes(file);
        const std::vector<fs::path> entries = Entries(mount);
        Result result = Result::kWritten;
        EXPECT_FALSE(CMetadataFileWriter(nullptr).WriteImage(1, file.c_str(), *Record(), &result));
        EXPECT_EQ(result, Result::kDiskFull);
        EXPECT_EQ(CMetadataFileWriter::MessageId(result), 1972);
        EXPECT_TRUE(ReadBytes(file) == before);
        EXPECT_EQ(Entries(mount), entries);
        // The file system has to be unmounted before TearDown, which cannot remove a folder that
        // is in use as a mount point.
        EXPECT_EQ(std::system(("umount '" + mount.string() + "'").c_str()), 0);
    }
    const fs::path file = Copy("exif-org/canon-ixus.jpg");
    const std::vector<uint8_t> before = ReadBytes(file);
    // The limit is set in the child so that the test process can go on writing normally. SIGXFSZ
    // is ignored there, because its default action would end the process; with it ignored, writing
    // past 4096 bytes fails with an error that WriteImage can report. The exit code is 0 only for
    // a false return together with kWriteFailed.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            Result result = Result::kWritten;
            const bool written = CMetadataFileWriter(nullptr).WriteImage(1, file.c_str(), *Record(), &result);
            _exit(!written && result == Result::kWriteFailed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(ReadBytes(file) == before);
    // The entry named small is the empty mount point created at the start, so these two names mean
    // that no temporary was left.
    EXPECT_EQ(Entries(folder), (std::vector<fs::path>{"canon-ixus.jpg", "small"}));
}

TEST_F(MetadataFileWriter, AWriteThePermissionsRefuseSaysSo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs the superuser";
    constexpr uid_t kNobody = 65534;
    constexpr uid_t kOtherOwner = 12345;
    struct Case
    {
        const char* what;
        // 01777 lets anyone create files in the folder, but the sticky bit reserves replacing a
        // file to its owner, the folder's owner or the superuser. 0755 lets only the folder's
        // owner create files, here the superuser running the test.
        mode_t folderMode;
        uid_t fileOwner;
        mode_t fileMode;
    };
    const Case cases[] = {
        // Group-shared: writable through the group, but the new file cannot be given its owner.
        {"another owner's group-shared photo", 01777, kOtherOwner, 0664},
        {"a folder this user cannot write", 0755, kNobody, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shared = folder / "shared";
        fs::remove_all(shared);
        fs::create_directories(shared);
        // The child runs as another user and has to pass through this folder to reach the shared
        // one.
        fs::permissions(folder, fs::perms::all);
        const fs::path file = shared / "photo.jpg";
        fs::copy_file(fs::path(TOVIX_TESTDATA_DIR) / "photos/exif-org/canon-ixus.jpg", file);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        // The file's group is the one the child takes, so 0664 gives it write access through the
        // group in the first case.
        ASSERT_EQ(chown(file.c_str(), c.fileOwner, kNobody), 0);
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        const std::vector<uint8_t> before = ReadBytes(file);
        // The group is changed first, since after setuid the process no longer has the right to
        // change it. Exit code 2 marks a failed change of user and 1 a wrong result, so a failure
        // tells which it was.
        EXPECT_EXIT(
            {
                if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
                    _exit(2);
                Result result = Result::kWritten;
                const bool written = CMetadataFileWriter(nullptr).WriteImage(1, file.c_str(), *Record(), &result);
                _exit(!written && result == Result::kDenied && CMetadataFileWriter::MessageId(result) == 1968 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_TRUE(ReadBytes(file) == before);
        EXPECT_EQ(Entries(shared), std::vector<fs::path>{"photo.jpg"});
    }
}

TEST_F(MetadataFileWriter, TheFileKeepsItsModeOwnerAndLinks)
{
    const fs::path file = Copy("exif-org/canon-ixus.jpg");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const bool root = geteuid() == 0;
    if (root)
        ASSERT_EQ(chown(file.c_str(), 12345, 23456), 0);
    const fs::path link = folder / "link.jpg";
    fs::create_symlink(file.filename(), link);
    // The desktop's tags and a comment, kept by the file system beside the file's bytes.
    const std::string tags = "holiday,sea";
    // Some file systems take no user attributes; where setting them fails, the checks on them are
    // skipped. 15 is the length of the comment without a terminating zero.
    const bool attributes = setxattr(file.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) == 0 &&
                            setxattr(file.c_str(), "user.comment", "from the camera", 15, 0) == 0;
    // The new file is the owner's alone until it takes the file's mode at the rename.
    unsigned temporaryMode = 0;
    CMetadataFileWriter::SetBeforeRenameHook([&](const char* temporary) {
        struct stat info{};
        if (stat(temporary, &info) == 0)
            temporaryMode = info.st_mode & 07777;
    });

    const bool written = CMetadataFileWriter(nullptr).WriteImage(1, link.c_str(), *Record());
    // Removed before the assertion, because a failing ASSERT leaves the function and the hook
    // would go on referring to a local variable.
    CMetadataFileWriter::SetBeforeRenameHook(nullptr);
    ASSERT_TRUE(written);
    EXPECT_EQ(temporaryMode, 0600u);
    if (attributes) {
        // getxattr adds no terminating zero; the zeroed buffer supplies it, and clearing it again
        // before the second read keeps the two values from mixing.
        char value[64] = {};
        EXPECT_EQ(getxattr(file.c_str(), "user.xdg.tags", value, sizeof value), ssize_t(tags.size()));
        EXPECT_EQ(std::string(value), tags);
        std::memset(value, 0, sizeof value);
        EXPECT_EQ(getxattr(file.c_str(), "user.comment", value, sizeof value), 15);
        EXPECT_EQ(std::string(value), "from the camera");
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(fs::read_symlink(link), file.filename());
    EXPECT_EQ(Exiftool(file, "IPTC:City"), "Husum") << "the file it names has the texts";
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 12345u);
        EXPECT_EQ(st.st_gid, 23456u);
    }
    EXPECT_EQ(Entries(folder), (std::vector<fs::path>{"canon-ixus.jpg", "link.jpg"}));
}

TEST_F(MetadataFileWriter, TemporariesOfAKilledWriteAreRemovedAtTheNextWriteIntoTheFolder)
{
    // A process that has ended: its id names no running process now.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    // Until it is waited for, an ended child still occupies its process id and could pass for a
    // running process.
    waitpid(ended, nullptr, 0);
    const fs::path stale = folder / (".tovixcopy-" + std::to_string(ended) + "-0-123");
    // The parent of the test process is still running, so its id stands for a live writer.
    const fs::path running = folder / (".tovixcopy-" + std::to_string(getppid()) + "-0-456");
    // It shares the prefix, but no process id follows, so the prefix alone must not be enough for
    // removal.
    const fs::path foreign = folder / ".tovixcopy-notes";
    // A killed export's hidden picture and gallery page.
    const fs::path picture = folder / (".~IMG_0042.jpg." + std::to_string(ended) + "-7.jpg");
    const fs::path page = folder / ("index.html.~" + std::to_string(ended) + "-2");
    const fs::path runningPicture = folder / (".~IMG_0043.jpg." + std::to_string(getppid()) + "-1.jpg");
    const fs::path photo = folder / "holiday.2019-05.jpg";
    for (const fs::path& p : {stale, running, foreign, picture, page, runningPicture, photo})
        std::ofstream(p) << "partial";
    const fs::path file = Copy("exif-org/canon-ixus.jpg");

    ASSERT_TRUE(CMetadataFileWriter(nullptr).WriteImage(1, file.c_str(), *Record()));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_FALSE(fs::exists(page));
    EXPECT_TRUE(fs::exists(running)) << "a running process's write is its own";
    EXPECT_TRUE(fs::exists(runningPicture)) << "a running process's export is its own";
    EXPECT_TRUE(fs::exists(foreign)) << "a name not of the program's pattern stays";
    EXPECT_TRUE(fs::exists(photo)) << "the person's photo stays";
}
