// The grab job against a small web server on 127.0.0.1: pages with relative, root-relative
// and absolute picture links, a 404 page, a redirect, a slow answer, duplicate links and
// link names that try to leave the grabber folder.
#include "core/BusCodes.h"
#include "grabber/CGrabJob.h"
#include "patterns/support/CentreModel.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CPictureRecord.h"
#include "imaging/CFileTypeRegistry.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CascadeStageRecord.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "core/ProgramVersion.h"
#include "grabber/CUrlDatabase.h"
#include "grabber/GrabResultList.h"
#include "grabber/support/SqlColumn.h"
#include "platform/Kernel.h"
#include "core/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Files under the root; /missing/* answers 404 with an HTML page; /redirect/<x> is a 302 to
// /<x> (/redirect/http... to that address); /slow/* answers after 4 s; /lying/* announces a
// megabyte, sends the start of a JPEG and holds the connection; /count/<x> serves /<x>
// and counts the requests, which /hits/<x> reports (/hits/agent/<User-Agent> counts the requests
// of that agent). The same server answers on 127.0.0.2.
const char* const kServer = R"PY(
import http.server, os, sys, time, collections
root, portfile = sys.argv[1], sys.argv[2]
hits = collections.Counter()
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def reply(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers: self.send_header(k, v)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        path = self.path.split('?')[0]
        if not path.startswith('/hits/'): hits['/agent/' + self.headers.get('User-Agent', '')] += 1
        if path.startswith('/missing/'):
            self.reply(404, b'<html><body>not here</body></html>', [('Content-Type', 'text/html')])
        elif path.startswith('/redirect/'):
            target = path[10:] if path.startswith('/redirect/http') else path[9:]
            self.reply(302, b'', [('Location', target)])
        elif path.startswith('/slow/'):
            time.sleep(4); self.reply(200, b'\x89PNG late')
        elif path.startswith('/lying/'):
            self.send_response(200); self.send_header('Content-Length', '1000000'); self.end_headers()
            try:
                self.wfile.write(b'\xff\xd8\xff\xe0JFIF' + b'j' * 1000); self.wfile.flush(); time.sleep(100)
            except OSError:
                pass
        elif path.startswith('/many/'):
            hits['/many'] += 1; self.reply(200, b'\xff\xd8\xff\xe0JFIF-many')
        elif path.startswith('/drip/'):
            # A page that never ends: a link every 200 ms.
            self.send_response(200); self.send_header('Content-Type', 'text/html'); self.end_headers()
            try:
                for i in range(3000):
                    self.wfile.write(b'<img src="/many/drip%d.jpg">' % i); self.wfile.flush(); time.sleep(0.2)
            except OSError:
                pass
        elif path.startswith('/hits/'):
            self.reply(200, str(hits[path[5:]]).encode())
        else:
            if path.startswith('/count/'):
                path = path[6:]; hits[path] += 1
            full = os.path.normpath(os.path.join(root, path.lstrip('/')))
            if not full.startswith(root) or not os.path.isfile(full):
                self.reply(404, b'no'); return
            with open(full, 'rb') as f: self.reply(200, f.read())
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
# The same site on 127.0.0.2: a loopback address nobody entered, for the refusal tests.
import threading
second = http.server.ThreadingHTTPServer(('127.0.0.2', server.server_address[1]), Handler)
threading.Thread(target=second.serve_forever, daemon=True).start()
with open(portfile + '.tmp', 'w') as f: f.write(str(server.server_address[1]))
os.rename(portfile + '.tmp', portfile)
server.serve_forever()
)PY";

// The signature is a string of its own because a hex escape takes in every hex digit that follows:
// in one joined literal, the E of Exif would become part of \xE1. The whole value is 14 bytes
// long.
const std::string kJpegExif = std::string("\xFF\xD8\xFF\xE1", 4) + "Exif-bytes";
const std::string kJpegJfif = std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF-bytes-longer";
// Eight signature bytes and three more give 11. Together with the 14 bytes of kJpegExif this makes
// the 25 that the first test expects as a page's byte total.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "png";
// The length must be given because the fourth byte is zero: built from the bare literal, the
// string would end after three bytes and no longer hold the whole signature.
const std::string kTiff = std::string("II\x2A\x00", 4) + "tiff";

// Collects the paths of message 89 and the codes of 171 and 183.
class Listener : public CRootObject
{
public:
    // Answers true for the codes it records and false for all others. Picture messages carry an
    // object, which is taken over here; for the three list codes only the code itself is kept.
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
    {
        if (code == bus::kGrabImageArrived) {
            // The message hands over its string, so the pointer is owned from here on and freed
            // when the branch ends. The text is copied into arrived before that.
            std::unique_ptr<CStringObject> path(reinterpret_cast<CStringObject*>(object));
            arrived.push_back(path->CStr());
            // The callback runs inside the job's own call, after the path is recorded, so a test
            // can act in the middle of a grab and still find the current picture in arrived.
            if (onArrived)
                onArrived();
            return true;
        }
        if (code == bus::kGrabListStart || code == bus::kVirtualFoldersChanged || code == bus::kGrabHighlight) {
            codes.push_back(code);
            return true;
        }
        return false;
    }
    std::vector<std::string> arrived;
    std::vector<int32_t> codes;
    // Left empty by most tests, hence the check before the call; the stop test uses it to raise
    // the cancel counter.
    std::function<void()> onArrived;
};

