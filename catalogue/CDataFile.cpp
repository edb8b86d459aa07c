/*
 * Reads and writes binary files made of little-endian numbers, length-prefixed strings and tagged
 * picture records, through one CBinaryFile that the object owns and replaces at each open. Numbers
 * are read through ReadExact, while strings, block names and skips go through the file object's
 * own buffer. A read that comes up short sets shortRead, which stays set over later reads, so a
 * caller can read a run of fields and check once at the end. Opening a file clears it, and so do
 * the two record lookups before their first tag.
 */
#include "catalogue/CDataFile.h"

#include "catalogue/CPictureRecord.h"
#include "core/CBinaryFile.h"
#include "core/CFileOps.h"
#include "core/CStringObject.h"

#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace
{
// Passed on to CBinaryFile::Open: the Create methods use the first, the Open methods the second.
constexpr int32_t kModeWrite = 2;
constexpr int32_t kModeReadWrite = 3;

// Writes the low byte first, whatever the type: the int 0x01020304 goes out as 04 03 02 01, and
// the float 1.0 by its bit pattern as 00 00 80 3F. The size may be neither above 4, the length of
// the buffer, nor above the size of T.
template <typename T> int32_t WriteLittleEndian(CBinaryFile* file, T value, int32_t size)
{
    uint8_t bytes[4];
    uint32_t bits = 0;
    std::memcpy(&bits, &value, size_t(size));
    for (int32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(bits >> (8 * i));
    return file ? file->Write(bytes, size) : 0;
}
}

CDataFile::CDataFile(SECURITY_ATTRIBUTES* securityAttributes) : securityAttributes(securityAttributes) {}

CDataFile::~CDataFile()
{
    Close();
}

bool CDataFile::IsOpen() const
{
    return file && file->IsOpen();
}

// May be called repeatedly, as deleting null does nothing. The path and folder texts are kept.
void CDataFile::Close()
{
    delete file;
    file = nullptr;
}

// Every Open and Create method ends here. The previous file is given up first, even when the new
// one then cannot be opened.
bool CDataFile::OpenFile(const char* filePath, int32_t mode)
{
    Close();
    shortRead = false;
    // A failed open keeps the file object without a handle: reads give 0, writes write nothing.
    file = new CBinaryFile(securityAttributes);
    return filePath && *filePath && file->Open(filePath, mode, securityAttributes);
}

// Adds the missing slash to the stored folder itself, so it is added once. Folder "/data", name
// "x" and no extension give "/data/x.database"; an empty folder gives a relative path.
std::string CDataFile::NamedPath(const char* name, const char* extension)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + (name ? name : "") + "." + (extension ? extension : "database");
}

// Leaves the stored path alone, so GetPath and GetFileSize go on answering for the path set
// before; SetPath changes it.
bool CDataFile::OpenPath(const char* filePath)
{
    return OpenFile(filePath, kModeReadWrite);
}

bool CDataFile::OpenNamed(const char* name, int32_t, const char* extension)
{
    path = NamedPath(name, extension);
    return OpenFile(path.c_str(), kModeReadWrite);
}

bool CDataFile::CreatePath(const char* filePath)
{
    path = filePath ? filePath : "";
    return OpenFile(path.c_str(), kModeWrite);
}

bool CDataFile::CreateNamed(const char* name, int32_t, const char* extension)
{
    path = NamedPath(name, extension);
    return OpenFile(path.c_str(), kModeWrite);
}

// True says that the file was opened; the result of the seek is not part of it.
bool CDataFile::OpenPathAt(const char* filePath, int32_t position)
{
    path = filePath ? filePath : "";
    if (!OpenFile(path.c_str(), kModeReadWrite))
        return false;
    if (position != 0)
        Seek(position);
    return true;
}

int32_t CDataFile::Write(const void* buffer, int32_t count)
{
    return IsOpen() ? file->Write(buffer, count) : 0;
}

int32_t CDataFile::WriteInt32(int32_t value)
{
    return IsOpen() ? WriteLittleEndian(file, value, 4) : 0;
}

int32_t CDataFile::WriteFloat(float value)
{
    return IsOpen() ? WriteLittleEndian(file, value, 4) : 0;
}

int32_t CDataFile::WriteInt16(int16_t value)
{
    return IsOpen() ? WriteLittleEndian(file, value, 2) : 0;
}

int32_t CDataFile::WriteByte(uint8_t value)
{
    return Write(&value, 1);
}

int32_t CDataFile::WritePair(int32_t a, int32_t b)
{
    if (!IsOpen())
        return 0;
    return WriteInt32(a) + WriteInt32(b);
}

