// The bus codes the application object answers and posts, shared by its source files
// (CTovixApp*.cpp); nothing outside app/ includes this.
#pragma once

#include <cstdint>

namespace bus {
// The namespace bus also holds codes from core/BusCodes.h, so a name used there cannot be defined
// again here. These are plain constants, not an enum: the compiler accepts two names with one
// number, so compare a new value with the whole list, which is not sorted.
constexpr int32_t kSettings = 47;
constexpr int32_t kRename = 49;
constexpr int32_t kRedraw = 50;
constexpr int32_t kRelayout = 51;
constexpr int32_t kNotice = 53;
constexpr int32_t kAlert = 64;
constexpr int32_t kAskYesNoCancel = 65;
constexpr int32_t kCloseMain = 71;
constexpr int32_t kRefreshInfo = 118;
constexpr int32_t kViewMode = 126;
constexpr int32_t kOpenFile = 156;
// Far above the other values, yet it still fits in 16 bits.
constexpr int32_t kToggleLibraryFilter = 13514;
constexpr int32_t kOpenWithProgram = 66;
constexpr int32_t kImageExport = 184;
constexpr int32_t kCopyToVirtualFolder = 195;
constexpr int32_t kCreatePreviews = 197;
constexpr int32_t kRearrangeFolder = 226;
constexpr int32_t kAssignToPattern = 201;
constexpr int32_t kDeleteFiles = 202;
constexpr int32_t kCreateThumbnails = 213;
constexpr int32_t kSlideShow = 214;
constexpr int32_t kGridsReloadPreviews = 145;
constexpr int32_t kGridsReloadFolder = 153;
constexpr int32_t kGridReloadThumbnails = 148;
constexpr int32_t kSearchReloadThumbnails = 149;
constexpr int32_t kImportIntoVirtualFolder = 179;
constexpr int32_t kCountDayImages = 224;
constexpr int32_t kEmail = 215;
constexpr int32_t kEmailAccounts = 217;
constexpr int32_t kStoredPreviews = 225;
constexpr int32_t kExternalPrograms = 250;
// Codes above 255 need more than a byte: cut to eight bits, 268 would arrive as 12.
constexpr int32_t kKeywordConversion = 268;
constexpr int32_t kKeywordPane = 279;
constexpr int32_t kKeywordAdapter = 257;
constexpr int32_t kXmpIptcPresets = 281;
constexpr int32_t kMetadata = 192;
constexpr int32_t kGpsPosition = 240;
constexpr int32_t kOnlineUpdate = 54;
constexpr int32_t kHueSearch = 242;
}  // namespace bus
