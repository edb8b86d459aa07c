/*
 * Downloads the pages of a stored address list, saves the pictures they link to and can file those
 * in virtual folders according to a trained pattern. RunJob selects the task; a grab passes from
 * GrabAll to ScanRow for each active row, to FetchPicture for each link and on to
 * FileIntoVirtualFolder, and AddFoundAddresses stores newly found pages at the end. GrabAll resets
 * the state of a run: the addresses already fetched, the byte total, the summary and the filter.
 * ScanRow sets the deadline and the permitted internal addresses of one page, and FetchPicture
 * depends on both. The cancel counter is polled between steps, so a transfer already under way is
 * not interrupted by these checks.
 */
#include "grabber/CGrabJob.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CPictureRecord.h"
#include "catalogue/CScopedConnection.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CCrc32.h"
#include "core/CAddressClassifier.h"
#include "core/CHttpClient.h"
#include "core/CLinkExtractor.h"
#include "core/CMappedTextScanner.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "grabber/CUrlDatabase.h"
#include "grabber/GrabResultList.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageInfo.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CPatternClassifier.h"
#include "patterns/CPatternFilter.h"
#include "patterns/CascadeStageRecord.h"
#include "platform/KernelSync.h"
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

bool IsWebAddress(const std::string& address)
{
    auto starts = [&](const char* head) {
        const size_t n = std::strlen(head);
        return address.size() > n && strncasecmp(address.c_str(), head, n) == 0;
    };
    return starts("http://") || starts("https://");
}

// The caller owns the returned list.
CObjectList* TextList(std::initializer_list<const char*> texts)
{
    auto* list = new CObjectList();
    for (const char* text : texts)
        list->Add(new CStringObject(text), 0, 0);
    return list;
}

// The host part of an http or https address, as the resolver takes it ("" when none).
std::string HostOf(const std::string& address)
{
    const size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return {};
    std::string rest = address.substr(scheme + 3);
    // The path goes first, so that an @ or a colon in it cannot be mistaken for part of the host.
    // From user@host:8080/a this leaves user@host:8080, then host:8080 and finally host.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string::npos)
        rest = rest.substr(at + 1);
    // An IPv6 literal contains colons itself, so it is cut after its bracket: [::1]:80 gives
    // [::1]. Without a closing bracket, npos + 1 wraps to 0 and the result is empty.
    if (!rest.empty() && rest.front() == '[')
        return rest.substr(0, rest.find(']') + 1);
    return rest.substr(0, rest.find(':'));
}

HttpProxySettings NoProxy()
{
    HttpProxySettings proxy{};
    proxy.use = 0;
    std::snprintf(proxy.host, sizeof proxy.host, "127.0.0.1");
    proxy.port = 8118;
    return proxy;
}

}  // namespace

CGrabJob::CGrabJob(CUrlDatabase* database, CBoundedCounter* cancel, CBoundedCounter* progress)
    : database(database), cancel(cancel), progress(progress)
{
}

CGrabJob::~CGrabJob() = default;

// Without a counter the job cannot be cancelled.
bool CGrabJob::Cancelled() const { return cancel && cancel->Get() != 0; }

std::function<bool(const sockaddr*)> CGrabJob::AddressFilter() const
{
    // The filter captures the job, not a copy of the set: it sees enteredAddresses as they are
    // when a connection is checked, and the job must outlive each client that holds it.
    return [this](const sockaddr* address) {
        return !CAddressClassifier::IsInternal(address) ||
               enteredAddresses.count(CAddressClassifier::Text(address)) > 0;
    };
}

long CGrabJob::PageSecondsLeft() const
{
    // Rounded up, so 0.2 seconds left counts as 1 and 0 means that the deadline has really passed.
    // The result is also held to the total time of one transfer: 300 seconds left with
    // totalSeconds at 60 gives 60.
    const auto left = std::chrono::ceil<std::chrono::seconds>(pageDeadline - std::chrono::steady_clock::now()).count();
    return std::clamp<long>(left, 0, std::max(1L, settings.totalSeconds));
}

void CGrabJob::Send(int32_t code, intptr_t value, intptr_t object)
{
    if (g_controler)
        g_controler->Send(code, value, 0, object);
}

