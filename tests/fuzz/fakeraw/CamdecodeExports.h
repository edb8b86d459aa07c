// The camera-raw plug-in's exports, for the programs that build the plug-in in and call it
// directly (with the stand-in LibRaw beside it).
#pragma once

#include "imaging/ImportPluginEntry.h"   // the classes the exports name

#include <cstdint>

extern "C" {
int32_t load_dll(const char* folder);
bool openImage(const char* path);
bool getInfo(int32_t* width, int32_t* height);
bool decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour);
ImageInfo* hasExif(const char* path, uint8_t* buffer, uint32_t capacity);
int32_t setProgressValue(CProgressListener* listener);
CObjectList* getCameraList();
const char* getVersionString();
}
