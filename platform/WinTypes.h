// The basic Windows types and constants that the platform layer's calls take and return.
// Our own declarations with our own values; only what the program uses.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int;
using BOOLEAN = uint8_t;
using CHAR = char;
using WCHAR = char16_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD64 = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using COLORREF = DWORD;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// Handles are opaque pointers to the layer's own objects; distinct tag types keep them apart.
#define TOVIX_DECLARE_HANDLE(name) struct name##__; using name = name##__*
// The tag structs are never defined here, so a handle cannot be dereferenced. An HWND converts to
// HANDLE (void*) without a cast, but not to HMENU.
TOVIX_DECLARE_HANDLE(HWND);
TOVIX_DECLARE_HANDLE(HINSTANCE);
TOVIX_DECLARE_HANDLE(HMENU);
TOVIX_DECLARE_HANDLE(HICON);
TOVIX_DECLARE_HANDLE(HCURSOR_);
TOVIX_DECLARE_HANDLE(HDC);
TOVIX_DECLARE_HANDLE(HGDIOBJ_);
TOVIX_DECLARE_HANDLE(HDROP);
TOVIX_DECLARE_HANDLE(HKEY);
TOVIX_DECLARE_HANDLE(HRSRC);
TOVIX_DECLARE_HANDLE(HGLOBAL_);
TOVIX_DECLARE_HANDLE(HDWP);
TOVIX_DECLARE_HANDLE(HMONITOR);
using HANDLE = void*;
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGLOBAL = HANDLE;
using LPHANDLE = HANDLE*;
// GDI objects share one handle type so that SelectObject and DeleteObject take any of them.
using HGDIOBJ = void*;
using HBITMAP = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HPEN = HGDIOBJ;
using HFONT = HGDIOBJ;
using HRGN = HGDIOBJ;
using HPALETTE = HGDIOBJ;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

struct POINT { LONG x; LONG y; };
struct SIZE { LONG cx; LONG cy; };
// The right and bottom edges lie just outside the rectangle, so the width is right - left: 10 to
// 30 is 20 wide.
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;
using LPSIZE = SIZE*;

// 100-nanosecond intervals since 1601-01-01 UTC, split in two halves as on Windows.
struct FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; };
struct SYSTEMTIME {
    WORD wYear; WORD wMonth; WORD wDayOfWeek; WORD wDay;
    WORD wHour; WORD wMinute; WORD wSecond; WORD wMilliseconds;
};

// The halves overlay QuadPart, low half first, which fits a little-endian machine. HighPart is
// signed because it carries the sign: a QuadPart of -1 reads as LowPart 0xFFFFFFFF and HighPart
// -1.
union LARGE_INTEGER {
    struct { DWORD LowPart; LONG HighPart; } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct { DWORD LowPart; DWORD HighPart; } u;
    ULONGLONG QuadPart;
};

// Red is in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Qt's QRgb has red and blue the other
// way round, so the two cannot be exchanged unconverted.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
constexpr WORD LOWORD(DWORD_PTR v) { return WORD(v & 0xFFFF); }
// Takes bits 16 to 31, not the top of a 64-bit value; anything above bit 31 is dropped.
constexpr WORD HIWORD(DWORD_PTR v) { return WORD((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(DWORD_PTR v) { return BYTE(v & 0xFF); }
constexpr BYTE HIBYTE(DWORD_PTR v) { return BYTE((v >> 8) & 0xFF); }
// The high word is widened to unsigned before the shift; as a plain WORD it would become a signed
// int, and 0x8000 would be shifted into its sign bit.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return DWORD(lo) | (DWORD(hi) << 16); }
// MAKELONG's result is unsigned, so the upper half of a 64-bit LPARAM is zero even when a packed
// coordinate is negative.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return LPARAM(MAKELONG(lo, hi)); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return WPARAM(MAKELONG(lo, hi)); }
// The cast to SHORT brings back the sign: -5 is packed as 0xFFFB, which LOWORD alone would read as
// 65531. Coordinates left of or above the origin depend on it.
constexpr int GET_X_LPARAM(LPARAM lp) { return int(SHORT(LOWORD(DWORD_PTR(lp)))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return int(SHORT(HIWORD(DWORD_PTR(lp)))); }
