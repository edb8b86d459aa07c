/*
 * Keeps layout values beside the pixels without interpreting them: a setter overwrites, a getter
 * reads back, and the picture stays untouched.
 */
#include "ui/CThumbnailBitmap.h"

CThumbnailBitmap::CThumbnailBitmap(int32_t width, int32_t height, bool flip) : CDibBitmap(width, height, flip) {}

void CThumbnailBitmap::SetPair(int32_t a, int32_t b)
{
    pair[0] = a;
    pair[1] = b;
}

void CThumbnailBitmap::GetPair(int32_t* a, int32_t* b)
{
    // Either pointer may be null when only one value is wanted.
    if (a) *a = pair[0];
    if (b) *b = pair[1];
}

void CThumbnailBitmap::SetFlag(uint8_t value) { flag = value; }
uint8_t CThumbnailBitmap::GetFlag() { return flag; }
void CThumbnailBitmap::SetIndex(int32_t value) { index = value; }
int32_t CThumbnailBitmap::GetIndex() { return index; }
