/*
 * Wraps one file handle for reading and writing raw blocks and numbers. Reads go through ReadInto,
 * which advances the tracked position by the bytes received; the typed readers build their numbers
 * from single bytes. Writes go through Write, which leaves the position to the typed writers. The
 * tracked position is separate from the system's file pointer, so SeekFromEnd, GetSize and a Seek
 * without update move only the latter. Without an open file, reads deliver nothing and writes
 * store nothing.
 */
#include "core/CBinaryFile.h"

#include <cstring>
#include <new>

CBinaryFile::CBinaryFile(SECURITY_ATTRIBUTES* securityAttributesIn)
    : buffer(new BYTE[100000]), securityAttributes(securityAttributesIn)
{
}

CBinaryFile::CBinaryFile(const char* path, int32_t modeIn, SECURITY_ATTRIBUTES* securityAttributesIn)
    : CBinaryFile(securityAttributesIn)
{
    // Virtual calls here reach this class's own versions, even for a derived object. GetSize
    // leaves the file pointer at the end, so Seek must rewind it before the first read.
    if (Open(path, modeIn, securityAttributesIn)) {
        storedSize = GetSize();
        Seek(0, true);
    } else {
        storedSize = -1;
    }
}

CBinaryFile::~CBinaryFile()
{
    Close();
    delete[] buffer;
}

bool CBinaryFile::Open(const char* path, int32_t modeIn, SECURITY_ATTRIBUTES* securityAttributesIn)
{
    Close();  // a second Open must not leak the first file
    DWORD access = 0, share = 0, disposition = 0;
    switch (modeIn) {
    case 1: access = GENERIC_READ; share = FILE_SHARE_READ; disposition = OPEN_EXISTING; break;
    case 2: access = GENERIC_WRITE; share = FILE_SHARE_WRITE; disposition = CREATE_ALWAYS; break;
    case 3:
        access = GENERIC_ALL;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        disposition = OPEN_ALWAYS;
        break;
    // An unknown mode fails only after Close, so an earlier file is no longer open.
    default: return false;
    }
    mode = modeIn;
    position = 0;
    file = CreateFileA(path, access, share, securityAttributesIn, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
}

bool CBinaryFile::Close()
{
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    return true;
}

bool CBinaryFile::ReadInto(void* target, int32_t count, int32_t* bytesRead)
{
    DWORD got = 0;
    bool ok = file != INVALID_HANDLE_VALUE && count >= 0 && target &&
              ReadFile(file, target, static_cast<DWORD>(count), &got, nullptr);
    position += static_cast<int32_t>(got);
    if (bytesRead)
        *bytesRead = static_cast<int32_t>(got);
    // A short read returns false, although its bytes are in the target and counted in the
    // position.
    return ok && static_cast<int32_t>(got) == count;
}

bool CBinaryFile::Read(void* target, int32_t count)
{
    return ReadInto(target, count, nullptr);
}

BYTE* CBinaryFile::ReadBuffered(int32_t count, int32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (file == INVALID_HANDLE_VALUE || count < 0)
        return nullptr;
    if (count > bufferCapacity) {
        // The larger buffer is allocated before the old one is freed, so a failed allocation
        // leaves buffer and capacity as they were. Old contents are not carried over, and pointers
        // returned earlier become invalid.
        BYTE* larger = new (std::nothrow) BYTE[static_cast<size_t>(count)];
        if (!larger)
            return nullptr;
        delete[] buffer;
        buffer = larger;
        bufferCapacity = count;
    }
    ReadInto(buffer, count, bytesRead);
    return buffer;
}

int32_t CBinaryFile::ReadValue(void* target, int32_t count)
{
    // Zeroing first makes bytes missing at the end of the file read as 0: ReadInt32 with only 34
    // 12 left returns 0x1234.
    std::memset(target, 0, static_cast<size_t>(count));
    int32_t got = 0;
    ReadInto(target, count, &got);
    return got;
}

BYTE CBinaryFile::ReadByte()
{
    BYTE value = 0;
    ReadValue(&value, 1);
    return value;
}

int32_t CBinaryFile::ReadInt32()
{
    BYTE bytes[4];
    ReadValue(bytes, 4);
    // Bytes 78 56 34 12 give 0x12345678 whatever the host's byte order; the swap flag does not
    // affect reads.
    return static_cast<int32_t>(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                                (uint32_t(bytes[3]) << 24));
}

int16_t CBinaryFile::ReadInt16()
{
    BYTE bytes[2];
    ReadValue(bytes, 2);
    return static_cast<int16_t>(uint16_t(bytes[0]) | (uint16_t(bytes[1]) << 8));
}

float CBinaryFile::ReadFloat()
{
    const uint32_t bits = static_cast<uint32_t>(ReadInt32());
    float value;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

int32_t CBinaryFile::Write(const void* source, int32_t count)
{
    if (file == INVALID_HANDLE_VALUE || !source || count <= 0)
        return 0;
    DWORD written = 0;
    WriteFile(file, source, static_cast<DWORD>(count), &written, nullptr);
    return static_cast<int32_t>(written);
}

int32_t CBinaryFile::WriteText(const char* text)
{
    return text ? Write(text, static_cast<int32_t>(std::strlen(text))) : 0;
}

int32_t CBinaryFile::Seek(int32_t offset, bool updatePosition)
{
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD at = SetFilePointer(file, offset, nullptr, FILE_BEGIN);
        if (updatePosition && at != INVALID_SET_FILE_POINTER)
            position = static_cast<int32_t>(at);
    }
    return offset;
}

int32_t CBinaryFile::SeekFromEnd(int32_t offset)
{
    if (file != INVALID_HANDLE_VALUE)
        SetFilePointer(file, offset, nullptr, FILE_END);
    return offset;
}

int32_t CBinaryFile::GetSize()
{
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    const DWORD end = SetFilePointer(file, 0, nullptr, FILE_END);
    return end == INVALID_SET_FILE_POINTER ? -1 : static_cast<int32_t>(end);
}

int32_t CBinaryFile::GetStoredSize()
{
    return storedSize;
}

int32_t CBinaryFile::GetPosition()
{
    return position;
}

void CBinaryFile::SetByteSwap(bool flag)
{
    byteSwap = flag;
}

uint32_t CBinaryFile::Swap32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

uint16_t CBinaryFile::Swap16(uint16_t value)
{
    // The left shift happens in int, so the cast must drop the extra high byte: 0x1234 gives
    // 0x123412, then 0x3412.
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

int32_t CBinaryFile::WriteByte(BYTE value)
{
    position += Write(&value, 1);
    return position;
}

int32_t CBinaryFile::WriteInt16(int16_t value)
{
    uint16_t bits = static_cast<uint16_t>(value);
    if (byteSwap)
        bits = Swap16(bits);
    const BYTE bytes[2] = {BYTE(bits & 0xFF), BYTE(bits >> 8)};
    position += Write(bytes, 2);
    return position;
}

int32_t CBinaryFile::WriteInt32(int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    if (byteSwap)
        bits = Swap32(bits);
    // The low byte goes first, so 0x11223344 is stored as 44 33 22 11, or as 11 22 33 44 when
    // swapped above.
    const BYTE bytes[4] = {BYTE(bits & 0xFF), BYTE((bits >> 8) & 0xFF), BYTE((bits >> 16) & 0xFF), BYTE(bits >> 24)};
    position += Write(bytes, 4);
    return position;
}