// One web server and one site folder serve the whole suite through the static members, while each
// test gets its own work folder, controller, database and job. The request counters live in the
// server process, so they run on from test to test; a test must count paths no other test uses, or
// take a difference.
class GrabJob : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps the folders of test programs running side by side apart; the
        // removal that follows clears what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("tovix-grab-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root);
        fs::create_directories(root / "site/dir/sub");
        fs::create_directories(root / "site/pics");
        std::ofstream(root / "server.py") << kServer;
        Write("site/dir/a.jpg", kJpegExif);
        Write("site/pics/b.png", kPng);
        // A decoy: a grabber that resolved the link /pics/b.png against the page's folder instead
        // of the host would fetch this HTML and not the PNG.
        Write("site/dir/pics/b.png", "<html>wrong folder</html>");
        Write("site/dir/c.jpeg", kJpegJfif);
        Write("site/dir/d.tiff", kTiff);
        Write("site/etc/x.jpg", kJpegJfif);
        Write("site/dir/a/b.jpg", kPng);
        // Three picture links, the last of them answering 404, and three page links: one the
        // found-address test already has in its list, one it ignores through the word ads, and one
        // that is new.
        Write("site/dir/page.html", "<img src=\"a.jpg\"><img src=\"/pics/b.png\"><img src=\"/missing/e.jpg\">"
                                    "<a href=\"/other.html\">o</a> <a href=\"http://127.0.0.1:1/ads/x.html\">x</a> "
                                    "<a href=\"next.html\">n</a>");
        // The second and third links lead to the same bytes by way of a redirect and a counted
        // address; the fourth repeats the third exactly, so only it is a duplicate.
        Write("site/dir/kinds.html", "<img src=\"c.jpeg\"> <img src=\"d.tiff\"> <img src=\"/redirect/dir/a.jpg\">"
                                     "<img src=\"/count/dir/a.jpg\"><img src=\"/count/dir/a.jpg\">");
        // From /dir/sub/ the links resolve to /etc/x.jpg and /dir/a/b.jpg on the server, which are
        // the files written above.
        Write("site/dir/sub/names.html", "<img src=\"../../etc/x.jpg\"><img src=\"../a/b.jpg\">");
        Write("site/dir/slow.html", "<img src=\"/slow/s.png\"><img src=\"a.jpg\">");
        Write("site/dir/lying.html", "<img src=\"/lying/l.jpg\"><img src=\"a.jpg\">");
        Write("site/dir/plain.html", "<p>no pictures</p>");
        const fs::path portFile = root / "port";
        // The server's own output is thrown away so that the only line in the pipe is the process
        // id printed by echo. The shell ends at once and the server runs on in the background,
        // which lets pclose return.
        const std::string command = "python3 " + (root / "server.py").string() + " " + (root / "site").string() +
                                    " " + portFile.string() + " > /dev/null 2>&1 & echo $!";
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[64] = {};
        if (pipe) {
            // When nothing can be read the buffer becomes an empty text, atoi gives 0 and the
            // assertion below stops the suite.
            if (!std::fgets(buffer, sizeof buffer, pipe))
                buffer[0] = 0;
            pclose(pipe);
        }
        serverPid = std::atoi(buffer);
        ASSERT_GT(serverPid, 0) << "python3 is needed for the grabber tests";
        // The server writes the port to a temporary name and renames it, so once the file exists
        // the number in it is complete. Both sockets are already listening by then, so a first
        // request cannot come too early. The limit is 2400 waits of 25 ms, which is 60 s.
        for (int i = 0; i < 2400 && !fs::exists(portFile); ++i)   // a minute at most: only ends a hang
            Sleep(25);
        ASSERT_TRUE(fs::exists(portFile)) << "the test server did not start";
        std::ifstream(portFile) >> port;
        base = "http://127.0.0.1:" + std::to_string(port);
    }
    static void TearDownTestSuite()
    {
        // The check matters when the start failed: kill with 0 would signal the whole process
        // group, the test program included.
        if (serverPid > 0)
            std::system(("kill " + std::to_string(serverPid)).c_str());
        fs::remove_all(root);
    }
    // Names are relative to root, not to the site folder, so what the server shall deliver needs
    // the site/ prefix. Missing parent folders are made, and an existing file is replaced.
    static void Write(const std::string& name, const std::string& bytes)
    {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << bytes;
    }

    // The order counts: the global controller and its listener stand before the database and the
    // job are built, and the job comes last because it is given pointers to the database and both
    // counters.
    void SetUp() override
    {
        // The test's name makes the folder, so the database and pictures of one test are never
        // seen by another.
        work = root / ("run-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(work);
        fs::create_directories(work / "grab");
        g_controler = controler = new CControler();
        controler->AddListener(&listener);
        database = std::make_unique<CUrlDatabase>(new CStringObject(work.string().c_str()));
        // A new database file starts with two default addresses. They are removed so that a grab
        // sees only what the test itself adds.
        Sql("DELETE FROM urls");
        job = std::make_unique<CGrabJob>(database.get(), &cancel, &progress);
        job->GetSettings().folder = (work / "grab").string();
        // Pictures then land directly in the grab folder, which lets most tests compare bare file
        // names.
        job->GetSettings().separateFolder = false;
    }
    // Undoes SetUp in reverse: the job goes before the database it points to, and the listener is
    // taken off before the controller is deleted. The global is cleared first so that it never
    // points to a deleted controller.
    void TearDown() override
    {
        job.reset();
        database.reset();
        controler->RemoveListener(&listener);
        g_controler = nullptr;
        delete controler;
    }

    // Works on the database file by its path, beside the open database object, and gives one text
    // per row. Tests join several columns into one with || for that reason.
    std::vector<std::string> Sql(const std::string& sql)
    {
        return grabbertest::SqlColumn((work / "urls.db").string(), sql);
    }
    // A new row starts active, so an inactive one is made by a second statement that finds it by
    // its address. The address goes into that statement as it is and must not contain an
    // apostrophe.
    void AddUrl(const std::string& address, bool active = true)
    {
        database->InsertUrl(address.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        if (!active)
            Sql("UPDATE urls SET aktiviert=0 WHERE urlname='" + address + "'");
    }
    // Gives the names relative to the grab folder, subfolders included, as a set, so the order of
    // arrival plays no part in a comparison.
    std::set<std::string> GrabbedFiles()
    {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(work / "grab"))
            if (entry.is_regular_file() && entry.path().extension() != ".txt")
                names.insert(fs::relative(entry.path(), work / "grab").string());
        return names;
    }
    // How often /count/<path> was asked for, on either address.
    static int Hits(const std::string& path)
    {
        FILE* pipe = popen(("python3 -c \"import urllib.request;print(urllib.request.urlopen('" + base + "/hits/" +
                            path + "').read().decode())\"")
                               .c_str(),
                           "r");
        char hits[16] = {};
        if (!pipe)
            return -1;
        if (!std::fgets(hits, sizeof hits, pipe))
            hits[0] = 0;
        pclose(pipe);
        return std::atoi(hits);
    }
    // The codes posted on the bus so far, in their order; the queue is empty afterwards.
    std::vector<int32_t> PostedCodes()
    {
        // Says true to every code, unlike the Listener above, so it notes whatever is dispatched
        // to it.
        class Recorder : public CRootObject
        {
        public:
            explicit Recorder(std::vector<int32_t>& codes) : codes(codes) {}
            bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
            {
                codes.push_back(code);
                return true;
            }
            std::vector<int32_t>& codes;
        };
        std::vector<int32_t> posted;
        Recorder recorder(posted);
        controler->AddListener(&recorder);
        // Posted messages wait in the queue until dispatched, so they are delivered here, one at a
        // time, after the job has returned. That separates them from the messages the fixture's
        // listener received during the grab.
        while (controler->HasPending())
            controler->DispatchOne();
        // The recorder lives on the stack, so it must be off the controller's list before this
        // function returns.
        controler->RemoveListener(&recorder);
        return posted;
    }
    // A file that is missing or cannot be opened gives an empty string, which then fails the
    // comparison with the expected bytes.
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static fs::path root;
    static int serverPid;
    static int port;
    static std::string base;
    fs::path work;
    CControler* controler = nullptr;
    Listener listener;
    // The job holds a pointer to this counter; setting it to 1 asks a running grab to stop.
    CBoundedCounter cancel{0};
    CBoundedCounter progress{0};
    std::unique_ptr<CUrlDatabase> database;
    std::unique_ptr<CGrabJob> job;
};

