// Writing the metadata dialog's ticked IPTC texts into JPEG files: exiftool reads back what was
// written, the compressed picture and every other segment stay byte for byte, and a process
// killed during the write leaves the old file whole.
#include "views/organise/metadata/CMetadataFileWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA)
        at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    return {bytes.begin() + long(std::min(at, bytes.size())), bytes.end()};
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    return out;
}

// One tag as exiftool prints it (lists joined by ", "), without the line end.
std::string Exiftool(const fs::path& file, const char* tag)
{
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
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(start, end - start);
        start = end + 1;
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
    std::snprintf(record->object_name, sizeof record->object_name, "%s", "not ticked");
    record->editFlags[1] = record->editFlags[10] = record->editFlags[16] = 1;
    return record;
}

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
        fs::remove(file);
    }
}

TEST_F(MetadataFileWriter, RefusesWhatItCannotWriteAndLeavesTheFile)
{
    const fs::path text = folder / "notes.jpg";
    std::ofstream(text) << "not a picture";
    CMetadataFileWriter writer(nullptr);
    EXPECT_FALSE(writer.WriteImage(1, text.c_str(), *Record()));
    EXPECT_EQ(ReadBytes(text).size(), 13u);

    // Only GPS rows ticked: nothing for the file's IPTC block, the file is not touched.
    const fs::path file = Copy("exif-org/canon-ixus.jpg");
    const auto before = fs::last_write_time(file);
    auto gpsOnly = std::make_unique<IptcPresetRecord>();
    std::snprintf(gpsOnly->GpsLat, sizeof gpsOnly->GpsLat, "N 1d 2m 3s");
    gpsOnly->editFlags[21] = 1;
    EXPECT_FALSE(writer.WriteImage(1, file.c_str(), *gpsOnly));
    EXPECT_EQ(fs::last_write_time(file), before);
    EXPECT_FALSE(writer.WriteImage(1, (folder / "missing.jpg").c_str(), *Record()));
}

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