void CGrabJob::Post(int32_t code)
{
    if (g_controler)
        g_controler->Post(code, 0, 0, 0);
}

// The end message is posted for an unknown code too, so whoever waits for it is not left waiting.
void CGrabJob::RunJob(int32_t code, GrabResultList* results)
{
    switch (code) {
    case LoadChoicesAndList:
    case ReloadList:
        LoadUrlList();
        break;
    case Grab:
        Send(bus::kGrabHighlight, 1, 0);
        GrabAll(results);
        // Scanning switches rows off and changes their counters, so the list is read again before
        // the end is reported.
        LoadUrlList();
        Send(bus::kVirtualFoldersChanged, 0, 0);
        break;
    case ActivateAll:
    case DeactivateAll:
        SetAllActive(code == ActivateAll ? 1 : 0);
        LoadUrlList();
        break;
    case InvertAll:
        InvertAllActive();
        LoadUrlList();
        break;
    default:
        break;
    }
    Post(bus::kGrabEnded);
}

int CGrabJob::LoadUrlList()
{
    auto* rows = new CPtrList(true);
    int32_t count = 0;
    if (CScopedConnection conn(database); conn)
        database->LoadUrls(&count, rows, conn.get());
    // The receiver takes over the rows and is called even when no connection opened, then with an
    // empty list and a count of 0.
    if (listReceiver)
        listReceiver(rows, count);
    else
        delete rows;
    return 0;
}

int CGrabJob::SetAllActive(uint8_t flag)
{
    if (CScopedConnection conn(database, true); conn)
        database->SetActiveAll(conn.get(), flag);
    return 0;
}

int CGrabJob::InvertAllActive()
{
    if (CScopedConnection conn(database, true); conn)
        database->InvertActive(conn.get());
    return 0;
}

int CGrabJob::GrabAll(GrabResultList* results)
{
    bus::Send<bus::kGrabListStart>(0, 0, results);
    // File and folder names are appended directly to this text later, so it must end in a
    // separator.
    if (!settings.folder.empty() && settings.folder.back() != '/')
        settings.folder += '/';
    fetched.clear();
    runBytes = 0;
    summary = {};
    filter.reset();
    if (settings.category >= 0 && filing.categories) {
        filter = std::make_unique<CPatternFilter>(int32_t(settings.category));
        filter->SetClassifier(new CPatternClassifier(25, 25, true));
        int32_t stageCount = 0;
        // LoadModel hands the stage array to the caller, so it is deleted here once the classifier
        // has loaded it.
        if (CascadeStageRecord* model = filing.categories->LoadModel(int32_t(settings.category), &stageCount)) {
            filter->Classifier()->LoadStages(model, stageCount);
            CascadeStageRecord::DeleteArray(model);
        }
    }

    std::unique_ptr<CObjectList> found(new CObjectList());
    CPtrList rows(true);
    int32_t count = 0;
    // The connection lives for this statement alone and is not held open during the downloads.
    if (CScopedConnection conn(database); conn)
        database->LoadUrls(&count, &rows, conn.get());
    rows.SetIndexed(true);
    rows.BuildIndex();
    // The reported count is held to the rows really present, which keeps GetAt within the list.
    count = std::min(count, rows.Count());

    for (int32_t i = 0; i < count; ++i) {
        // Shows the rows finished before this one: the fourth of eight gives 3 * 100 / 8 = 37. The
        // 64-bit product cannot overflow for long lists.
        if (progress)
            progress->Set(std::min(100, int32_t(int64_t(i) * 100 / std::max(count, 1))));
        auto* row = static_cast<UrlRecord*>(rows.GetAt(i));
        // Leaving the loop does not skip the steps below, so addresses found before a cancel are
        // still stored.
        if (Cancelled()) {
            Post(bus::kGrabStopped);
            break;
        }
        if (row && row->aktiviert)
            ScanRow(row, i, found.get());
    }
    filter.reset();
    if (settings.addFoundAddresses && found->Count() > 0)
        AddFoundAddresses(found.get());
    if (progress)
        progress->Set(0);
    return 0;
}