fs::path GrabJob::root;
int GrabJob::serverPid = 0;
int GrabJob::port = 0;
std::string GrabJob::base;

using Names = std::set<std::string>;

TEST_F(GrabJob, KeepsPicturesDeletesTheErrorPageAndCountsPerAddress)
{
    AddUrl(base + "/dir/page.html");
    AddUrl(base + "/dir/plain.html");
    GrabResultList results;
    job->GrabAll(&results);

    EXPECT_EQ(GrabbedFiles(), (Names{"a.jpg", "b.png"})) << "the 404 page is deleted";
    EXPECT_EQ(Read(work / "grab/b.png"), kPng) << "a root-relative link is resolved against the host";
    EXPECT_EQ(Read(work / "grab/a.jpg"), kJpegExif) << "a JPEG that starts with its Exif segment is kept";
    // No message is dispatched by hand before this check: arrivals reach the listener while the
    // grab runs. The 404 answer is not announced, which leaves two.
    ASSERT_EQ(listener.arrived.size(), 2u);
    EXPECT_EQ(listener.arrived[0], (work / "grab/a.jpg").string());
    EXPECT_EQ(listener.codes, (std::vector<int32_t>{bus::kGrabListStart}));

    // Makes 14 + 11 = 25, so with two pictures kept and the address switched off, the first row
    // reads "2 25 0".
    const std::string bytes = std::to_string(kJpegExif.size() + kPng.size());
    EXPECT_EQ(Sql("SELECT grabbedImages||' '||reserved1||' '||aktiviert FROM urls ORDER BY id"),
              (std::vector<std::string>{"2 " + bytes + " 0", "0 0 1"}))
        << "a page without picture links stays active";
    const std::string today = Sql("SELECT date('now','localtime')")[0];
    EXPECT_EQ(Sql("SELECT scandatum FROM urls"), (std::vector<std::string>{today, today}));
    EXPECT_TRUE(fs::exists(work / "grab" / ("http-127-0-0-1-" + std::to_string(port) + "dirpage-html.txt")));

    // A second grab adds to the totals and never overwrites the first grab's files.
    Sql("UPDATE urls SET aktiviert=1");
    // The first grab switched the address off, so without the update above this call would skip it
    // and the totals would stay at 2.
    job->GrabAll(&results);
    EXPECT_EQ(GrabbedFiles(), (Names{"a.jpg", "a-2.jpg", "b.png", "b-2.png"}));
    EXPECT_EQ(Sql("SELECT grabbedImages FROM urls ORDER BY id"), (std::vector<std::string>{"4", "0"}));
    EXPECT_EQ(progress.Get(), 0);
}

