// The codes of the message bus (CControler), one line a code: what the words carry and who
// answers. "object" is the third word; the Payload line under a code gives its type and who
// frees it, and bus::Post, bus::Send and bus::Take below carry it by that line. Views also
// call HandleMessage with these codes directly, so a code means the same whichever way it
// arrives. Control ids and the
// controls' notifications to their listener are not bus codes and stay with their classes.
#pragma once

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>

class CBoundedCounter;
class CDeferredMessage;
class CImageRecord;
class CInt64Range;
class CMarkedKeys;
class CNotification;
class CObjectList;
class CPictureList;
class CPictureRecordHolder;
class CPtrList;
class CStringObject;
struct CatalogTreeNode;
struct DateSortDay;
struct FolderTreeNode;
struct GpsTextPair;
class GrabResultList;
struct ImageAdjustments;
struct ImageInfoNotice;
struct ImageKeywordsRecord;
class LiveHitList;
struct RenameRequest;
struct SampleEntry;
class VisualSortRun;
struct RenameRequestFree;  // ui/RenameRequest.h: frees the block with its reply

namespace bus {
// Who frees the object a message carries in its third word.
enum Hand {
    kTaken,  // the listener that takes the message frees it; a refused post or send leaves it with the sender
    kLent,   // the sender keeps it; listeners read or fill it while the message is delivered
};

// The object a code carries: each such code specialises Payload on the line after its own.
// Codes without a specialisation carry no object (numbers at most).
template <int32_t Code>
struct Payload {
    static constexpr bool kCarriesObject = false;
};
template <typename T, Hand H, typename D = std::default_delete<T>>
struct Carries {
    using Type = T;
    using Deleter = D;
    static constexpr Hand hand = H;
    static constexpr bool kCarriesObject = true;
};
constexpr int32_t kInfoClosed = 28;                    // the information window closes; the application answers
constexpr int32_t kSearchResults = 37;                 // object CPictureList* of hits (keys or records), the search
                                                       // result view takes it (a refused Send: the sender frees it)
template <> struct Payload<kSearchResults> : Carries<CPictureList, kTaken> {};
constexpr int32_t kMoreSearchResults = 38;             // object CPictureList* of further hits, the search result view
                                                       // frees it
template <> struct Payload<kMoreSearchResults> : Carries<CPictureList, kTaken> {};
constexpr int32_t kSettings = 47;                      // w1 1 = opened at the start; the application opens the settings
constexpr int32_t kColoursChanged = 48;                // the theme colours changed; every dialog and splitter recolours
constexpr int32_t kRename = 49;                        // object RenameRequest*, the application runs the rename dialog;
                                                       // the reply frees the request
template <> struct Payload<kRename> : Carries<RenameRequest, kTaken, RenameRequestFree> {};
constexpr int32_t kRedraw = 50;                        // the application redraws the main window
constexpr int32_t kRelayout = 51;                      // the application lays the columns out again
constexpr int32_t kNotice = 53;                        // the application shows its notice
constexpr int32_t kOnlineUpdate = 54;                  // the application opens the online update dialog
constexpr int32_t kUpdateAnswer = 56;                  // object CStringObject* answer of the update server, the update
                                                       // dialog frees it
template <> struct Payload<kUpdateAnswer> : Carries<CStringObject, kTaken> {};
constexpr int32_t kUpdateNoAnswer = 57;                // the update server did not answer; the update dialog
constexpr int32_t kUpdateCountdown = 58;               // w1 milliseconds left; the update dialog
constexpr int32_t kUpdateDownloaded = 60;              // w1 1 when the checksum matched; the update dialog
constexpr int32_t kAlert = 64;                         // w2 owner window or 0, object CStringObject* text, the
                                                       // application frees it
template <> struct Payload<kAlert> : Carries<CStringObject, kTaken> {};
constexpr int32_t kAskYesNoCancel = 65;                // w1 CBoundedCounter* answer, w2 owner window, object
                                                       // CStringObject* question, the application frees it
template <> struct Payload<kAskYesNoCancel> : Carries<CStringObject, kTaken> {};
constexpr int32_t kOpenWithProgram = 66;               // w2 owner window, object CStringObject* file, the application
                                                       // frees it
template <> struct Payload<kOpenWithProgram> : Carries<CStringObject, kTaken> {};
constexpr int32_t kCloseMain = 71;                     // the application closes the main window
constexpr int32_t kGrabImageArrived = 89;              // object CStringObject* path of a grabbed file (sent), the
                                                       // grabber preview frees it
template <> struct Payload<kGrabImageArrived> : Carries<CStringObject, kTaken> {};
constexpr int32_t kCategoriesBusyQuery = 115;          // object CBoundedCounter* at 0 (sent); a listener busy with the
                                                       // categories sets it
template <> struct Payload<kCategoriesBusyQuery> : Carries<CBoundedCounter, kLent> {};
constexpr int32_t kRefreshInfo = 118;                  // the application refreshes a shown information window
constexpr int32_t kViewMode = 126;                     // w1 view mode, w2 1 = select its tab, object -1 = no relayout;
                                                       // the application
constexpr int32_t kGridFolderSource = 127;             // object CatalogTreeNode* folder, the grid frees it
template <> struct Payload<kGridFolderSource> : Carries<CatalogTreeNode, kTaken> {};
constexpr int32_t kStripFolderSource = 129;            // object CatalogTreeNode* folder, the strip frees it
template <> struct Payload<kStripFolderSource> : Carries<CatalogTreeNode, kTaken> {};
constexpr int32_t kStripFocusImage = 131;              // w1 list tag, object CInt64Range* image id (sent), the strip
                                                       // frees it
template <> struct Payload<kStripFocusImage> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kStripResults = 132;                 // object CPictureList* (keys or records), the strip frees it
template <> struct Payload<kStripResults> : Carries<CPictureList, kTaken> {};
constexpr int32_t kBrowseAndImport = 133;              // the import asks for a folder and imports it
constexpr int32_t kImportDropped = 134;                // object CStringObject* dropped folder, the import frees it
template <> struct Payload<kImportDropped> : Carries<CStringObject, kTaken> {};
constexpr int32_t kGridInstall = 135;                  // w1 list tag, w2 1 = further keys of the list installed
                                                       // last, object CPictureList* of keys (or records), the grid's worker frees it
template <> struct Payload<kGridInstall> : Carries<CPictureList, kTaken> {};
constexpr int32_t kStripInstall = 136;                 // w1 list tag, w2 1 = further records of the list installed
                                                       // last, object CPictureList* (keys or records), the strip's worker frees it
template <> struct Payload<kStripInstall> : Carries<CPictureList, kTaken> {};
constexpr int32_t kGridClear = 137;                    // the grid empties itself
constexpr int32_t kStripClear = 138;                   // the strip empties itself
constexpr int32_t kGridLetGo = 139;                    // object CDeferredMessage* reply, the grid sends it once it let
                                                       // go of the medium
template <> struct Payload<kGridLetGo> : Carries<CDeferredMessage, kTaken> {};
constexpr int32_t kGridLetGoReply = 140;               // object CInt64Range* medium id, the catalogue tree frees it
template <> struct Payload<kGridLetGoReply> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kAdjustmentsStored = 141;            // w1 1 = virtual folder, w2 effects stored, object CInt64Range*
                                                       // image id, the grid frees it
template <> struct Payload<kAdjustmentsStored> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kPreviewStored = 142;                // w1 1 = virtual folder, object CInt64Range* image id, the grid
                                                       // frees it
template <> struct Payload<kPreviewStored> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kGridShowImage = 143;                // object CInt64Range* image id, the grid frees it
template <> struct Payload<kGridShowImage> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kSearchReveal = 144;                 // object CInt64Range* catalogue key, the search result view
                                                       // frees it
template <> struct Payload<kSearchReveal> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kGridsReloadPreviews = 145;          // the grids reload their previews
constexpr int32_t kBottomInfoNoOp = 146;               // taken by the bottom information bar without action
constexpr int32_t kGridReloadThumbnails = 148;         // the grid reloads its thumbnails
constexpr int32_t kSearchReloadThumbnails = 149;       // the search result view reloads its thumbnails
constexpr int32_t kStripLetGo = 150;                   // object CDeferredMessage* reply, the strip sends it once it let
                                                       // go of the medium
template <> struct Payload<kStripLetGo> : Carries<CDeferredMessage, kTaken> {};
constexpr int32_t kStripLetGoReply = 151;              // object CInt64Range* medium id, the catalogue tree frees it
template <> struct Payload<kStripLetGoReply> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kStripRotations = 152;               // object CPtrList* of changed records, the strip frees it
template <> struct Payload<kStripRotations> : Carries<CPtrList, kTaken> {};
constexpr int32_t kGridsReloadFolder = 153;            // the grids reload the shown folder
constexpr int32_t kCurrentImage = 154;                 // w1 list tag, object CImageRecord* or 0 (sent), the side panel
                                                       // frees it
template <> struct Payload<kCurrentImage> : Carries<CImageRecord, kTaken> {};
constexpr int32_t kImportFolder = 155;                 // object CStringObject* folder, the import frees it
template <> struct Payload<kImportFolder> : Carries<CStringObject, kTaken> {};
constexpr int32_t kOpenFile = 156;                     // object CStringObject* file or folder, the application frees it
template <> struct Payload<kOpenFile> : Carries<CStringObject, kTaken> {};
constexpr int32_t kImageSearchEnded = 157;             // w1 result; the image search view
constexpr int32_t kManageMedia = 158;                  // the import opens the media dialog
constexpr int32_t kPatternJobDone = 159;               // the pattern view's job ended; the pattern view
constexpr int32_t kSamplesEnable = 160;                // w1 1 = enabled; the sample pictures view
constexpr int32_t kPatternsChanged = 161;              // the pattern lists reload
constexpr int32_t kSamplesLoad = 162;                  // object CInt64Range* pattern id, the sample pictures view frees
                                                       // it
template <> struct Payload<kSamplesLoad> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kSamplesClear = 163;                 // the sample pictures view empties itself
constexpr int32_t kSampleChosen = 164;                 // object SampleEntry* copy or 0 (sent), the pattern view frees
                                                       // it
template <> struct Payload<kSampleChosen> : Carries<SampleEntry, kTaken> {};
constexpr int32_t kSampleRectChanged = 165;            // w1 sample index; the sample pictures view redraws it
constexpr int32_t kGrabEnded = 166;                    // a grab command ended; the grabber view
constexpr int32_t kGrabStopped = 167;                  // a grab was stopped; the grab result view
constexpr int32_t kGrabReady = 168;                    // object GrabResultList* (not owned); the grabber view starts
                                                       // the grab
template <> struct Payload<kGrabReady> : Carries<GrabResultList, kLent> {};
constexpr int32_t kGrabRequest = 170;                  // w1 1, object CDeferredMessage* kGrabReady, the grab result
                                                       // view keeps and frees it
template <> struct Payload<kGrabRequest> : Carries<CDeferredMessage, kTaken> {};
constexpr int32_t kGrabListStart = 171;                // object GrabResultList* (sent, not owned); the grabber preview
template <> struct Payload<kGrabListStart> : Carries<GrabResultList, kLent> {};
constexpr int32_t kVirtualFolderJobEnded = 172;        // the virtual folder view's job ended
constexpr int32_t kGridVirtualFolderSource = 173;      // object CInt64Range* virtual folder id, the grid frees it
template <> struct Payload<kGridVirtualFolderSource> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kStripVirtualFolderSource = 174;     // object CInt64Range* virtual folder id, the strip frees it
template <> struct Payload<kStripVirtualFolderSource> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kStripRatings = 175;                 // object CPtrList* of changed records (sent, the sender keeps
                                                       // it); the strip copies them
template <> struct Payload<kStripRatings> : Carries<CPtrList, kLent> {};
constexpr int32_t kClearTreeSelection = 176;           // the catalogue and keyword trees clear their selection
constexpr int32_t kClearVirtualFolderSelection = 177;  // the virtual folder list clears its selection
constexpr int32_t kClearDateSelection = 178;           // the date list clears its selection
constexpr int32_t kImportIntoVirtualFolder = 179;      // object CObjectList* of paths (the folder id as its user
                                                       // value), the application frees it
template <> struct Payload<kImportIntoVirtualFolder> : Carries<CObjectList, kTaken> {};
constexpr int32_t kVirtualFolderImportDone = 180;      // w1 result; the virtual folder import dialog
constexpr int32_t kReloadVirtualFolders = 181;         // the virtual folder view reloads its list
constexpr int32_t kVirtualFoldersReloaded = 182;       // the virtual folder list was reloaded; the grabber reloads its
                                                       // choices
constexpr int32_t kVirtualFoldersChanged = 183;        // the virtual folder view recounts and reloads its list
constexpr int32_t kImageExport = 184;                  // object CPtrList* of records, the application frees it
template <> struct Payload<kImageExport> : Carries<CPtrList, kTaken> {};
constexpr int32_t kPatternAnnounced = 186;             // w1 1, object CDeferredMessage* kStartPatternSearch, the search
                                                       // result view keeps and frees it
template <> struct Payload<kPatternAnnounced> : Carries<CDeferredMessage, kTaken> {};
constexpr int32_t kStartPatternSearch = 187;           // object LiveHitList* (not owned); the image search view starts
                                                       // the search
template <> struct Payload<kStartPatternSearch> : Carries<LiveHitList, kLent> {};
constexpr int32_t kPatternSearchEnded = 189;           // the pattern search ended; the search result view
constexpr int32_t kClearSearchResults = 190;           // the search result view empties itself
constexpr int32_t kMetadataWritten = 191;              // w1 result; the metadata dialog
constexpr int32_t kMetadata = 192;                     // object CPtrList* of records, the application frees it
template <> struct Payload<kMetadata> : Carries<CPtrList, kTaken> {};
constexpr int32_t kMetadataSetsChanged = 193;          // the metadata dialog lists its saved sets again
constexpr int32_t kMetadataNameMissing = 194;          // the metadata dialog shows the name field
constexpr int32_t kCopyToVirtualFolder = 195;          // object CPtrList* of records, the application frees it
template <> struct Payload<kCopyToVirtualFolder> : Carries<CPtrList, kTaken> {};
constexpr int32_t kSidePanelScrollBack = 196;          // the side panel scrolls back to its top
constexpr int32_t kCreatePreviews = 197;               // w1 1 = virtual folder, object FolderTreeNode*, the application
                                                       // frees it
template <> struct Payload<kCreatePreviews> : Carries<FolderTreeNode, kTaken> {};
constexpr int32_t kPreviewResized = 198;               // w2 preview height; the side panel
constexpr int32_t kKeywordListResized = 199;           // the side panel lays out its keyword list
constexpr int32_t kCategoriesChanged = 200;            // the pattern category lists reload (every view hears it)
constexpr int32_t kAssignToPattern = 201;              // object CPtrList* of records, the application frees it
template <> struct Payload<kAssignToPattern> : Carries<CPtrList, kTaken> {};
constexpr int32_t kDeleteFiles = 202;                  // object CPtrList* of records, the application frees it
template <> struct Payload<kDeleteFiles> : Carries<CPtrList, kTaken> {};
constexpr int32_t kBigPreviewShow = 203;               // object CImageRecord* (sent, the sender frees a refused one);
                                                       // the big preview
template <> struct Payload<kBigPreviewShow> : Carries<CImageRecord, kTaken> {};
constexpr int32_t kExpandPreview = 204;                // w1 1 = collapse; the side panel preview
constexpr int32_t kImageShown = 205;                   // object ImageInfoNotice* (sent, the sender keeps it); the EXIF
                                                       // view
template <> struct Payload<kImageShown> : Carries<ImageInfoNotice, kLent> {};
constexpr int32_t kReloadExif = 206;                   // the EXIF view reloads
constexpr int32_t kShowAdjustments = 207;              // object ImageAdjustments* (sent, the sender keeps it); the
                                                       // adjustment controls
template <> struct Payload<kShowAdjustments> : Carries<ImageAdjustments, kLent> {};
constexpr int32_t kAdjustmentSet = 208;                // a slider was let go: the big preview stores and renders
constexpr int32_t kAdjustmentMoved = 209;              // a slider moves: the big preview renders
constexpr int32_t kAdjustmentsNeutral = 210;           // the adjustments were reset: the big preview stores and renders
constexpr int32_t kAdjustmentsEnabled = 211;           // w1 enabled; the big preview renders
constexpr int32_t kAdjustmentsRestored = 212;          // w1 enabled; the big preview stores and renders
constexpr int32_t kCreateThumbnails = 213;             // w1 mode, w2 the grid, object CPtrList* of records, the
                                                       // application frees it
template <> struct Payload<kCreateThumbnails> : Carries<CPtrList, kTaken> {};
constexpr int32_t kSlideShow = 214;                    // object CPtrList* of records, the application frees it
template <> struct Payload<kSlideShow> : Carries<CPtrList, kTaken> {};
constexpr int32_t kEmail = 215;                        // w1 1 = pictures, 2 = attachments, object CPtrList* of records,
                                                       // the application frees it
template <> struct Payload<kEmail> : Carries<CPtrList, kTaken> {};
constexpr int32_t kUpdateImages = 216;                 // object CPtrList* of records, the import frees it
template <> struct Payload<kUpdateImages> : Carries<CPtrList, kTaken> {};
constexpr int32_t kEmailAccounts = 217;                // the application opens the mail accounts dialog
constexpr int32_t kSlideEnded = 218;                   // w1 1, w2 offset; the mail dialog's panel slid
constexpr int32_t kSlideEndedRefresh = 219;            // w1 1, w2 page; the mail dialog shows the page
constexpr int32_t kGridDaySource = 221;                // object DateSortDay*, the grid's worker frees it
template <> struct Payload<kGridDaySource> : Carries<DateSortDay, kTaken> {};
constexpr int32_t kDayCountsChanged = 223;             // the date list refills
constexpr int32_t kCountDayImages = 224;               // the application opens the day count dialog
constexpr int32_t kStoredPreviews = 225;               // the application opens the stored previews dialog
constexpr int32_t kRearrangeFolder = 226;              // object FolderTreeNode*, the application frees it
template <> struct Payload<kRearrangeFolder> : Carries<FolderTreeNode, kTaken> {};
constexpr int32_t kVisualSortFinished = 227;           // w1 result; the visual sort view
constexpr int32_t kBeginCollecting = 228;              // object VisualSortRun* (not owned); the visual sort view
template <> struct Payload<kBeginCollecting> : Carries<VisualSortRun, kLent> {};
constexpr int32_t kZoomChanged = 229;                  // the visual sort view follows the zoom
constexpr int32_t kRunAnnounced = 230;                 // object CDeferredMessage* kBeginCollecting, the visual sort
                                                       // result view keeps and frees it
template <> struct Payload<kRunAnnounced> : Carries<CDeferredMessage, kTaken> {};
constexpr int32_t kRunComplete = 231;                  // the visual sort result view
constexpr int32_t kSendMap = 232;                      // the visual sort result view sends its map
constexpr int32_t kRegrid = 233;                       // the visual sort result view lays its grid out again
constexpr int32_t kReportPosition = 234;               // the visual sort result view reports its position
constexpr int32_t kMapPosition = 235;                  // w1 position, w2 grid size, object visible count; the zoom area
constexpr int32_t kScrollRequest = 236;                // w1 request, w2 area; the visual sort result view
constexpr int32_t kNewMap = 237;                       // w1 size, object int32_t[] map (sent), the zoom area frees it
template <> struct Payload<kNewMap> : Carries<int32_t[], kTaken> {};
constexpr int32_t kGpsPosition = 240;                  // w1, w2 pointer position, object GpsTextPair*, the position
                                                       // dialog frees it
template <> struct Payload<kGpsPosition> : Carries<GpsTextPair, kTaken> {};
constexpr int32_t kGpsTexts = 241;                     // w1 latitude, w2 longitude (const char*, sent); the EXIF view
constexpr int32_t kHueSearch = 242;                    // w1 source kind, object CInt64Range* file id, the application
                                                       // frees it
template <> struct Payload<kHueSearch> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kWebServerNoOp = 243;                // taken by the web server view without action
constexpr int32_t kWebServerRebind = 244;              // the server stopped to bind again; the web server view starts
                                                       // it
constexpr int32_t kWebServerRunning = 245;             // the server runs; the web server view
constexpr int32_t kWebServerStopped = 246;             // the server stopped; the web server view
constexpr int32_t kWebUsersChanged = 247;              // w1 1 = reload the users; the web server
constexpr int32_t kWebAccountNameReply = 248;          // object RenameRequest* (the rename dialog's reply); the web
                                                       // server view
template <> struct Payload<kWebAccountNameReply> : Carries<RenameRequest, kLent> {};
constexpr int32_t kWebAccountPasswordReply = 249;      // object RenameRequest* (the rename dialog's reply); the web
                                                       // server view
template <> struct Payload<kWebAccountPasswordReply> : Carries<RenameRequest, kLent> {};
constexpr int32_t kExternalPrograms = 250;             // the application opens the programs dialog
constexpr int32_t kFilterFolderChosen = 251;           // w1 1 = virtual folder, object CInt64Range* folder id, the
                                                       // library filter frees it
template <> struct Payload<kFilterFolderChosen> : Carries<CInt64Range, kTaken> {};
constexpr int32_t kRefreshFilterColumns = 253;         // the library filter refreshes its columns
constexpr int32_t kDayChosen = 254;                    // object DateSortDay*, the library filter frees it
template <> struct Payload<kDayChosen> : Carries<DateSortDay, kTaken> {};
constexpr int32_t kHideLibraryFilter = 255;            // the library filter hides itself
constexpr int32_t kRequeryFilter = 256;                // the library filter queries again
constexpr int32_t kLoadKeywordList = 257;              // w1 list type; the keyword adapter
constexpr int32_t kReloadKeywordList = 258;            // w1 list type; the keyword adapter
constexpr int32_t kReloadLastKeywordList = 259;        // the keyword adapter
constexpr int32_t kKeywordList = 260;                  // w1 list type, object the keyword list, the keyword view's
                                                       // worker frees it
template <> struct Payload<kKeywordList> : Carries<CObjectList, kTaken> {};
constexpr int32_t kMarkedImagesChanged = 261;          // w1 list type, object CMarkedKeys* of the marked or 0, the
                                                       // keyword adapter frees it
template <> struct Payload<kMarkedImagesChanged> : Carries<CMarkedKeys, kTaken> {};
constexpr int32_t kMarkedToKeywordEntry = 262;         // object CMarkedKeys* of the marked or 0, the keyword entry
                                                       // frees it
template <> struct Payload<kMarkedToKeywordEntry> : Carries<CMarkedKeys, kTaken> {};
constexpr int32_t kRefreshImageKeywords = 263;         // w1 list type, object the records, the keyword adapter
constexpr int32_t kKeywordMarksCleared = 264;          // the keyword view clears its marks
constexpr int32_t kImageKeywords = 265;                // w1 list type, object the record, the keyword view's worker
                                                       // frees it
template <> struct Payload<kImageKeywords> : Carries<ImageKeywordsRecord, kTaken> {};
constexpr int32_t kBottomInfoSelection = 266;          // object CNotification* or 0, the bottom information bar frees
                                                       // it
template <> struct Payload<kBottomInfoSelection> : Carries<CNotification, kTaken> {};
constexpr int32_t kBottomInfoCleared = 267;            // the bottom information bar empties itself
constexpr int32_t kKeywordConversion = 268;            // the application opens the keyword conversion dialog
constexpr int32_t kKeywordConversionDone = 276;        // w1 result; the keyword conversion dialog
constexpr int32_t kShowKeywordImages = 277;            // w1 list type, object CStringObject* keyword, the strip's
                                                       // worker frees it
template <> struct Payload<kShowKeywordImages> : Carries<CStringObject, kTaken> {};
constexpr int32_t kKeywordEntryNoOp = 278;             // taken by the keyword entry without action
constexpr int32_t kKeywordListType = 279;              // w1 list type (-1 none); the keyword entry
constexpr int32_t kSelectInTimeline = 280;             // w1 day index; the timeline
constexpr int32_t kXmpIptcPresets = 281;               // the application opens the XMP/IPTC presets dialog
constexpr int32_t kVirtualFolderRenameReply = 13059;   // object RenameRequest* (the rename dialog's reply); the virtual
                                                       // folder view
template <> struct Payload<kVirtualFolderRenameReply> : Carries<RenameRequest, kLent> {};
constexpr int32_t kImportEnded = 13063;                // w1 result, object CStringObject* status, the import dialog
                                                       // frees it
template <> struct Payload<kImportEnded> : Carries<CStringObject, kTaken> {};
constexpr int32_t kVacuumEnded = 13083;                // the media dialog's compaction ended
constexpr int32_t kShowSample = 13171;                 // object CPictureRecordHolder* or 0 (sent), the sample picker
                                                       // frees it
template <> struct Payload<kShowSample> : Carries<CPictureRecordHolder, kTaken> {};
constexpr int32_t kSamplePickerChanged = 13186;        // w1 sample id, w2 origin; the pattern view
constexpr int32_t kPatternRenameReply = 13190;         // object RenameRequest* (the rename dialog's reply); the pattern
                                                       // view
template <> struct Payload<kPatternRenameReply> : Carries<RenameRequest, kLent> {};
constexpr int32_t kImageSearchBusy = 13250;            // w1 1 = busy; the image search view's state
constexpr int32_t kGrabHighlight = 13252;              // w1 1 at the start of a grab; the grabber view
constexpr int32_t kBigPreviewBusy = 13253;             // w1 1 = busy; the big preview's state
constexpr int32_t kVisualSortBusy = 13254;             // w1 1 = busy; the visual sort view's state
constexpr int32_t kSettingsJobFinished = 13272;        // w1 job, w2 result; the settings dialog
constexpr int32_t kGrabRenameReply = 13296;            // object RenameRequest* (the rename dialog's reply); the grabber
                                                       // view
template <> struct Payload<kGrabRenameReply> : Carries<RenameRequest, kLent> {};
constexpr int32_t kFillAdjustments = 13493;            // object ImageAdjustments* (sent) the side panel fills in
template <> struct Payload<kFillAdjustments> : Carries<ImageAdjustments, kLent> {};
constexpr int32_t kToggleLibraryFilter = 13514;        // the application shows or hides the library filter
constexpr int32_t kMailTestDone = 13607;               // w1 result; the mail accounts dialog
constexpr int32_t kDateRefillEnded = 13610;            // the date list's refill ended
constexpr int32_t kDayCommentReply = 13611;            // object RenameRequest* (the rename dialog's reply); the date
                                                       // list
template <> struct Payload<kDayCommentReply> : Carries<RenameRequest, kLent> {};
constexpr int32_t kSelectInDateList = 13612;           // w1 day index; the date list
constexpr int32_t kDayCountDone = 13619;               // w1 result; the day count dialog
constexpr int32_t kHueSortDone = 13688;                // w1 result; the hue sort dialog
constexpr int32_t kKeepFilterCounts = 13798;           // the library filter counts its large scopes ahead, on its
                                                       // own thread (posted once the main window has stood
                                                       // a while with the bus quiet)

// Every code once: a new code goes into this list too, so that two names never share a value.
inline constexpr int32_t kAllCodes[] = {
    kInfoClosed, kSearchResults, kMoreSearchResults, kSettings, kColoursChanged, kRename, kRedraw, kRelayout, kNotice,
    kOnlineUpdate, kUpdateAnswer, kUpdateNoAnswer, kUpdateCountdown, kUpdateDownloaded, kAlert, kAskYesNoCancel,
    kOpenWithProgram, kCloseMain, kGrabImageArrived, kCategoriesBusyQuery, kRefreshInfo, kViewMode, kGridFolderSource,
    kStripFolderSource, kStripFocusImage, kStripResults, kBrowseAndImport, kImportDropped, kGridInstall,
    kStripInstall, kGridClear, kStripClear, kGridLetGo, kGridLetGoReply, kAdjustmentsStored, kPreviewStored,
    kGridShowImage, kSearchReveal, kGridsReloadPreviews, kBottomInfoNoOp, kGridReloadThumbnails,
    kSearchReloadThumbnails, kStripLetGo, kStripLetGoReply, kStripRotations, kGridsReloadFolder, kCurrentImage,
    kImportFolder, kOpenFile, kImageSearchEnded, kManageMedia, kPatternJobDone, kSamplesEnable, kPatternsChanged,
    kSamplesLoad, kSamplesClear, kSampleChosen, kSampleRectChanged, kGrabEnded, kGrabStopped, kGrabReady,
    kGrabRequest, kGrabListStart, kVirtualFolderJobEnded, kGridVirtualFolderSource, kStripVirtualFolderSource,
    kStripRatings, kClearTreeSelection, kClearVirtualFolderSelection, kClearDateSelection, kImportIntoVirtualFolder,
    kVirtualFolderImportDone, kReloadVirtualFolders, kVirtualFoldersReloaded, kVirtualFoldersChanged, kImageExport,
    kPatternAnnounced, kStartPatternSearch, kPatternSearchEnded, kClearSearchResults, kMetadataWritten, kMetadata,
    kMetadataSetsChanged, kMetadataNameMissing, kCopyToVirtualFolder, kSidePanelScrollBack, kCreatePreviews,
    kPreviewResized, kKeywordListResized, kCategoriesChanged, kAssignToPattern, kDeleteFiles, kBigPreviewShow,
    kExpandPreview, kImageShown, kReloadExif, kShowAdjustments, kAdjustmentSet, kAdjustmentMoved, kAdjustmentsNeutral,
    kAdjustmentsEnabled, kAdjustmentsRestored, kCreateThumbnails, kSlideShow, kEmail, kUpdateImages, kEmailAccounts,
    kSlideEnded, kSlideEndedRefresh, kGridDaySource, kDayCountsChanged, kCountDayImages, kStoredPreviews,
    kRearrangeFolder, kVisualSortFinished, kBeginCollecting, kZoomChanged, kRunAnnounced, kRunComplete, kSendMap,
    kRegrid, kReportPosition, kMapPosition, kScrollRequest, kNewMap, kGpsPosition, kGpsTexts, kHueSearch,
    kWebServerNoOp, kWebServerRebind, kWebServerRunning, kWebServerStopped, kWebUsersChanged, kWebAccountNameReply,
    kWebAccountPasswordReply, kExternalPrograms, kFilterFolderChosen, kRefreshFilterColumns, kDayChosen,
    kHideLibraryFilter, kRequeryFilter, kLoadKeywordList, kReloadKeywordList, kReloadLastKeywordList, kKeywordList,
    kMarkedImagesChanged, kMarkedToKeywordEntry, kRefreshImageKeywords, kKeywordMarksCleared, kImageKeywords,
    kBottomInfoSelection, kBottomInfoCleared, kKeywordConversion, kKeywordConversionDone, kShowKeywordImages,
    kKeywordEntryNoOp, kKeywordListType, kSelectInTimeline, kXmpIptcPresets, kVirtualFolderRenameReply, kImportEnded,
    kVacuumEnded, kShowSample, kSamplePickerChanged, kPatternRenameReply, kImageSearchBusy, kGrabHighlight,
    kBigPreviewBusy, kVisualSortBusy, kSettingsJobFinished, kGrabRenameReply, kFillAdjustments, kToggleLibraryFilter,
    kMailTestDone, kDateRefillEnded, kDayCommentReply, kSelectInDateList, kDayCountDone, kHueSortDone,
    kKeepFilterCounts};

constexpr bool AllDistinct()
{
    for (size_t i = 0; i < std::size(kAllCodes); ++i)
        for (size_t j = i + 1; j < std::size(kAllCodes); ++j)
            if (kAllCodes[i] == kAllCodes[j]) return false;
    return true;
}
static_assert(AllDistinct(), "two bus codes share a value");
// Posting, sending and taking a code's object through its Payload, so that an object of the
// wrong type, or a taken object handed over as a bare pointer, does not compile.
template <int32_t Code>
concept CarriesTaken = Payload<Code>::kCarriesObject && Payload<Code>::hand == kTaken;
template <int32_t Code>
concept CarriesLent = Payload<Code>::kCarriesObject && Payload<Code>::hand == kLent;

template <int32_t Code>
using Object = std::remove_extent_t<typename Payload<Code>::Type>;
template <int32_t Code>
using Owned = std::unique_ptr<typename Payload<Code>::Type, typename Payload<Code>::Deleter>;

// The word that carries the object. A taken object is released to whoever receives the word
// (a listener called directly, a deferred message, a worker's queue).
template <int32_t Code>
    requires CarriesTaken<Code>
BusWord Release(Owned<Code> object)
{
    return reinterpret_cast<BusWord>(object.release());
}
template <int32_t Code>
    requires CarriesLent<Code>
BusWord Lend(Object<Code>* object)
{
    return reinterpret_cast<BusWord>(object);
}

// Posts the message; when there is no bus or its ring refuses, the object is freed here.
template <int32_t Code>
    requires CarriesTaken<Code>
bool Post(BusWord word1, BusWord word2, Owned<Code> object)
{
    if (!g_controler || !g_controler->Post(Code, word1, word2, reinterpret_cast<BusWord>(object.get()))) return false;
    object.release();  // the listener that takes the message frees it
    return true;
}

// Sends the message at once; when no listener takes it, the object is freed here.
template <int32_t Code>
    requires CarriesTaken<Code>
bool Send(BusWord word1, BusWord word2, Owned<Code> object)
{
    if (!g_controler || !g_controler->Send(Code, word1, word2, reinterpret_cast<BusWord>(object.get()))) return false;
    object.release();
    return true;
}
template <int32_t Code>
    requires CarriesLent<Code>
bool Send(BusWord word1, BusWord word2, Object<Code>* object)
{
    return g_controler && g_controler->Send(Code, word1, word2, Lend<Code>(object));
}

// The object of a message the listener takes: owned from here on when the code hands it over,
// borrowed for the delivery when the sender lends it. A listener that takes an object returns
// true for the message.
template <int32_t Code>
    requires CarriesTaken<Code>
Owned<Code> Take(BusWord word)
{
    return Owned<Code>(reinterpret_cast<Object<Code>*>(word));
}
template <int32_t Code>
    requires CarriesLent<Code>
Object<Code>* Take(BusWord word)
{
    return reinterpret_cast<Object<Code>*>(word);
}
}  // namespace bus
