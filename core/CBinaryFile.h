// A file read or written sequentially, with typed reads (little-endian, as stored) and typed
// writes (byte-swapped to big-endian while the swap flag is set).
//
// Modes: 1 reads an existing file; 2 creates the file anew for writing (an existing file is
// replaced); 3 opens or creates it for reading and writing.
#pragma once

#include "platform/Kernel.h"

#include <cstdint>

class CBinaryFile
{
public:
    explicit CBinaryFile(SECURITY_ATTRIBUTES* securityAttributes);
    CBinaryFile(const char* path, int32_t mode, SECURITY_ATTRIBUTES* securityAttributes);
    CBinaryFile(const CBinaryFile&) = delete;
    CBinaryFile& operator=(const CBinaryFile&) = delete;

    virtual ~CBinaryFile();
    // Opens the file (closing one that is open first); true when it is open. Position 0.
    virtual bool Open(const char* path, int32_t mode, SECURITY_ATTRIBUTES* securityAttributes);
    virtual bool Close();
    // True when all `count` bytes were read; `bytesRead` receives how many were.
    virtual bool ReadInto(void* buffer, int32_t count, int32_t* bytesRead);
    virtual bool Read(void* buffer, int32_t count);
    // Reads into the object's own buffer (grown to `count` when smaller) and returns it, also
    // after a short read; null only when no file is open.
    virtual BYTE* ReadBuffered(int32_t count, int32_t* bytesRead);
    virtual BYTE ReadByte();
    virtual int32_t ReadInt32();
    virtual int16_t ReadInt16();
    virtual float ReadFloat();
    // Bytes written (0 without a file or a buffer); the position does not change.
    virtual int32_t Write(const void* buffer, int32_t count);
    virtual int32_t WriteText(const char* text);
    virtual int32_t Seek(int32_t offset, bool updatePosition);
    virtual int32_t SeekFromEnd(int32_t offset);
    // Moves the file pointer to the end and returns that position.
    virtual int32_t GetSize();
    virtual int32_t GetStoredSize();
    virtual int32_t GetPosition();
    virtual void SetByteSwap(bool flag);
    virtual uint32_t Swap32(uint32_t value);
    virtual uint16_t Swap16(uint16_t value);
    // Each returns the new position.
    virtual int32_t WriteByte(BYTE value);
    virtual int32_t WriteInt16(int16_t value);
    virtual int32_t WriteInt32(int32_t value);

    bool IsOpen() const { return file != INVALID_HANDLE_VALUE; }

protected:
    int32_t storedSize = -1;
    int32_t position = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    int32_t bufferCapacity = 100000;
    BYTE* buffer = nullptr;
    int32_t mode = 0;
    bool byteSwap = false;
    SECURITY_ATTRIBUTES* securityAttributes = nullptr;

private:
    // Reads `count` bytes into `target`; the count read (the rest of `target` is zeroed).
    int32_t ReadValue(void* target, int32_t count);
};