// A FIFO in the grabber's folder where a page's text goes holds no grab: the page that cannot
// be stored there is passed over and the grab ends, the FIFO left as it was.
TEST_F(GrabJob, AFifoInTheGrabberFolderHoldsNoGrab)
{
    const std::string page = (work / "grab" / ("http-127-0-0-1-" + std::to_string(port) + "dirpage-html.txt")).string();
    // The FIFO has to carry the exact name the grabber will choose for the page's text, and must
    // exist before the grab starts. Opening a FIFO for writing normally blocks until someone reads
    // from it.
    ASSERT_TRUE(special_files::MakeFifo(page));
    AddUrl(base + "/dir/page.html");
    GrabResultList results;
    EXPECT_TRUE(special_files::RunFreeingFifo([&] { job->GrabAll(&results); }, page))
        << "the grab waited for a reader of the FIFO";
    EXPECT_TRUE(fs::is_fifo(page));
    // The picture links are taken from the page, so a page that is passed over yields no pictures
    // either.
    EXPECT_EQ(GrabbedFiles(), Names{});
}

TEST_F(GrabJob, WholeExtensionsRedirectsAndDuplicatesFetchedOnce)
{
    AddUrl(base + "/dir/kinds.html");
    job->GetSettings().separateFolder = true;
    GrabResultList results;
    job->GrabAll(&results);
    // The folder name is worked out with the same MakeSafeName call and length the expected result
    // rests on, since the port in the address changes from run to run.
    CStringObject safe((base + "/dir/kinds.html").c_str());
    safe.MakeSafeName(30);
    const std::string folder = safe.CStr();
    // Five links give four files: the redirect and the counted address both end in a.jpg, so the
    // later one is stored as a-2.jpg, and the repeated link adds nothing.
    EXPECT_EQ(GrabbedFiles(), (Names{folder + "/c.jpeg", folder + "/d.tiff", folder + "/a.jpg", folder + "/a-2.jpg"}))
        << ".jpeg and .tiff keep their whole extension; the redirect and the counted link are two addresses";
    FILE* pipe = popen(("python3 -c \"import urllib.request;print(urllib.request.urlopen('" + base +
                        "/hits/dir/a.jpg').read().decode())\"")
                           .c_str(),
                       "r");
    char hits[16] = {};
    ASSERT_NE(pipe, nullptr);
    if (!std::fgets(hits, sizeof hits, pipe))
        hits[0] = 0;
    pclose(pipe);
    EXPECT_EQ(std::atoi(hits), 1) << "the same address twice on a page is fetched once";
}

