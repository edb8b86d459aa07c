/*
 * Checks the two checksum classes against fixed values and against independent implementations:
 * OpenSSL and the md5sum tool for CMd5, Python's zlib for CCrc32. Inputs are built or read first,
 * hashed here and hashed again by the other side, and the two results must agree. HexDigest takes
 * a NUL-terminated text and answers in upper case, so its inputs are kept free of NUL bytes and
 * the other digests are brought to the same case. The external tools must be installed for the
 * tests to pass.
 */
#include "core/CCrc32.h"
#include "core/CMd5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs a command and returns its standard output; fails the test when it does not succeed.
std::string RunTool(const std::string& command)
{
    std::string output;
    // popen passes the command to a shell, so callers quote the paths in it.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run: " << command;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // The pipe is read to its end first; pclose then waits for the command and gives its exit
    // status, 0 for success.
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << "command failed (is the tool installed?): " << command;
    return output;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string OpenSslMd5(const std::string& bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_md5(), nullptr), 1);
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: 0xD4 gives D, then 4.
        hex += kDigits[md[i] >> 4];
        hex += kDigits[md[i] & 15];
    }
    return hex;
}

// Random text without NUL bytes (the digest takes NUL-terminated texts).
std::string RandomText(std::mt19937& rng, size_t length)
{
    std::uniform_int_distribution<int> byte(1, 255);
    std::string text(length, ' ');
    for (char& c : text)
        c = static_cast<char>(byte(rng));
    return text;
}

std::filesystem::path ScratchDir()
{
    auto dir = std::filesystem::path(TOVIX_BINARY_DIR) / "test-scratch" / "checksum";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

TEST(CMd5, KnownDigests)
{
    CMd5 md5;
    EXPECT_STREQ(md5.HexDigest(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_STREQ(md5.HexDigest("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_STREQ(md5.HexDigest("The quick brown fox jumps over the lazy dog"),
                 "9E107D9D372BB6826BD81D3542A419D6");
    // Digests are case-sensitive in their input; the second call overwrites the first text.
    const char* first = md5.HexDigest("/Photos/A.jpg");
    // Kept as a copy, since the next call returns the same buffer. EXPECT_EQ on the two char
    // pointers compares addresses, not texts.
    std::string kept = first;
    const char* second = md5.HexDigest("/photos/a.jpg");
    EXPECT_EQ(first, second);
    EXPECT_NE(kept, std::string(second));
}

TEST(CMd5, AgreesWithOpenSslAcrossBlockBoundaries)
{
    std::mt19937 rng(1234);
    CMd5 md5;
    // Lengths around the 56- and 64-byte padding boundaries, then larger random ones.
    std::vector<size_t> lengths = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129};
    std::uniform_int_distribution<size_t> size(0, 200000);
    for (int i = 0; i < 20; ++i)
        lengths.push_back(size(rng));
    // Padding takes at least nine bytes, a marker and an eight-byte length: 55 bytes still fit one
    // 64-byte block, 56 need a second, and 120 need a third.
    for (size_t length : lengths) {
        std::string text = RandomText(rng, length);
        EXPECT_EQ(md5.HexDigest(text.c_str()), OpenSslMd5(text)) << "length " << length;
    }
}

TEST(CMd5, AgreesWithMd5sumOnFiles)
{
    const std::filesystem::path files[] = {
        std::filesystem::path(TOVIX_SOURCE_DIR) / "CMakeLists.txt",
        std::filesystem::path(TOVIX_SOURCE_DIR) / "core" / "CMd5.cpp",
        std::filesystem::path(TOVIX_SOURCE_DIR) / "tests" / "core" / "ChecksumTest.cpp",
    };
    CMd5 md5;
    for (const auto& file : files) {
        std::string content = ReadFile(file);
        // ReadFile gives an empty string for a file it cannot open, so this catches a wrong path.
        ASSERT_FALSE(content.empty()) << file;
        ASSERT_EQ(content.find('\0'), std::string::npos) << file;
        std::string sum = RunTool("md5sum '" + file.string() + "'").substr(0, 32);
        // md5sum prints lower-case digits. The cast to unsigned char is needed because toupper is
        // undefined for most negative values.
        for (char& c : sum)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(md5.HexDigest(content.c_str()), sum) << file;
    }
}

TEST(CCrc32, CheckValueAndEmptyInput)
{
    CCrc32 crc;
    const char check[] = "123456789";
    EXPECT_EQ(crc.Compute(check, 9), 0xFC891918u);
    EXPECT_EQ(crc.Compute(check, 9), 0xFC891918u);   // no state kept between calls
    // A length of zero or less, or a null buffer, gives 0.
    EXPECT_EQ(crc.Compute(check, 0), 0u);
    EXPECT_EQ(crc.Compute(check, -5), 0u);
    EXPECT_EQ(crc.Compute(nullptr, 3), 0u);
}

TEST(CCrc32, AgreesWithZlibOnRandomBuffers)
{
    // zlib computes the bit-reflected CRC-32 with the same polynomial, start and final
    // values: reflecting every input byte and the result gives this CRC.
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> size(1, 100000);
    auto dir = ScratchDir();
    // The table reverses the bits of each byte, so 1 becomes 128, and the last line reverses the
    // 32-bit result the same way.
    std::string script =
        "import sys, zlib\n"
        "rev = bytes(int(f'{b:08b}'[::-1], 2) for b in range(256))\n"
        "for name in sys.argv[1:]:\n"
        "    data = open(name, 'rb').read().translate(rev)\n"
        "    c = zlib.crc32(data)\n"
        "    print(int(f'{c:032b}'[::-1], 2))\n";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // python3 reads it.
    std::ofstream(dir / "crc.py") << script;

    CCrc32 crc;
    std::vector<uint32_t> ours;
    std::string command = "python3 '" + (dir / "crc.py").string() + "'";
    for (int i = 0; i < 12; ++i) {
        std::vector<uint8_t> data(static_cast<size_t>(size(rng)));
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(byte(rng));
        auto path = dir / ("buffer" + std::to_string(i) + ".bin");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        ours.push_back(crc.Compute(data.data(), static_cast<int32_t>(data.size())));
        // The paths follow the order of ours, and the script prints one number for each, so the
        // results pair up by position.
        command += " '" + path.string() + "'";
    }
    std::istringstream theirs(RunTool(command));
    for (size_t i = 0; i < ours.size(); ++i) {
        uint64_t value = 0;
        ASSERT_TRUE(theirs >> value) << "python3 gave too few values";
        EXPECT_EQ(ours[i], value) << "buffer " << i;
    }
}