// Saves the page as a text file, collects its picture links and fetches them one by one. The row
// is stored at the end whether or not the page could be read.
void CGrabJob::ScanRow(UrlRecord* row, int32_t index, CObjectList* found)
{
    const std::string address = row->urlname;
    CStringObject safe(address.c_str());
    safe.MakeSafeName(60);
    // An address that leaves no usable name gets one from its index, for example temp3.txt for
    // index 3.
    std::string pagePath = settings.folder + ((safe.Length() <= 0) ? "temp" + std::to_string(index) : safe.CStr()) + ".txt";

    // This machine and its network are reached only at the host the person entered, never
    // at one a page or a redirect names, nor at an address the grabber found by itself.
    enteredAddresses.clear();
    if (row->autoAdded == 0)
        for (const std::string& entered : CAddressClassifier::Resolve(HostOf(address)))
            enteredAddresses.insert(entered);

    bool fetchedPage = false;
    // The page and its pictures share one time: an endless page or one of a million links
    // holds the grab for that long at most.
    pageDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1L, settings.pageSeconds));
    bool outOfTime = false;
    if (IsWebAddress(address)) {
        const HttpProxySettings proxy = NoProxy();
        CHttpClient client(&proxy);
        client.SetAddressFilter(AddressFilter());
        client.SetTimeouts(settings.connectSeconds, settings.stallSeconds, PageSecondsLeft());
        client.SetMaxResponseSize(settings.maxFileBytes);
        CBinaryFile page(nullptr);
        if (page.Open(pagePath.c_str(), 2, nullptr)) {
            client.SetSink(&page);
            client.SetHost(new CStringObject(address.c_str()));
            client.SetPath(new CStringObject(""));
            int32_t length = 0;
            fetchedPage = client.Get(nullptr, &length) && length > 0;
            // The client outlives the file object, so the sink is detached before the file goes.
            client.SetSink(nullptr);
            page.Close();
        }
        client.Close();
        // Counts as out of time only when the page itself failed and nothing was left; a page that
        // arrived at the last moment is still scanned.
        outOfTime = !fetchedPage && PageSecondsLeft() == 0;
    }
    std::error_code error;
    const auto pageSize = fetchedPage ? std::filesystem::file_size(pagePath, error) : 0;
    // The scanners take the length as a 32-bit number, so a larger page is passed over.
    if (fetchedPage && !error && pageSize > 0 && pageSize < uintmax_t(INT32_MAX) && !Cancelled()) {
        CObjectList links;
        {
            std::unique_ptr<CObjectList> tokens(TextList({".jpg", ".jpeg", ".png", ".tif", ".tiff", ".gif", ".bmp"}));
            CMappedTextScanner scanner(new CStringObject(pagePath.c_str()), nullptr);
            // One more than may be fetched tells whether the page had more.
            scanner.CollectWholeTokenEndings(&links, tokens.get(), int32_t(pageSize),
                                             std::max(0, settings.maxLinksPerPage) + 1);
            // With a limit of 100 the scanner may return 101 links. The extra one marks the page
            // as capped, and the fetch loop below still stops at 100.
            if (links.Count() > settings.maxLinksPerPage)
                ++summary.pagesCapped;
        }
        if (settings.addFoundAddresses && found) {
            const CCrc32 crc32;
            // The checksum is taken over the path of the saved page, not over its contents.
            const int32_t crc = int32_t(crc32.Compute(pagePath.data(), int32_t(pagePath.size())));
            std::unique_ptr<CObjectList> tokens(TextList({"href="}));
            CLinkExtractor extractor(new CStringObject(pagePath.c_str()), nullptr);
            CStringObject page(address.c_str());
            extractor.CollectLinks(&page, found, tokens.get(), int32_t(pageSize), 0, crc, settings.maxLinksPerPage);
        }
        if (links.Count() > 0 && !Cancelled()) {
            std::string target = settings.folder;
            if (settings.separateFolder) {
                CStringObject sub(address.c_str());
                sub.MakeSafeName(30);
                if (!(sub.Length() <= 0)) {
                    const std::string folder = settings.folder + sub.CStr();
                    std::filesystem::create_directories(folder, error);
                    // The directory test decides, not the result of the creation, which reports
                    // nothing new for a folder that exists. If there is no such folder, the
                    // pictures go into the main one.
                    if (std::filesystem::is_directory(folder, error))
                        target = folder + "/";
                }
            }
            // The row is switched off in the database before the first picture, so it stays off if
            // the grab is stopped midway. A page without picture links does not get here and
            // remains active.
            row->aktiviert = 0;
            if (database)
                database->SetActive(row->id, 0);
            SYSTEMTIME now{};
            GetLocalTime(&now);
            row->scanDay = uint8_t(now.wDay);
            row->scanMonth = uint8_t(now.wMonth);
            row->scanYear = int16_t(now.wYear);
            int32_t taken = 0;
            // The limit counts links tried, including those that FetchPicture refuses or fails to
            // load.
            for (CRootObject* item = links.Iterate(true); item && !Cancelled() && taken < settings.maxLinksPerPage;
                 item = links.Iterate(false), ++taken) {
                if (PageSecondsLeft() == 0) {
                    outOfTime = true;
                    break;
                }
                if (auto* link = dynamic_cast<CStringObject*>(item); link && link->CStr())
                    FetchPicture(row, address, link->CStr(), target);
            }
        }
    }
    if (outOfTime)
        ++summary.pagesOutOfTime;
    if (database)
        database->StoreScanResult(row);
}

