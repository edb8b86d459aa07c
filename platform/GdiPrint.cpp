// Printer device contexts on QPrinter (PDF output when no printer is chosen) and the device
// capabilities of every kind of context.
#include "platform/GdiPrivate.h"
#include "platform/GdiQt.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QStandardPaths>

#include <atomic>

namespace platform::gdi {

// Prints through QPrinter with one QPainter kept active across the pages of a document, and
// answers capability queries for printer and other contexts. A context made by CreatePrinterDC
// owns its job, and the document calls steer it through two flags: StartDocA opens the document,
// StartPage needs it open, and EndDoc closes it. Output begins with the first StartPage, not with
// StartDocA. Drawing code gets the painter from AcquirePrinterSurface, and only while a page is
// open.
struct PrinterJob {
    std::unique_ptr<QPrinter> printer;
    // Declared after the printer so that it is destroyed first: a painter must not outlive the
    // device it paints on.
    std::unique_ptr<QPainter> painter;
    bool toPdf = false;
    bool inDocument = false;
    bool inPage = false;
    int pages = 0;
};

// Defined here, where PrinterJob is complete: the header only forward-declares it, and the
// unique_ptr member needs the full type to delete it.
DeviceContext::DeviceContext() = default;
DeviceContext::~DeviceContext() = default;

// Lends the job's painter for the open page. The surface gets no pixel rows, so code that needs
// HasPixels() has nothing to work on, and the job keeps ownership of the painter.
bool AcquirePrinterSurface(DeviceContext* dc, Surface& surface)
{
    PrinterJob* job = dc->printer.get();
    if (!job || !job->inPage || !job->painter || !job->painter->isActive()) return false;
    surface.painter = job->painter.get();
    surface.width = job->printer->width();
    surface.height = job->printer->height();
    return true;
}

void DestroyPrinterJob(DeviceContext* dc)
{
    if (PrinterJob* job = dc->printer.get()) {
        // A context deleted in mid-document still has an active painter: it is ended while its
        // printer exists.
        if (job->painter && job->painter->isActive()) job->painter->end();
    }
    dc->printer.reset();
}

// Expects a context with a job, as it follows dc->printer unchecked; GetDeviceCaps tests that
// first.
int PrinterCaps(DeviceContext* dc, int index)
{
    QPrinter* printer = dc->printer->printer.get();
    const QRect paper = printer->paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer->pageRect(QPrinter::DevicePixel).toRect();
    switch (index) {
    case HORZRES: return printer->width();
    case VERTRES: return printer->height();
    case HORZSIZE: return printer->widthMM();
    case VERTSIZE: return printer->heightMM();
    case LOGPIXELSX:
    case LOGPIXELSY: return printer->resolution();
    case PHYSICALWIDTH: return paper.width();
    case PHYSICALHEIGHT: return paper.height();
    // The page rectangle lies within the paper, so its corner is the unprintable margin: at 300
    // dots per inch a 10 mm left margin gives about 118.
    case PHYSICALOFFSETX: return page.x();
    case PHYSICALOFFSETY: return page.y();
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: return 0;
    }
}

}  // namespace platform::gdi

using namespace platform::gdi;

HDC platform::CreatePrinterDC(const QString& printerName)
{
    auto job = std::make_unique<PrinterJob>();
    // An empty name gives a null info, and so does a name Qt doesn't know: both end in PDF output.
    const QPrinterInfo info = printerName.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(printerName);
    if (!info.isNull()) {
        job->printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        job->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        job->printer->setOutputFormat(QPrinter::PdfFormat);
        job->toPdf = true;
    }
    // Replaces the resolution that HighResolution chose. Callers scale their layout by LOGPIXELSX,
    // which reads it back from the printer.
    job->printer->setResolution(300);
    auto* dc = new DeviceContext;
    dc->kind = DcKind::Printer;
    InitDefaultState(dc->state);
    dc->printer = std::move(job);
    return RegisterDC(dc);
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData)
{
    (void)driver;
    (void)output;
    (void)initData;
    if (device && QString::fromUtf8(device).compare(QLatin1String("DISPLAY"), Qt::CaseInsensitive) == 0)
        return CreateCompatibleDC(nullptr);
    // A null device becomes an empty name, hence PDF output.
    return platform::CreatePrinterDC(device ? QString::fromUtf8(device) : QString());
}

