// The work of the URL grabber view, one command at a time on the view's worker thread: load
// the address list, switch the active flags, and grab. A grab fetches the page of every
// active address, finds the picture links in it, downloads each picture once into the
// grabber folder, keeps only files that really are pictures, announces each kept file on the
// bus (bus::kGrabImageArrived, to the preview window) and writes the counters back to the URL database; with
// "add found addresses" on it also stores the page links it met for later grabs.
//
// Only http and https addresses are fetched, through CHttpClient with its TLS checks and
// time-outs, with a size cap per file and one per grab; a page gives at most so many picture
// links and has a time of its own for itself and its pictures, and the grab's summary counts
// the pages cut short either way. Addresses of this machine and its
// local network (see CAddressClassifier) are refused after name resolution, at every redirect
// too, unless they belong to the host the person entered for the row being grabbed. Links are resolved against the page
// address as RFC 3986 says. Downloaded files get a sanitised name that is unique in the
// target folder: no file is overwritten.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

struct sockaddr;
class CBoundedCounter;
class CCategoryDatabase;
class CFileTypeRegistry;
class CMainCatalog;
class CObjectList;
class CPatternFilter;
struct CPictureRecord;
class CPtrList;
class CStringObject;
class CUrlDatabase;
class GrabResultList;
struct UrlRecord;

enum GrabJobCode : int32_t
{
    LoadChoicesAndList = 1,
    Grab = 2,
    ActivateAll = 3,
    DeactivateAll = 4,
    InvertAll = 5,
    ReloadList = 6,
};

class CGrabJob
{
public:
    struct Settings
    {
        std::string folder;                 // the grabber folder; a "/" is added when missing
        bool separateFolder = true;         // a subfolder per address
        bool addFoundAddresses = false;
        int64_t maxFileBytes = int64_t(64) << 20;
        int64_t maxRunBytes = int64_t(2) << 30;
        long connectSeconds = 30;
        long stallSeconds = 60;
        long totalSeconds = 600;
        // One page: the picture links (and, with addFoundAddresses, the page links) taken from
        // it, and the time for it and its pictures.
        int32_t maxLinksPerPage = 1000;
        long pageSeconds = 120;
        // Filing into virtual folders by a trained pattern: the category (-1 none), the folder
        // for pictures that show the pattern and the one for the others (-1 none).
        int64_t category = -1;
        int64_t matchFolder = -1;
        int64_t otherFolder = -1;
    };

    // What filing needs of the application (none owned; any may be null, and then nothing is
    // filed).
    struct FilingServices
    {
        CMainCatalog* catalogue = nullptr;
        CCategoryDatabase* categories = nullptr;
        CFileTypeRegistry* registry = nullptr;
    };

    // The most pixels a picture from the web is decoded at for its thumbnail or preview, after
    // the decoder's scaling (JPEG decodes at 1/8 and up): a few bytes of PNG that declare
    // hundreds of megapixels are refused instead of costing seconds and gigabytes.
    static constexpr int64_t kMaxDecodePixels = 16'000'000;

    // What the last grab did, for its end line.
    struct Summary
    {
        int32_t pictures = 0;         // kept
        int32_t pagesCapped = 0;      // with more picture links than a page may give
        int32_t pagesOutOfTime = 0;   // whose time ran out before all was fetched
    };

    // The database, cancel flag and progress value stay the caller's (both may be null).
    CGrabJob(CUrlDatabase* database, CBoundedCounter* cancel, CBoundedCounter* progress);

    ~CGrabJob();
    CGrabJob(const CGrabJob&) = delete;
    CGrabJob& operator=(const CGrabJob&) = delete;

    Settings& GetSettings() { return settings; }
    const Summary& GetSummary() const { return summary; }
    void SetFilingServices(const FilingServices& services) { filing = services; }
    // Receives each loaded address list (taken over) with its count; without it the list
    // is deleted.
    void SetListReceiver(std::function<void(CPtrList*, int32_t)> receiver) { listReceiver = std::move(receiver); }

    // Runs one command; a grab reports to `results` through the bus. Posts 166 at the end.
    void RunJob(int32_t code, GrabResultList* results);

    int GrabAll(GrabResultList* results);
    // Files one kept picture (JPEG, TIFF, GIF or PNG of more than 25 pixels a side) into the
    // matching folder when the filter finds its pattern, else into the other folder; nothing
    // without a category or without the chosen folder. `matched` gets the filter's answer.
    // Always true.
    bool FileIntoVirtualFolder(CPictureRecord* record, const std::string& path, CPatternFilter* filter,
                               int64_t matching, int64_t other, int64_t category, uint8_t* matched);
    int LoadUrlList();
    int SetAllActive(uint8_t flag);
    int InvertAllActive();

    // The file name a link is stored under: the last path segment of the resolved address,
    // without query, separators, control characters or leading dots ("image" when nothing
    // is left).
    static std::string SafeFileName(const std::string& address);
    // Creates a file of that name in the folder that did not exist before ("name-2.ext" and
    // so on when it does); its path, or empty when none could be created.
    static std::string CreateUniqueFile(const std::string& folder, const std::string& name);
    // True when the first bytes are a JPEG, PNG, GIF, TIFF or BMP signature.
    static bool IsPictureSignature(const unsigned char* bytes, size_t length);

private:
    bool Cancelled() const;
    // Allows the web, and this machine's or network's addresses only among enteredAddresses.
    std::function<bool(const sockaddr*)> AddressFilter() const;
    void ScanRow(UrlRecord* row, int32_t index, CObjectList* found);
    // Downloads one picture link; true when a picture was kept.
    bool FetchPicture(UrlRecord* row, const std::string& pageAddress, const std::string& link,
                      const std::string& targetFolder);
    // Seconds left of the current page's time (0 when it is up), at most the total time-out.
    long PageSecondsLeft() const;
    void AddFoundAddresses(CObjectList* found);
    void Send(int32_t code, intptr_t value, intptr_t object);
    void Post(int32_t code);

    CUrlDatabase* database;
    CBoundedCounter* cancel;
    CBoundedCounter* progress;
    Settings settings;
    FilingServices filing;
    std::unique_ptr<CPatternFilter> filter;   // the grab's pattern, while it runs
    std::function<void(CPtrList*, int32_t)> listReceiver;
    std::set<std::string> fetched;   // the picture addresses of this grab, each fetched once
    std::set<std::string> enteredAddresses;   // of the host the person entered, for the row
    int64_t runBytes = 0;
    Summary summary;
    std::chrono::steady_clock::time_point pageDeadline;
};