// All or nothing: a short read clears the whole target, so no partial value gets through. A
// negative count is refused before the memset, where it would become a huge size. When the file is
// not open the target is left untouched, which is why the number readers return 0 themselves.
bool CDataFile::ReadExact(void* target, int32_t count)
{
    if (!IsOpen() || count < 0) {
        shortRead = true;
        return false;
    }
    int32_t got = 0;
    if (count > 0 && (!file->ReadInto(target, count, &got) || got != count)) {
        std::memset(target, 0, size_t(count));
        shortRead = true;
        return false;
    }
    return true;
}

int32_t CDataFile::ReadInt32()
{
    uint8_t b[4];
    if (!ReadExact(b, 4))
        return 0;
    // The bytes are widened to unsigned first, since shifting a top byte of 0x80 or more as an int
    // would reach the sign bit.
    return int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}

float CDataFile::ReadFloat()
{
    const uint32_t bits = uint32_t(ReadInt32());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The result is not sign-extended: FF FF gives 65535, not -1, which suits the lengths read with
// it.
int32_t CDataFile::ReadInt16()
{
    uint8_t b[2];
    if (!ReadExact(b, 2))
        return 0;
    return int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8));
}

int32_t CDataFile::ReadByte()
{
    uint8_t b = 0;
    return ReadExact(&b, 1) ? b : 0;
}

// Returns a pointer into the file object's buffer, so copy the text before the next read or Close.
// Null stands for an empty string as well as for a failure; shortRead tells them apart. consumed
// counts the bytes read: 7 for a 5-byte text, 2 for an empty one.
const char* CDataFile::ReadString(int32_t* consumed)
{
    if (consumed)
        *consumed = 0;
    if (!IsOpen())
        return nullptr;
    int32_t length = ReadInt16();
    if (shortRead)
        return nullptr;
    if (consumed)
        *consumed = 2;
    if (length == 0)
        return nullptr;
    if (length > kStringLimit)
        length = kStringLimit;
    // The file object's buffer holds 100,000 bytes, so the terminator after at most
    // kStringLimit bytes fits.
    int32_t got = 0;
    BYTE* buffer = file->ReadBuffered(length, &got);
    if (consumed)
        *consumed += got;
    if (!buffer || got != length) {
        shortRead = true;
        return nullptr;
    }
    buffer[length] = 0;
    return reinterpret_cast<const char*>(buffer);
}

// A refused request returns false without setting shortRead; only a failed read sets it.
bool CDataFile::ReadBytes(int32_t count, void* target)
{
    if (!target || count < 0 || count > kReadBytesLimit)
        return false;
    return ReadExact(target, count);
}

const uint8_t* CDataFile::ReadBuffered(int32_t count)
{
    if (!IsOpen() || count < 0)
        return nullptr;
    int32_t got = 0;
    BYTE* buffer = file->ReadBuffered(count, &got);
    if (!buffer || got != count) {
        shortRead = true;
        return nullptr;
    }
    return buffer;
}

// Reads the bytes and drops them instead of seeking, because a seek past the end can succeed while
// a read there comes up short. The count has to fit the file object's buffer.
bool CDataFile::Skip(int32_t count)
{
    return count >= 0 && ReadBuffered(count) != nullptr;
}

// Reads 8 bytes, the tag and the number after it, even when the caller does not want the number.
// An earlier short read also makes the result 0, so the record lookups clear the flag first.
int32_t CDataFile::ReadTag(int32_t* value)
{
    if (!IsOpen())
        return 0;
    const int32_t tag = ReadInt32();
    const int32_t following = ReadInt32();
    if (value)
        *value = following;
    return shortRead ? 0 : tag;
}

bool CDataFile::SeekTo(int32_t position)
{
    if (!IsOpen() || position < 0)
        return false;
    file->Seek(position, true);
    return file->GetPosition() == position;
}

// 0 means either a failed seek or a successful one to the start; SeekTo tells them apart.
int32_t CDataFile::Seek(int32_t position)
{
    return SeekTo(position) ? position : 0;
}

int32_t CDataFile::SeekFromEnd(int32_t offset)
{
    return IsOpen() ? file->SeekFromEnd(offset) : 0;
}

void CDataFile::SetFolder(const char* text)
{
    folder = text ? text : "";
}

void CDataFile::SetPath(const char* text)
{
    path = text ? text : "";
}

const char* CDataFile::GetPath()
{
    return path.c_str();
}

// Measures the file at the stored path, not the open handle.
int64_t CDataFile::GetFileSize()
{
    if (path.empty())
        return 0;
    CFileOps ops(new CStringObject(path.c_str()));
    return ops.GetSize64();
}

int32_t CDataFile::Reserved()
{
    return 0;
}