// Returns true when the picture was kept on disk, whatever becomes of its filing in the catalogue.
// It needs the deadline and the entered addresses that ScanRow has set for the page.
bool CGrabJob::FetchPicture(UrlRecord* row, const std::string& pageAddress, const std::string& link,
                            const std::string& targetFolder)
{
    const std::string remote = CLinkExtractor::Resolve(pageAddress, link);
    // The address is noted before the transfer, so one that fails is not tried again in this run.
    if (!IsWebAddress(remote) || !fetched.insert(remote).second)
        return false;   // only the web, and each picture once per grab
    const int64_t room = settings.maxRunBytes - runBytes;
    if (room <= 0)
        return false;
    // This already creates an empty file to reserve the name, which is why the failure branch
    // below has to remove it.
    const std::string local = CreateUniqueFile(targetFolder, SafeFileName(remote));
    if (local.empty())
        return false;

    const HttpProxySettings proxy = NoProxy();
    CHttpClient client(&proxy);
    client.SetAddressFilter(AddressFilter());
    client.SetTimeouts(settings.connectSeconds, settings.stallSeconds, PageSecondsLeft());
    // The smaller limit wins: with 10 MB left for the run and 50 MB allowed per file, the transfer
    // may bring 10 MB.
    client.SetMaxResponseSize(std::min(settings.maxFileBytes, room));
    bool ok = false;
    {
        CBinaryFile file(nullptr);
        if (file.Open(local.c_str(), 2, nullptr)) {
            client.SetSink(&file);
            client.SetHost(new CStringObject(remote.c_str()));
            client.SetPath(new CStringObject(""));
            int32_t length = 0;
            ok = client.Get(nullptr, &length);
            client.SetSink(nullptr);
            // Closed before the size and the first bytes are read back through other handles.
            file.Close();
        }
    }
    client.Close();

    std::error_code error;
    const int64_t size = int64_t(std::filesystem::file_size(local, error));
    unsigned char head[4] = {};
    size_t headLength = 0;
    // A file that cannot be opened leaves headLength at 0, which the signature test refuses.
    if (FILE* in = platform::OpenRegularFileStream(local.c_str())) {
        headLength = std::fread(head, 1, sizeof head, in);
        std::fclose(in);
    }
    // A failed or cut-off transfer, or an answer that is no picture (an error page), goes.
    if (!ok || error || size <= 0 || !IsPictureSignature(head, headLength)) {
        std::filesystem::remove(local, error);
        return false;
    }
    // Reached by kept pictures alone, so removed downloads do not use up the byte limit of the
    // run.
    runBytes += size;
    ++summary.pictures;
    row->grabbedImages += 1;
    row->reserved1 += size;
    if (!Cancelled())
        bus::Send<bus::kGrabImageArrived>(0, 0, std::make_unique<CStringObject>(local.c_str()));
    CPictureRecord record;
    record.kind = CPictureRecord::kFile;
    uint8_t matched = 0;
    FileIntoVirtualFolder(&record, local, filter.get(), settings.matchFolder, settings.otherFolder,
                          settings.category, &matched);
    return true;
}