// Sets up names and output only and returns a positive job number. A second call before EndDoc or
// AbortDoc is refused.
int StartDocA(HDC hdc, const DOCINFOA* info)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !dc->printer || dc->printer->inDocument) return SP_ERROR;
    PrinterJob& job = *dc->printer;
    const QString name = info && info->lpszDocName ? QString::fromUtf8(info->lpszDocName) : QStringLiteral("Tovix");
    job.printer->setDocName(name);
    // An output path given by the caller wins over the generated one and switches even a named
    // printer to PDF.
    if (info && info->lpszOutput && *info->lpszOutput) {
        job.printer->setOutputFormat(QPrinter::PdfFormat);
        job.printer->setOutputFileName(QString::fromUtf8(info->lpszOutput));
    } else if (job.toPdf) {
        // No printer: a PDF named after the document in the user's documents folder.
        QString safe = name;
        // Separators would turn the name into a path: "a/b\c" becomes "a_b_c".
        for (QChar& c : safe)
            if (c == u'/' || c == u'\\' || c.unicode() < 0x20) c = u'_';
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty()) folder = QDir::homePath();
        QDir().mkpath(folder);
        job.printer->setOutputFileName(QDir(folder).filePath(safe + QStringLiteral(".pdf")));
    }
    job.inDocument = true;
    job.pages = 0;
    // Shared by all contexts and atomic, so that documents started on different threads get
    // different numbers; the first is 1.
    static std::atomic<int> nextJob{1};
    return nextJob++;
}

int StartPage(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !dc->printer || !dc->printer->inDocument || dc->printer->inPage) return SP_ERROR;
    PrinterJob& job = *dc->printer;
    if (!job.painter) job.painter = std::make_unique<QPainter>();
    // The first page starts the painter on the printer; later ones find it active and only ask for
    // a new sheet. On failure inPage stays false, so drawing remains refused.
    if (!job.painter->isActive()) {
        if (!job.painter->begin(job.printer.get())) return SP_ERROR;
    } else if (!job.printer->newPage()) {
        return SP_ERROR;
    }
    job.inPage = true;
    ++job.pages;
    return 1;
}

// Only stops drawing. The sheet changes in the next StartPage, so the last page isn't followed by
// a blank one.
int EndPage(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !dc->printer || !dc->printer->inPage) return SP_ERROR;
    dc->printer->inPage = false;
    return 1;
}

int EndDoc(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !dc->printer || !dc->printer->inDocument) return SP_ERROR;
    PrinterJob& job = *dc->printer;
    // The flags are cleared before the painter ends, so even when end() fails the context can
    // start another document. One without pages has no active painter and succeeds.
    job.inPage = false;
    job.inDocument = false;
    if (job.painter && job.painter->isActive() && !job.painter->end()) return SP_ERROR;
    return 1;
}

int AbortDoc(HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !dc->printer) return SP_ERROR;
    PrinterJob& job = *dc->printer;
    // Comes before end(), which would otherwise complete the job normally.
    job.printer->abort();
    if (job.painter && job.painter->isActive()) job.painter->end();
    job.inPage = false;
    job.inDocument = false;
    return 1;
}

int GetDeviceCaps(HDC hdc, int index)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return 0;
    if (dc->kind == DcKind::Printer && dc->printer) return PrinterCaps(dc, index);
    // Screens, windows and memory contexts answer with the primary screen.
    QSize size(1920, 1080);
    int dpi = 96;
    // Screens need a QGuiApplication; without one, or without a screen, the defaults above stand.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            size = screen->size();
            dpi = int(screen->logicalDotsPerInch());
        }
    }
    switch (index) {
    case HORZRES: return size.width();
    case VERTRES: return size.height();
    // Pixels * 25.4 / dpi in whole numbers: 1920 pixels at 96 dpi give 487680 / 960 = 508 mm.
    case HORZSIZE: return size.width() * 254 / (dpi * 10);
    case VERTSIZE: return size.height() * 254 / (dpi * 10);
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: return 0;
    }
}