// The order of these reads is the file format. They take 22 four-byte numbers and 4 single bytes,
// 92 bytes in all, and kRecordTailBytes must match that, as FindPictureRecord uses it to step over
// a record.
bool CDataFile::ReadRecordTail(CPictureRecord* r)
{
    r->entryValue = ReadInt32();
    r->findData.ftCreationTime.dwLowDateTime = DWORD(ReadInt32());
    r->findData.ftCreationTime.dwHighDateTime = DWORD(ReadInt32());
    r->findData.ftLastAccessTime.dwLowDateTime = DWORD(ReadInt32());
    r->findData.ftLastAccessTime.dwHighDateTime = DWORD(ReadInt32());
    r->findData.ftLastWriteTime.dwLowDateTime = DWORD(ReadInt32());
    r->findData.ftLastWriteTime.dwHighDateTime = DWORD(ReadInt32());
    r->findData.nFileSizeLow = DWORD(ReadInt32());
    r->findData.nFileSizeHigh = DWORD(ReadInt32());
    r->width = ReadInt32();
    r->height = ReadInt32();
    r->flagE = uint8_t(ReadByte());
    r->pixelBytes = uint32_t(ReadInt32());
    r->extraValue = ReadInt32();
    r->measureA = ReadInt32();
    r->measureB = ReadInt32();
    r->measureC = ReadInt32();
    r->measureD = ReadInt32();
    r->flagF = uint8_t(ReadByte());
    r->headerA = ReadInt32();
    r->headerB = ReadInt32();
    r->headerC = ReadInt32();
    r->tailA = ReadInt32();
    r->tailB = ReadInt32();
    r->tailFlagA = uint8_t(ReadByte());
    r->tailFlagB = uint8_t(ReadByte());
    return !shortRead;
}

namespace
{
// The name of an "FLXD" block: its length, then the bytes. Refused (false) when it does not
// fit a file name or the file ends inside it.
bool ReadBlockName(CDataFile& data, std::string& name)
{
    const int32_t length = data.ReadInt16();
    if (data.ShortRead())
        return false;
    const uint8_t* bytes = data.ReadBuffered(length);
    if (!bytes)
        return false;
    // Copied by length, since the next read may reuse the buffer and the name may contain zero
    // bytes.
    name.assign(reinterpret_cast<const char*>(bytes), size_t(length));
    return true;
}
}

// Expects the position of a record's tag. The caller owns the returned record; on failure the
// unique_ptr frees it and null is returned.
CPictureRecord* CDataFile::ReadPictureRecordAt(int32_t position)
{
    if (!IsOpen() || !SeekTo(position))
        return nullptr;
    shortRead = false;
    if (ReadTag(nullptr) != kTagFile)
        return nullptr;
    auto record = std::make_unique<CPictureRecord>();
    record->fileNumber = ReadInt32();
    record->folderNumber = ReadInt32();
    ReadByte();
    std::string name;
    if (!ReadBlockName(*this, name) || name.size() >= sizeof record->findData.cFileName)
        return nullptr;
    std::memcpy(record->findData.cFileName, name.data(), name.size());
    if (!ReadRecordTail(record.get()))
        return nullptr;
    return record.release();
}

// Walks the records from the position until folder number and name both match, ignoring case in
// the name. The caller owns the result. Any tag but kTagFile ends the search with null.
CPictureRecord* CDataFile::FindPictureRecord(int32_t position, int32_t folderNumber, const char* name)
{
    if (!IsOpen() || !SeekTo(position))
        return nullptr;
    shortRead = false;
    // Copied before the first read, because a name that came from ReadString lies in the buffer
    // those reads fill.
    const std::string wanted = name ? name : "";
    for (;;) {
        const int32_t tag = ReadTag(nullptr);
        if (tag == kTagNext) {
            ReadByte();
            return nullptr;
        }
        if (tag != kTagFile)
            return nullptr;   // "ADOE", an unknown tag or the end
        const int32_t fileNumber = ReadInt32();
        const int32_t folder = ReadInt32();
        ReadByte();
        std::string blockName;
        if (!ReadBlockName(*this, blockName))
            return nullptr;
        // A name too long for the field rules out this record only, and the search goes on; the
        // strict comparison leaves room for the terminator.
        const bool fits = blockName.size() < sizeof(WIN32_FIND_DATAA::cFileName);
        // strcasecmp stops at the first zero byte, so "a.jpg" followed by a zero and more bytes
        // would pass for "a.jpg" without the search for one.
        if (fits && folder == folderNumber && !blockName.empty() && strcasecmp(blockName.c_str(), wanted.c_str()) == 0 &&
            blockName.find('\0') == std::string::npos) {
            auto record = std::make_unique<CPictureRecord>();
            std::memcpy(record->findData.cFileName, blockName.data(), blockName.size());
            record->folderNumber = folder;
            record->fileNumber = fileNumber;
            return ReadRecordTail(record.get()) ? record.release() : nullptr;
        }
        // The name is already read, so skipping the tail leaves the file at the next record's tag.
        if (!Skip(kRecordTailBytes))
            return nullptr;
    }
}
