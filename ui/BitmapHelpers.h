// Free functions over GDI bitmaps that spare callers the memory-device-context steps: copy
// one bitmap into another, stretch onto a bitmap or a device context, copy with a raster
// operation, turn by any angle; and the quarter-turn and mirror of raw pixel buffers.
// They keep no state and never take ownership of the handles they are given.
#pragma once

#include "platform/Gdi.h"

#include <cstdint>

class CWorkerPool;

// Copies the whole source bitmap into the target bitmap at (x, y), SRCCOPY.
void BlitBitmap(HDC hdc, HBITMAP source, HBITMAP target, int16_t x, int16_t y);
// Stretches a source rectangle onto a target rectangle of another bitmap, HALFTONE.
void StretchBitmapToBitmap(HDC hdc, HBITMAP source, HBITMAP target, int16_t destX, int16_t destY, int destWidth,
                           int destHeight, int srcX, int srcY, int srcWidth, int srcHeight);
// Stretches the whole source bitmap onto the whole target bitmap as StretchBitmapToBitmap
// does; with a pool in bands of target rows, on its threads beside the calling thread (the
// same pixels). Returns when every band is done.
void StretchBitmapInBands(HBITMAP source, HBITMAP target, CWorkerPool* pool);
// Stretches a bitmap rectangle onto the device context; leaves it in HALFTONE mode.
void StretchBitmapToDC(HDC hdc, HBITMAP bitmap, int16_t destX, int16_t destY, int destWidth, int destHeight, int srcX,
                       int srcY, int srcWidth, int srcHeight);
// Copies the whole bitmap onto the device context at (x, y) with the raster operation.
void BitBltBitmap(HDC hdc, HBITMAP bitmap, int16_t x, int16_t y, DWORD rop);
// Repaints one area of the device context from the same area of a full-size bitmap.
void BlitBitmapRect(HDC hdc, HBITMAP bitmap, int16_t x, int16_t y, int width, int height, DWORD rop);
// A new bitmap (the caller's) holding the source turned by the angle, the uncovered corners
// in the background colour; null when it cannot be made.
HBITMAP RotateBitmap(HBITMAP source, float angle, COLORREF background);

// Turns a buffer of width x height pixels of bytesPerPixel bytes by `turns` quarter turns
// into target (target rows are newWidth pixels long after an odd number of turns). Source
// and target may be the same buffer. Only the first three bytes of each pixel are written;
// with the swap flag the first and third bytes trade places.
void RotatePixelsQuarter(const uint8_t* source, uint8_t* target, int bytesPerPixel, int width, int height,
                         int newWidth, int newHeight, int turns, bool swap);
// Writes source pixel i to target position width x height - 1 - i (a half turn); first
// three bytes per pixel, swapped when asked.
void MirrorPixels(const uint8_t* source, uint8_t* target, int bytesPerPixel, int width, int height, bool swap);