TEST_F(GrabJob, LinkNamesStayInsideTheGrabberFolder)
{
    AddUrl(base + "/dir/sub/names.html");
    GrabResultList results;
    job->GrabAll(&results);
    EXPECT_EQ(GrabbedFiles(), (Names{"x.jpg", "b.jpg"}));
    EXPECT_FALSE(fs::exists(work / "etc"));

    struct Case
    {
        const char* address;
        const char* name;
    };
    // The query is cut off before the last slash is looked for, or ?q=/x would give x. Percent
    // signs are not decoded, a backslash separates like a slash, and control characters and
    // leading dots are dropped; ".." leaves nothing, so the name becomes image. The literal before
    // b.gif is split because b is a hex digit and would join the escape.
    for (const Case& c : {Case{"http://h/a/../../etc/x.jpg", "x.jpg"}, Case{"http://h/..", "image"},
                          Case{"http://h/p/%2e%2e.jpg?q=/x", "%2e%2e.jpg"}, Case{"http://h/..hidden.png", "hidden.png"},
                          Case{"http://h/a\x01\x1f" "b.gif", "ab.gif"}, Case{"http://h/dir\\..\\win.bmp", "win.bmp"}})
        EXPECT_EQ(CGrabJob::SafeFileName(c.address), c.name) << c.address;
}

TEST_F(GrabJob, SignaturesDecideWhatIsKept)
{
    struct Case
    {
        std::string bytes;
        bool picture;
    };
    // Two bytes are enough for BM but not for a JPEG, whose FF D8 alone is refused. The TIFF marks
    // contain a zero byte, hence the explicit lengths, and II followed by 2B instead of 2A is no
    // picture here. The empty case passes a length of 0.
    for (const Case& c : {Case{kJpegExif, true}, Case{kJpegJfif, true}, Case{kPng, true}, Case{kTiff, true},
                          Case{std::string("MM\x00\x2A", 4), true}, Case{"GIF89a", true}, Case{"BM", true},
                          Case{"<html>", false}, Case{std::string("\xFF\xD8", 2), false}, Case{"", false},
                          Case{std::string("II\x2B\x00", 4), false}})
        EXPECT_EQ(CGrabJob::IsPictureSignature(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
                  c.picture)
            << c.bytes;
}

TEST_F(GrabJob, SlowAnswersTimeOutAndSizeCapsHold)
{
    AddUrl(base + "/dir/slow.html");
    // The server answers /slow/ after 4 s, beyond both limits, so the first picture must be given
    // up whichever limit strikes first.
    job->GetSettings().stallSeconds = 1;
    job->GetSettings().totalSeconds = 2;
    GrabResultList results;
    job->GrabAll(&results);
    EXPECT_EQ(GrabbedFiles(), (Names{"a.jpg"})) << "the slow picture gives up, the next one arrives";

    Sql("UPDATE urls SET aktiviert=1, grabbedImages=0");
    // The a.jpg of the first run is removed, so an empty result below can only mean that nothing
    // new was kept.
    fs::remove_all(work / "grab");
    fs::create_directories(work / "grab");
    // Eight bytes of the page are exactly "<img src", which is not yet a link.
    job->GetSettings().maxFileBytes = 8;   // the page itself is cut at 8 bytes: no links
    job->GrabAll(&results);
    EXPECT_EQ(GrabbedFiles(), Names{});
    job->GetSettings().maxFileBytes = 1 << 20;
    // The smaller of the page's pictures that could be kept has 14 bytes, so a limit of 4 for the
    // whole run leaves room for none, although the limit per file is now a megabyte.
    job->GetSettings().maxRunBytes = 4;   // every picture is larger than the whole run may be
    job->GrabAll(&results);
    EXPECT_EQ(GrabbedFiles(), Names{});
}

// A picture whose server announces more than it sends and holds the connection is let go as
// soon as it cannot keep pace, not at the stall limit: the page's next picture still arrives in
// a page time shorter than that limit.
TEST_F(GrabJob, APictureThatLiesAboutItsLengthCostsThePageLittle)
{
    AddUrl(base + "/dir/lying.html");
    // The three times depend on each other: the server holds the connection for 100 s after about
    // 1,000 of the announced 1,000,000 bytes, the stall limit is 60 s and the page has 50 s.
    // Waiting for the stall limit would use up the page's time and lose a.jpg.
    job->GetSettings().stallSeconds = 60;
    job->GetSettings().pageSeconds = 50;
    GrabResultList results;
    job->GrabAll(&results);
    EXPECT_EQ(GrabbedFiles(), (Names{"a.jpg"}));
    EXPECT_EQ(job->GetSummary().pagesOutOfTime, 0);
}

TEST_F(GrabJob, APageOfManyLinksGivesOnlySoManyAndAnEndlessPageHasItsTime)
{
    // 3,000 picture links, all real pictures: only the first thousand are fetched.
    // With as many page links, of which only the first thousand are stored for later grabs.
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += "<img src=\"/many/" + std::to_string(i) + ".jpg\"><a href=\"/p" + std::to_string(i) + ".html\">p</a>\n";
    Write("site/dir/many.html", many);
    AddUrl(base + "/dir/many.html");
    job->GetSettings().addFoundAddresses = true;
    // A thousand fetches may outlast a page's usual time on a busy machine: the cap is tested here.
    job->GetSettings().pageSeconds = 3600;
    job->GetSettings().totalSeconds = 3600;
    // The server's counter is never reset, so the test compares the difference across the grab and
    // not the total.
    const int before = Hits("many");
    GrabResultList results;
    job->GrabAll(&results);
    EXPECT_EQ(Hits("many") - before, job->GetSettings().maxLinksPerPage);
    // The pattern needs "/p" in the address, which /p0.html and its like have and /dir/many.html
    // does not, so the page itself is not counted.
    EXPECT_EQ(Sql("SELECT count(*) FROM urls WHERE urlname LIKE '%/p%.html'"),
              std::vector<std::string>{std::to_string(job->GetSettings().maxLinksPerPage)});
    // Switched off again so that the next page is tested for its time alone.
    job->GetSettings().addFoundAddresses = false;
    EXPECT_EQ(job->GetSummary().pictures, job->GetSettings().maxLinksPerPage);
    EXPECT_EQ(job->GetSummary().pagesCapped, 1);
    EXPECT_EQ(job->GetSummary().pagesOutOfTime, 0);

    // A page whose body never ends ends with its time, well before the transfer time-out.
    Sql("DELETE FROM urls");
    AddUrl(base + "/drip/page.html");
    // The endless page would run for 3000 links at 0.2 s, which is 600 s. Two seconds let through
    // about ten links, far below the cap, so time is the only limit reached; the 120 s for a
    // transfer are kept long so that they cannot end it first.
    job->GetSettings().pageSeconds = 2;
    job->GetSettings().totalSeconds = 120;
    // Right after the thousand fetches above the test server can refuse a connection (its listen
    // queue): such a grab ends at once, before the page's time; it is given again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        job->GrabAll(&results);
        if (job->GetSummary().pagesOutOfTime == 1)
            break;
    }
    EXPECT_EQ(job->GetSummary().pagesOutOfTime, 1);
    EXPECT_EQ(job->GetSummary().pagesCapped, 0);
}

