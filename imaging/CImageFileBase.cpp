/*
 * Implements two run-length codecs with opposite sign rules: the PackBits unpackers take a
 * negative header as a run and others as literals, while the Rle pair uses positive counts for
 * runs and negative ones for literals. The memory decoders without a source length delegate to the
 * checked ones with SIZE_MAX, so each in-memory expansion is written once. Both packing methods
 * feed one state machine and differ only in where finished packets go. Nothing is kept between
 * calls.
 */
#include "imaging/CImageFileBase.h"

#include "core/CBinaryFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

CImageFileBase::~CImageFileBase() = default;

const uint8_t* CImageFileBase::UnpackBitsFromMemory(const uint8_t* source, uint8_t* destination,
                                                    size_t length)
{
    // The caller vouches for the source: no end to check against.
    return source + UnpackBitsChecked(source, SIZE_MAX, destination, length);
}

ptrdiff_t CImageFileBase::UnpackBitsChecked(const uint8_t* source, size_t sourceLength,
                                            uint8_t* destination, size_t length)
{
    size_t at = 0;
    size_t produced = 0;
    while (produced < length) {
        if (at >= sourceLength)
            return -1;
        // A header n of 0 to 127 is followed by n + 1 literal bytes, one of -1 to -127 by a byte
        // to repeat 1 - n times; -128 yields nothing. So 02 41 42 43 gives three literals, and FE
        // 41 gives 41 three times.
        const int n = int8_t(source[at++]);
        if (n >= 0) {
            const size_t count = size_t(n) + 1;
            // at never exceeds sourceLength, so this subtraction cannot wrap.
            if (sourceLength - at < count)
                return -1;
            // A packet may hold more than is still wanted. The output is cut, but the whole packet
            // is consumed, so the returned count ends on a packet boundary.
            const size_t take = std::min(count, length - produced);
            std::memcpy(destination + produced, source + at, take);
            at += count;
            produced += take;
        } else if (n != -128) {
            if (at >= sourceLength)
                return -1;
            const size_t take = std::min(size_t(1 - n), length - produced);
            std::memset(destination + produced, source[at++], take);
            produced += take;
        }
    }
    return ptrdiff_t(at);
}

bool CImageFileBase::UnpackBitsFromStream(CBinaryFile* file, uint8_t* destination,
                                          size_t length)
{
    if (file == nullptr)
        return false;
    // Holds the largest literal packet, 127 + 1 bytes. Reading through it moves the file past the
    // whole packet even when only part of it fits the destination.
    uint8_t literal[128];
    size_t produced = 0;
    while (produced < length) {
        uint8_t header = 0;
        if (!file->Read(&header, 1))
            return false;
        const int n = int8_t(header);
        if (n >= 0) {
            const size_t count = size_t(n) + 1;
            if (!file->Read(literal, int32_t(count)))
                return false;
            const size_t take = std::min(count, length - produced);
            std::memcpy(destination + produced, literal, take);
            produced += take;
        } else if (n != -128) {
            uint8_t value = 0;
            if (!file->Read(&value, 1))
                return false;
            const size_t take = std::min(size_t(1 - n), length - produced);
            std::memset(destination + produced, value, take);
            produced += take;
        }
    }
    return true;
}