// Makes a thumbnail, tests it against the pattern and stores it in the folder for matches or the
// one for the rest. The return value is true on every path, including those that file nothing; the
// verdict is given through matched.
bool CGrabJob::FileIntoVirtualFolder(CPictureRecord* record, const std::string& path, CPatternFilter* patternFilter,
                                     int64_t matching, int64_t other, int64_t category, uint8_t* matched)
{
    if (matched)
        *matched = 0;
    if (category < 0 || !record || !filing.catalogue || !filing.registry)
        return true;   // without a pattern nothing goes into the catalogue
    // JPEG, TIFF, GIF and PNG; a BMP stays in the folder but is never filed.
    const int32_t type = filing.registry->TypeForFileName(path.c_str());
    if (type != 1 && type != 3 && type != 4 && type != 8)
        return true;
    // A 128 x 128 box: the catalogue's thumbnail, which the pattern is looked for in, too.
    CImageLoadJob job(filing.registry, 128, 128, new CStringObject(path.c_str()), 90);
    job.SetDecodePixelLimit(kMaxDecodePixels);
    int32_t mode = 0, width = 0, height = 0, size = 0;
    std::unique_ptr<uint8_t[]> data(job.Run(&mode, &width, &height, &size, nullptr, false, nullptr, 0, nullptr));
    // A picture that cannot be decoded is simply not filed; its file stays on disk.
    if (!data || size <= 0 || width <= 0 || height <= 0)
        return true;
    int32_t sourceWidth = 0, sourceHeight = 0;
    if (!job.GetSourceSize(&sourceWidth, &sourceHeight))
        sourceWidth = width, sourceHeight = height;
    // Measured on the source, not the thumbnail. GrabAll builds the classifier with the same 25 by
    // 25.
    if (sourceWidth <= 25 || sourceHeight <= 25)
        return true;

    // The fitted pixels the job kept, or (for a thumbnail taken from the file's Exif block)
    // the returned picture decoded.
    const uint32_t pixelBytes = uint32_t(width) * uint32_t(height) * 3;
    int32_t keptSize = 0;
    uint8_t* pixels = job.GetFittedPixels(&keptSize);
    std::unique_ptr<uint8_t[]> decoded;
    // A 128 x 96 thumbnail needs 128 * 96 * 3 = 36864 bytes; with fewer kept, the returned picture
    // is decoded instead. The new buffer has four bytes per pixel, more than the three that are
    // handed on.
    if (!pixels || keptSize < int32_t(pixelBytes)) {
        decoded.reset(new uint8_t[size_t(width) * size_t(height) * 4]());
        CImageRecord image;
        image.pixels = decoded.get();
        const bool ok = job.DecodeBlob(&image, data.get(), size, width, height, mode) != nullptr;
        // The pixels belong to the buffer above, so the image must let go of them before it is
        // destroyed.
        image.pixels = nullptr;
        pixels = ok ? decoded.get() : nullptr;
    }
    bool isMatch = false;
    if (pixels && patternFilter) {
        record->width = width;
        record->height = height;
        record->pixels = pixels;
        record->pixelBytes = pixelBytes;
        isMatch = patternFilter->Matches(record);
        // The record belongs to the caller and outlives both possible pixel buffers, so the
        // borrowed pointer is taken back.
        record->pixels = nullptr;
    }
    if (matched)
        *matched = isMatch ? 1 : 0;
    int64_t folder = -1;
    // A match with hits goes to the matching folder, and no match, which includes a missing
    // filter, to the other. A match without hits keeps -1 and is not filed; a negative folder in
    // the settings has the same effect.
    if (isMatch && record->hits.count > 0)
        folder = matching;
    else if (!isMatch)
        folder = other;
    if (folder < 0)
        return true;

    if (CScopedConnection conn(filing.catalogue, true); conn) {
        const int64_t id = filing.catalogue->AddVirtualImageWithThumbnail(
            conn.get(), folder, new CStringObject(path.c_str()), width, height, mode, data.get(), size);
        // The block is released with free rather than delete, hence the explicit deleter.
        std::unique_ptr<ImageInfo, decltype(&std::free)> info(NewImageInfo(), &std::free);
        if (id != -1 && info)
            filing.catalogue->StoreVirtualMetadata(id, conn.get(), info.get(), true);
    }
    return true;
}