TEST_F(GrabJob, FoundAddressesSkipIgnoredAndKnownOnes)
{
    AddUrl(base + "/dir/page.html");
    AddUrl(base + "/other.html", false);
    database->InsertIgnored(new CStringObject("ads"));
    job->GetSettings().addFoundAddresses = true;
    GrabResultList results;
    job->GrabAll(&results);

    const std::string page = (work / "grab" / ("http-127-0-0-1-" + std::to_string(port) + "dirpage-html.txt")).string();
    // Ordered by id, the two entered rows come first. The known address stays inactive and single,
    // and the new one is marked as found by the grabber and active, ready for a later grab.
    auto rows = Sql("SELECT urlname||' '||autoAdded||' '||aktiviert FROM urls ORDER BY id");
    EXPECT_EQ(rows, (std::vector<std::string>{base + "/dir/page.html 0 0", base + "/other.html 0 0",
                                              base + "/dir/next.html 1 1"}))
        << "the ignored address and the known one are not added";
    EXPECT_EQ(Sql("SELECT numignored FROM ignoredurls"), (std::vector<std::string>{"1"}));
    const std::vector<std::string> storedCrc = Sql("SELECT crc FROM urls WHERE autoAdded=1");
    ASSERT_EQ(storedCrc.size(), 1u);
    uint32_t expected = 0xFFFFFFFFu;   // CRC-32/BZIP2 of the page text path
    for (unsigned char ch : page) {
        // Works from the highest bit down: the byte enters at the top, and each of the eight
        // shifts applies the polynomial when the bit pushed out was set.
        expected ^= uint32_t(ch) << 24;
        for (int k = 0; k < 8; ++k)
            expected = expected & 0x80000000u ? (expected << 1) ^ 0x04C11DB7u : expected << 1;
    }
    // The final step inverts all bits, and the column holds the result as a signed 32-bit number,
    // so values from 0x80000000 up appear negative; 0xFFFFFFFF would read -1.
    EXPECT_EQ(storedCrc[0], std::to_string(int32_t(~expected)));
}

TEST_F(GrabJob, StopLeavesTheRemainingAddressesUntouched)
{
    // In name order: a 404 page without links, then the page whose first picture stops the grab.
    for (const char* name : {"/dir/1.html", "/dir/page.html", "/dir/sub/names.html", "/redirect/dir/kinds.html"})
        AddUrl(base + name);
    listener.onArrived = [this] { cancel.Set(1); };   // the stop button, pressed during the first picture
    GrabResultList results;
    job->RunJob(Grab, &results);

    const std::string today = Sql("SELECT date('now','localtime')")[0];
    // The 404 page was visited but gave nothing and stays active. The second page keeps its one
    // picture and is switched off although the stop cut it short. The last two still have the
    // empty date, so a later grab can take them up.
    EXPECT_EQ(Sql("SELECT grabbedImages||' '||aktiviert||' '||scandatum FROM urls ORDER BY urlname"),
              (std::vector<std::string>{"0 1 " + today, "1 0 " + today, "0 1 0000-00-00", "0 1 0000-00-00"}));
    EXPECT_EQ(listener.arrived.size(), 1u) << "after the stop no further picture is fetched or announced";
    EXPECT_EQ(GrabbedFiles(), (Names{"a.jpg"}));
    EXPECT_EQ(PostedCodes(), (std::vector<int32_t>{bus::kGrabStopped, bus::kGrabEnded}));
}

