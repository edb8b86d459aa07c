// The import plug-in interface, host side: the plain C exports an import plug-in offers and
// the entry the host keeps for each accepted plug-in. A plug-in is built against the same
// CStringObject, CObjectList, CDibBitmap, CProgressListener and ImageInfo layouts as the
// program and is called only through their virtual operations and plain records.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <mutex>

class CDibBitmap;
class CObjectList;
class CProgressListener;
struct ColorTransformSpec;
struct ImageInfo;

// The value getMagic returns for an import plug-in.
constexpr int32_t kImportPluginMagic = 0x64190514;

extern "C" {
using PluginGetMagic = int32_t (*)();
using PluginGetVersion = int32_t (*)();
using PluginOpenImage = bool (*)(const char* path);
using PluginGetInfo = bool (*)(int32_t* width, int32_t* height);
using PluginDecode = bool (*)(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour);
using PluginHasExif = ImageInfo* (*)(const char* path, uint8_t* buffer, uint32_t capacity);
using PluginGetNumSupportedExtensions = int32_t (*)();
using PluginGetSupportedExtensions = CObjectList* (*)();
using PluginSetProgressValue = int32_t (*)(CProgressListener* listener);
using PluginGetVersionString = const char* (*)();
using PluginIsRawFormat = int32_t (*)();
using PluginGetCameraList = CObjectList* (*)();
using PluginLoadDll = int32_t (*)(const char* folder);
}

struct ImportPluginEntry
{
    HMODULE module = nullptr;
    // Made by the plug-in's own code: destroyed through its virtual destructor, before the
    // library is released.
    CObjectList* extensions = nullptr;
    PluginGetVersion getVersion = nullptr;
    PluginOpenImage openImage = nullptr;
    PluginGetInfo getInfo = nullptr;
    PluginDecode decode = nullptr;
    PluginHasExif hasExif = nullptr;
    PluginGetNumSupportedExtensions getNumSupportedExtensions = nullptr;
    PluginGetSupportedExtensions getSupportedExtensions = nullptr;
    PluginSetProgressValue setProgressValue = nullptr;
    PluginGetVersionString getVersionString = nullptr;
    PluginIsRawFormat isRAWFormat = nullptr;
    PluginGetCameraList getCameraList = nullptr;
    PluginLoadDll load_dll = nullptr;
    // A plug-in keeps one current file for all its exports: every sequence of calls that
    // belongs together (open, then decode) holds this lock.
    std::mutex lock;
};