namespace {

// The packing state machine; Emit receives each finished packet.
template <typename Emit>
void PackBits(const uint8_t* data, size_t length, Emit emit)
{
    // Room for a header, 128 literals and 2 more: fill is at most 129 when a byte is taken, and a
    // pair can add two before the full packet is sent.
    uint8_t buffer[131];
    size_t fill = 1;          // buffer[0] is the pending literal packet's header
    // A leading 0xFF also equals -1, which works because repeat starts at 0: it becomes 1, just as
    // for any other first byte.
    int previous = -1;        // compared with each byte taken as a signed value
    size_t repeat = 0;

    auto flushLiterals = [&]() {
        if (fill > 1) {
            // fill counts the header too, so fill - 1 literals need the header fill - 2: three
            // literals leave fill at 4 and send 2.
            buffer[0] = uint8_t(fill - 2);
            emit(buffer, fill);
            fill = 1;
        }
    };
    auto emitRun = [&](size_t count, uint8_t value) {
        while (count > 0) {
            const uint8_t packet[2] = {uint8_t(count <= 128 ? 0x80 + count - 1 : 0xFF), value};
            emit(packet, 2);
            count = count > 128 ? count - 128 : 0;
        }
    };

    for (size_t i = 0; i < length; ++i) {
        const int b = int8_t(data[i]);
        if (b == previous) {
            ++repeat;
            continue;
        }
        const uint8_t prevByte = uint8_t(previous);
        // A different byte settles the ones before it. One or two equal bytes join the literals;
        // three or more become a run, and the pending literals must go out first to keep the data
        // in order.
        if (repeat == 1) {
            buffer[fill++] = prevByte;
        } else if (repeat == 2) {
            buffer[fill++] = prevByte;
            buffer[fill++] = prevByte;
        } else if (repeat >= 3) {
            flushLiterals();
            emitRun(repeat, prevByte);
        }
        // Sends a full packet of 128 literals and moves the one or two left over to the front:
        // with fill at 131, two bytes move and fill becomes 3.
        if (fill > 129) {
            buffer[0] = 127;
            emit(buffer, 129);
            const size_t rest = fill - 129;
            std::memmove(buffer + 1, buffer + 129, rest);
            fill -= 128;
        }
        previous = b;
        repeat = 1;
    }
    // The loop leaves its last byte or run pending. A single byte joins the literals; a pair goes
    // to emitRun here, unlike one in the middle. Empty input has repeat 0 and fill 1, so nothing
    // is emitted.
    if (repeat < 2) {
        if (repeat == 1)
            buffer[fill++] = uint8_t(previous);
        if (fill > 129) {
            buffer[0] = 127;
            emit(buffer, 129);
            std::memmove(buffer + 1, buffer + 129, fill - 129);
            fill -= 128;
        }
        flushLiterals();
    } else {
        flushLiterals();
        emitRun(repeat, uint8_t(previous));
    }
}

} // namespace

size_t CImageFileBase::PackBitsToMemory(const uint8_t* data, size_t length, uint8_t* destination)
{
    size_t written = 0;
    PackBits(data, length, [&](const uint8_t* packet, size_t size) {
        // packet points into PackBits' working memory, which is reused after this call, so the
        // bytes must be copied now.
        std::memcpy(destination + written, packet, size);
        written += size;
    });
    return written;
}

void CImageFileBase::PackBitsToStream(const uint8_t* data, size_t length, CBinaryFile* file)
{
    if (file == nullptr)
        return;
    PackBits(data, length, [&](const uint8_t* packet, size_t size) {
        file->Write(packet, int32_t(size));
    });
}

size_t CImageFileBase::RleEncode(const uint8_t* source, uint8_t* destination, size_t length)
{
    size_t out = 0;
    size_t i = 0;
    while (i < length) {
        size_t run = 1;
        // Stops at 127, the largest count that a positive signed header byte can hold.
        while (i + run < length && run < 127 && source[i + run] == source[i])
            ++run;
        if (run >= 2) {
            destination[out++] = uint8_t(run);
            destination[out++] = source[i];
            i += run;
            continue;
        }
        // A literal stretch grows until a byte equals the two before it (a run of three
        // starts there), then gives back the bytes that begin that run.
        size_t end = i + 1;
        while (end < length && end - i < 127) {
            if (end >= i + 2 && source[end] == source[end - 1] && source[end] == source[end - 2])
                break;
            ++end;
        }
        // The first byte is never given back, so count is at least 1 and the outer loop advances.
        // For A B C C C the scan stops at the last C and steps back to the first, which writes FE
        // A B and then 03 C.
        while (end < length && end - i > 1 && source[end - 1] == source[end])
            --end;
        const size_t count = end - i;
        destination[out++] = uint8_t(-int(count));
        std::memcpy(destination + out, source + i, count);
        out += count;
        i = end;
    }
    return out;
}

size_t CImageFileBase::RleDecode(const uint8_t* source, uint8_t* destination, size_t length)
{
    return size_t(RleDecodeChecked(source, SIZE_MAX, destination, length));
}

ptrdiff_t CImageFileBase::RleDecodeChecked(const uint8_t* source, size_t sourceLength,
                                           uint8_t* destination, size_t length)
{
    size_t used = 0;
    size_t produced = 0;
    while (produced < length) {
        if (used >= sourceLength)
            return -1;
        // Header 3 repeats the next byte three times, FE (-2) is followed by two literals, and 0
        // is skipped without output.
        const int c = int8_t(source[used++]);
        if (c >= 1) {
            if (used >= sourceLength)
                return -1;
            const size_t take = std::min(size_t(c), length - produced);
            std::memset(destination + produced, source[used++], take);
            produced += take;
        } else if (c < 0) {
            const size_t count = size_t(-c);
            if (sourceLength - used < count)
                return -1;
            const size_t take = std::min(count, length - produced);
            std::memcpy(destination + produced, source + used, take);
            used += count;
            produced += take;
        }
    }
    return ptrdiff_t(used);
}