TEST_F(GrabJob, WithoutAnActiveAddressNothingIsFetchedYetTheGrabEndsAsUsual)
{
    // The server counts a /count/ request before it looks for the file, so a fetch of this address
    // would show up even though no such file exists.
    AddUrl(base + "/count/dir/inactive.html", false);
    // A value left over from before makes the reset to 0 at the end visible.
    progress.Set(40);
    GrabResultList results;
    job->RunJob(Grab, &results);

    EXPECT_EQ(Hits("dir/inactive.html"), 0);
    EXPECT_TRUE(listener.arrived.empty());
    EXPECT_EQ(GrabbedFiles(), Names{});
    // RunJob sends two more codes around the list start that GrabAll alone gives: the highlight
    // before it and the folder change after it. These arrive during the call, while the end code
    // is posted and read from the queue.
    EXPECT_EQ(listener.codes, (std::vector<int32_t>{bus::kGrabHighlight, bus::kGrabListStart, bus::kVirtualFoldersChanged}));
    EXPECT_EQ(PostedCodes(), (std::vector<int32_t>{bus::kGrabEnded})) << "not stopped: no 167";
    EXPECT_EQ(progress.Get(), 0);
    EXPECT_EQ(Sql("SELECT grabbedImages||' '||aktiviert||' '||scandatum FROM urls"),
              (std::vector<std::string>{"0 0 0000-00-00"}));
}

TEST_F(GrabJob, KeptPicturesAreFiledIntoVirtualFoldersByThePattern)
{
    ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0) << "ImageMagick's convert is needed";
    const fs::path site = root / "site/file";
    fs::create_directories(site);
    const std::string dark = "convert -size 40x40 xc:'rgb(60,60,60)' ";
    // The white square covers pixels 16 to 23, eight in each direction, which leaves 16 on every
    // side of the 40-pixel picture: it sits exactly in the centre.
    const std::string square = "-fill white -draw 'rectangle 16,16 23,23' ";
    // One picture has the square, one lacks it, one is a BMP and one is only 20 pixels wide. The
    // cases below expect the last two to be kept on disk but filed in neither folder.
    for (const std::string& command :
         {dark + square + "-quality 100 '" + (site / "match.jpg").string() + "'",
          dark + "'" + (site / "plain.png").string() + "'",
          dark + square + "'BMP3:" + (site / "shown.bmp").string() + "'",
          "convert -size 20x20 xc:'rgb(60,60,60)' -fill white -draw 'rectangle 6,6 13,13' '" +
              (site / "small.jpg").string() + "'"})
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Write("site/file/page.html",
          "<img src=\"match.jpg\"><img src=\"plain.png\"><img src=\"shown.bmp\"><img src=\"small.jpg\">");

    CMainCatalog catalogue(new CStringObject(work.string().c_str()), false);
    CCategoryDatabase categories(new CStringObject((work.string() + "/").c_str()));
    int64_t pattern = 0;
    ASSERT_TRUE(categories.AddCategory("squares", &pattern));
    std::unique_ptr<CascadeStageRecord[]> model(new CascadeStageRecord[1]);
    CentreModel(model[0]);
    ASSERT_TRUE(categories.StoreModel(int32_t(pattern), model.get(), 1, 1));
    CFileTypeRegistry registry{"", nullptr, 0};
    // The job receives the addresses of objects local to this test, so no grab that files pictures
    // may run after the body has ended.
    job->SetFilingServices({&catalogue, &categories, &registry});
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        // The connection and its collector refer to each other; the link is set before the
        // connection is opened.
        conn.collector = &collector;
        ASSERT_EQ(catalogue.OpenConnection(&conn), 0);
        // In the new catalogue the folders get the ids 1 and 2 in this order, and the cases below
        // name them by these numbers.
        catalogue.AddVirtualFolder(&conn, new CStringObject("found"));
        catalogue.AddVirtualFolder(&conn, new CStringObject("others"));
        catalogue.CloseConnection(&conn);
    }
    const auto filed = [&] {
        std::vector<std::string> rows;
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        catalogue.OpenConnection(&conn);
        // Joins folder, file name and width with a test that some image data was stored: a
        // 40-pixel picture with its data in the first folder reads "found match.jpg 40 1". The
        // stored name is a path, so only its last part is compared.
        catalogue.ForEachRow("SELECT f.foldername, d.filename, d.breite, length(d.imagedata) > 3 FROM vfolderdata d "
                             "JOIN vfolder f ON f.id = d.vfolder_id ORDER BY d.filename",
                             {}, &conn, [&](const SqlRowView& row) {
                                 const std::string name = fs::path(row.Text(1)).filename().string();
                                 rows.push_back(std::string(row.Text(0)) + " " + name + " " + row.Text(2) + " " +
                                                row.Text(3));
                             });
        // Emptied after reading, so that each case finds only the rows of its own run.
        catalogue.Query("DELETE FROM vfolderdata", {}, &conn);
        catalogue.CloseConnection(&conn);
        return rows;
    };

    struct Case {
        const char* name;
        int64_t category, match, other;
        std::vector<std::string> filed;
    };
    // A folder of -1 means that this outcome is not filed, and a category of -1 that no pattern is
    // asked at all; the pictures are kept in every case.
    const Case cases[] = {
        {"no pattern files nothing", -1, 1, 2, {}},
        {"both folders", pattern, 1, 2, {"found match.jpg 40 1", "others plain.png 40 1"}},
        {"only the other folder", pattern, -1, 2, {"others plain.png 40 1"}},
        {"only the matching folder", pattern, 1, -1, {"found match.jpg 40 1"}},
    };
    AddUrl(base + "/file/page.html");
    int run = 0;
    for (const Case& c : cases) {
        Sql("UPDATE urls SET aktiviert=1");
        auto& settings = job->GetSettings();
        // Each run has a new folder, as a second copy of a picture in the same one would be
        // renamed to match-2.jpg and the like.
        settings.folder = (work / "grab" / std::to_string(++run)).string();
        fs::create_directories(settings.folder);
        settings.category = c.category;
        settings.matchFolder = c.match;
        settings.otherFolder = c.other;
        GrabResultList results;
        job->GrabAll(&results);
        // Every picture is kept and shown, the BMP and the small one included.
        EXPECT_TRUE(fs::exists(fs::path(settings.folder) / "shown.bmp")) << c.name;
        EXPECT_TRUE(fs::exists(fs::path(settings.folder) / "small.jpg")) << c.name;
        EXPECT_EQ(filed(), c.filed) << c.name;
    }

    // The filter's own answer for one picture, and a category below 0 that asks nothing.
    CPictureRecord record;
    // Starts at a value that is not a result, so the 0 checked below must have been written by the
    // call.
    uint8_t matched = 9;
    EXPECT_TRUE(job->FileIntoVirtualFolder(&record, (site / "match.jpg").string(), nullptr, -1, -1, -1, &matched));
    EXPECT_EQ(matched, 0);
}

}  // namespace