// Stores the collected links as new rows, except those that contain an ignored text or are already
// in the list.
void CGrabJob::AddFoundAddresses(CObjectList* found)
{
    if (!database)
        return;
    CScopedConnection conn(database, true);
    if (!conn)
        return;
    std::unique_ptr<CObjectList> ignored(database->ListIgnored(conn.get()));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    int32_t crc = 0, extra = 0;
    // Each step also fills crc with the value kept beside the address, so the insert below must
    // use it before the next step.
    for (CRootObject* item = found->IterateWithValue(true, &crc, &extra); item;
         item = found->IterateWithValue(false, &crc, &extra)) {
        auto* address = dynamic_cast<CStringObject*>(item);
        if (!address || (address->Length() <= 0))
            continue;
        bool skip = false;
        if (ignored) {
            int32_t id = 0, unused = 0;
            for (int32_t k = 0; k < ignored->Count() && !skip; ++k) {
                auto* text = dynamic_cast<CStringObject*>(ignored->GetBySequenceWithValue(k, &id, &unused));
                // The ignored text may stand anywhere in the address. The loop ends at the first
                // one that fits, so a skipped address raises a single hit counter.
                if (text && !(text->Length() <= 0) && address->Contains(text)) {
                    database->CountIgnoredHit(conn.get(), id);
                    skip = true;
                }
            }
        }
        // Looked up on the connection that also inserts, so an address found twice in one run is
        // added once.
        if (!skip && !database->FindUrl(address->CStr(), conn.get()))
            database->InsertUrlChecked(conn.get(), address->CStr(), 0, 0, 0, 0, 0, uint8_t(now.wDay),
                                       uint8_t(now.wMonth), uint16_t(now.wYear), 1, crc);
    }
}

// Takes the part after the last slash, without query or fragment: a/pic.jpg?x=1 gives pic.jpg. An
// address that ends in a slash leaves nothing and becomes "image".
std::string CGrabJob::SafeFileName(const std::string& address)
{
    std::string path = address;
    path = path.substr(0, path.find_first_of("?#"));
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string safe;
    // Control characters, separators and colons are dropped; bytes above 0x7F pass, so UTF-8 names
    // keep their letters.
    for (unsigned char c : name)
        if (c >= 0x20 && c != 0x7F && c != '/' && c != '\\' && c != ':')
            safe += char(c);
    while (!safe.empty() && (safe.front() == '.' || safe.front() == ' '))
        safe.erase(0, 1);   // no ".." and no hidden files
    // The front is cut, not the end, so the extension survives: of 250 bytes the first 50 go.
    if (safe.size() > 200)
        safe.erase(0, safe.size() - 200);
    return safe.empty() ? "image" : safe;
}

// Reserves the name by creating an empty file and returns its path, or an empty text on failure.
// If a.jpg is taken, it tries a-2.jpg, a-3.jpg and so on up to a-9999.jpg.
std::string CGrabJob::CreateUniqueFile(const std::string& folder, const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    // A name without a dot, or with its only dot in front, counts as all stem, and the number goes
    // at its end.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = folder + (n == 1 ? name : stem + "-" + std::to_string(n) + extension);
        // O_EXCL: the name is ours only when the file did not exist, so nothing is overwritten.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Other errors, such as a missing folder or missing rights, would meet the next number as
        // well, so the search ends at once.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool CGrabJob::IsPictureSignature(const unsigned char* bytes, size_t length)
{
    if (!bytes || length < 2)
        return false;
    // BMP is recognised by two bytes, so it is tested before the other formats demand four.
    if (bytes[0] == 'B' && bytes[1] == 'M')
        return true;
    if (length < 4)
        return false;
    auto is = [&](unsigned a, unsigned b, unsigned c, unsigned d) {
        return bytes[0] == a && bytes[1] == b && bytes[2] == c && bytes[3] == d;
    };
    // JPEG: start of image, then any marker (JFIF's E0, Exif's E1, a bare table DB, ...).
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF && bytes[3] >= 0xC0 && bytes[3] != 0xFF)
        return true;
    // GIF8 covers both GIF87a and GIF89a, and the last two patterns are TIFF in little-endian and
    // big-endian order.
    return is(0x89, 'P', 'N', 'G') || is('G', 'I', 'F', '8') || is('I', 'I', 0x2A, 0x00) || is('M', 'M', 0x00, 0x2A);
}