TEST_F(GrabJob, AddressesOfThisMachineThePersonDidNotEnterAreRefused)
{
    // The page on 127.0.0.1 was entered; 127.0.0.2 is this machine too, but nobody entered it:
    // neither a link nor a redirect reaches it. A picture on the entered host is fetched.
    const std::string other = "http://127.0.0.2:" + std::to_string(port);
    Write("site/inner/linked.jpg", kJpegExif);
    Write("site/inner/redirected.jpg", kJpegJfif);
    Write("site/inner/own.png", kPng);
    Write("site/inner/entered.tiff", kTiff);
    // The first link names the other address directly; the second starts on the entered host and
    // is sent on by a 302. Both go through /count/, so the test sees whether a request was made
    // and not just whether a file was kept.
    Write("site/inner/page.html", "<img src=\"" + other + "/count/inner/linked.jpg\">"
                                  "<img src=\"/redirect/" + other + "/count/inner/redirected.jpg\">"
                                  "<img src=\"/count/inner/own.png\">");
    AddUrl(base + "/inner/page.html");
    GrabResultList results;
    job->GrabAll(&results);
    EXPECT_EQ(GrabbedFiles(), (Names{"own.png"}));
    EXPECT_EQ(0, Hits("inner/linked.jpg"));
    EXPECT_EQ(0, Hits("inner/redirected.jpg"));
    EXPECT_EQ(1, Hits("inner/own.png"));
    // The grabber says who it is.
    EXPECT_GT(Hits(std::string("agent/") + kProgramName + "/" + kProgramVersion), 0);

    // Entered by the person, that host is fetched.
    Sql("DELETE FROM urls");
    Write("site/inner/entered.html", "<img src=\"/count/inner/entered.tiff\">");
    AddUrl(other + "/inner/entered.html");
    job->GrabAll(&results);
    EXPECT_EQ(1, Hits("inner/entered.tiff"));
    // Found by the grabber itself, it is not.
    Sql("UPDATE urls SET aktiviert=1, autoAdded=1");
    job->GrabAll(&results);
    // Still 1 from the run before: the same address marked as found by the grabber adds no
    // request.
    EXPECT_EQ(1, Hits("inner/entered.tiff"));
}
