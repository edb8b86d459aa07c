// Fonts by Windows face name and the text calls. Measuring and drawing use the metrics of the
// same QFont, so that extents, DT_CALCRECT and the drawn text agree.
#include "platform/GdiPrivate.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace platform::gdi {
namespace {

// Windows faces and the installed, metric-compatible families that stand in for them.
QString FamilyFor(const char* face)
{
    const QString name = QString::fromUtf8(face).trimmed();
    static const struct { const char* windows; const char* family; } table[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
        {"Tahoma", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},
        {"MS Sans Serif", "DejaVu Sans"},
        {"MS Shell Dlg", "DejaVu Sans"},
        {"MS Shell Dlg 2", "DejaVu Sans"},
        {"Segoe UI", "DejaVu Sans"},
        {"System", "DejaVu Sans"},
    };
    if (name.isEmpty()) return QStringLiteral("DejaVu Sans");
    for (const auto& entry : table)
        if (name.compare(QLatin1String(entry.windows), Qt::CaseInsensitive) == 0) return QString::fromLatin1(entry.family);
    return name;   // fontconfig finds the face or its own substitute
}

// The pixel size that gives `font` the cell height `cell` (ascent + descent), found by measuring.
// It is kept per face, weight, slant, strategy and cell: the views make hundreds of fonts of a
// few kinds at start (the controls' "Tahoma" of 13 over a hundred times), and each measure
// builds the font's metrics anew.
int CellPixelSize(QFont font, int cell)
{
    using Key = std::tuple<QString, int, bool, int, int>;
    static std::mutex mutex;
    static std::map<Key, int> sizes;
    const Key key{font.family(), font.weight(), font.italic(), int(font.styleStrategy()), cell};
    {
        std::lock_guard lock(mutex);
        if (auto found = sizes.find(key); found != sizes.end()) return found->second;
    }
    int size = cell;
    font.setPixelSize(size);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int measured = QFontMetrics(font).height();
        if (measured == cell || measured <= 0) break;
        const int next = std::max(1, int(std::lround(double(size) * cell / measured)));
        if (next == size) {
            size = std::max(1, measured > cell ? size - 1 : size);
            break;
        }
        size = next;
        font.setPixelSize(size);
    }
    std::lock_guard lock(mutex);
    sizes.emplace(key, size);
    return size;
}

}  // namespace

QFont ResolveFont(const LOGFONTA& log)
{
    QFont font(FamilyFor(log.lfFaceName));
    font.setStyleHint((log.lfPitchAndFamily & 0xF0) == FF_ROMAN ? QFont::Serif
                      : (log.lfPitchAndFamily & 0xF0) == FF_MODERN ? QFont::Monospace : QFont::SansSerif);
    font.setStyleStrategy(log.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferAntialias);
    const int weight = log.lfWeight <= 0 ? 400 : std::clamp<int>(log.lfWeight, 100, 900);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(log.lfItalic != 0);
    font.setUnderline(log.lfUnderline != 0);
    font.setStrikeOut(log.lfStrikeOut != 0);
    font.setKerning(false);   // Windows measures without pair kerning
    if (log.lfHeight < 0) {
        font.setPixelSize(std::max<int>(1, -log.lfHeight));
    } else {
        // A positive height is the cell height (ascent + descent): find the pixel size that
        // gives it. Metrics need the application object; without it the height is used as is.
        const int cell = log.lfHeight == 0 ? 16 : log.lfHeight;
        font.setPixelSize(cell);
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) font.setPixelSize(CellPixelSize(font, cell));
    }
    return font;
}

}  // namespace platform::gdi

using namespace platform::gdi;

HFONT CreateFontIndirectA(const LOGFONTA* log)
{
    if (!log) return nullptr;
    auto* font = new Font;
    font->log = *log;
    font->log.lfFaceName[LF_FACESIZE - 1] = '\0';
    return Register(font);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName)
{
    LOGFONTA log{};
    log.lfHeight = height;
    log.lfWidth = width;
    log.lfEscapement = escapement;
    log.lfOrientation = orientation;
    log.lfWeight = weight;
    log.lfItalic = BYTE(italic != 0);
    log.lfUnderline = BYTE(underline != 0);
    log.lfStrikeOut = BYTE(strikeOut != 0);
    log.lfCharSet = BYTE(charSet);
    log.lfOutPrecision = BYTE(outPrecision);
    log.lfClipPrecision = BYTE(clipPrecision);
    log.lfQuality = BYTE(quality);
    log.lfPitchAndFamily = BYTE(pitchAndFamily);
    if (faceName) std::strncpy(log.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&log);
}

namespace {

// Fonts need the application object; without it the text calls fail instead of aborting.
bool FontsAvailable()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QFont CurrentQFont(const DeviceContext* dc)
{
    return dc->state.font ? dc->state.font->Resolved() : QFont(QStringLiteral("DejaVu Sans"));
}

QString TextOf(const char* text, int count)
{
    if (!text) return QString();
    const qsizetype n = count < 0 ? qsizetype(std::strlen(text)) : qsizetype(count);
    return QString::fromUtf8(text, n);
}

// Removes mnemonic markers: "&x" shows x, "&&" shows one ampersand.
QString StripPrefixes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size()) out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

// The longest head of the line that fits with "..." appended.
// A line that fits comes back whole, with its advance in `advance` (measuring again would shape
// it again); a shortened one leaves `advance` at -1.
QString Ellipsize(const QFontMetrics& fm, const QString& line, int width, int& advance)
{
    advance = fm.horizontalAdvance(line);
    if (advance <= width) return line;
    advance = -1;
    const QString dots = QStringLiteral("...");
    qsizetype lo = 0, hi = line.size();
    while (lo < hi) {   // largest n with advance(head(n) + dots) <= width
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(line.left(mid) + dots) <= width) lo = mid;
        else hi = mid - 1;
    }
    return line.left(lo) + dots;
}

// A path too wide for the width loses the middle and keeps its last component ("/media/.../photos"),
// so that paths that differ only at the end stay apart; a last component wider than the width
// keeps its end ("...otos1000b").
QString EllipsizePath(const QFontMetrics& fm, const QString& line, int width, int& advance)
{
    advance = fm.horizontalAdvance(line);
    if (advance <= width) return line;
    advance = -1;
    const QString dots = QStringLiteral("...");
    const qsizetype slash = std::max(line.lastIndexOf(u'/'), line.lastIndexOf(u'\\'));
    const QString tail = slash >= 0 ? line.mid(slash) : line;
    if (fm.horizontalAdvance(dots + tail) > width) {
        qsizetype lo = 0, hi = line.size();
        while (lo < hi) {   // longest end n with advance(dots + right(n)) <= width
            const qsizetype mid = (lo + hi + 1) / 2;
            if (fm.horizontalAdvance(dots + line.right(mid)) <= width) lo = mid;
            else hi = mid - 1;
        }
        return dots + line.right(lo);
    }
    const QString head = line.left(slash);
    qsizetype lo = 0, hi = head.size();
    while (lo < hi) {   // longest start n with advance(left(n) + dots + tail) <= width
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(head.left(mid) + dots + tail) <= width) lo = mid;
        else hi = mid - 1;
    }
    return head.left(lo) + dots + tail;
}

// Greedy word wrap of one paragraph; a word wider than the width keeps a line of its own.
void WrapParagraph(const QFontMetrics& fm, const QString& paragraph, int width, QStringList& lines)
{
    const QStringList words = paragraph.split(u' ');
    QString current;
    bool empty = true;
    for (const QString& word : words) {
        const QString candidate = empty ? word : current + u' ' + word;
        if (!empty && fm.horizontalAdvance(candidate) > width) {
            lines << current;
            current = word;
        } else {
            current = candidate;
        }
        empty = false;
        // A word wider than a whole line (a long path in a message) is broken where the line
        // ends, as a multi-line edit control breaks it, instead of running past the box.
        while (width > 0 && current.size() > 1 && fm.horizontalAdvance(current) > width) {
            qsizetype fits = 1;
            while (fits < current.size() && fm.horizontalAdvance(current.left(fits + 1)) <= width) ++fits;
            if (fits > 1 && current[fits - 1].isHighSurrogate()) --fits;
            lines << current.left(fits);
            current = current.mid(fits);
        }
    }
    lines << current;
}

// `advance` is the line's when known, else -1.
void DrawLine(DeviceContext* dc, QPainter& p, const QFontMetrics& fm, const QString& line, int x, int top, int advance = -1)
{
    if (dc->state.bkMode == OPAQUE)
        p.fillRect(QRectF(x, top, advance >= 0 ? advance : fm.horizontalAdvance(line), fm.height()),
                   ToQColor(dc->state.bkColor));
    p.drawText(QPointF(x, top + fm.ascent()), line);
}

// Writes text back into the caller's buffer, never beyond `capacity` bytes, cut at a whole
// UTF-8 character; terminates it when there is room.
void WriteBack(char* buffer, size_t capacity, bool terminatedInput, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    size_t n = std::min(size_t(bytes.size()), capacity);
    while (n > 0 && n < size_t(bytes.size()) && (uint8_t(bytes[qsizetype(n)]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, bytes.constData(), n);
    if (n < capacity || terminatedInput) buffer[n] = '\0';
}

}  // namespace

int DrawTextA(HDC hdc, LPSTR text, int count, RECT* rect, UINT format)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !text || !rect || !FontsAvailable()) return 0;
    const size_t length = count < 0 ? std::strlen(text) : size_t(count);
    QString source = QString::fromUtf8(text, qsizetype(length));
    if (!(format & DT_NOPREFIX)) source = StripPrefixes(source);
    const QFont font = CurrentQFont(dc);
    const QFontMetrics fm(font);
    const int width = rect->right - rect->left;
    const bool single = (format & DT_SINGLELINE) != 0;
    const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;

    QStringList lines;
    if (single) {
        lines << QString(source).remove(u'\r').replace(u'\n', u' ');
    } else {
        const QStringList paragraphs = QString(source).remove(u'\r').split(u'\n');
        for (const QString& paragraph : paragraphs) {
            if (format & DT_WORDBREAK) WrapParagraph(fm, paragraph, width, lines);
            else lines << paragraph;
        }
    }
    bool shortened = false;
    // The advances the ellipsis measured already (-1 where unknown).
    std::vector<int> advances(size_t(lines.size()), -1);
    if (ellipsis) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString& line = lines[i];
            int& advance = advances[size_t(i)];
            const QString cut = (format & DT_PATH_ELLIPSIS) ? EllipsizePath(fm, line, width, advance)
                                                            : Ellipsize(fm, line, width, advance);
            shortened |= cut != line;
            line = cut;
        }
    }
    if ((format & DT_MODIFYSTRING) && ellipsis && shortened && !(format & DT_CALCRECT))
        WriteBack(text, length, count < 0, lines.join(u'\n'));

    const int lineHeight = fm.height();
    const int textHeight = lineHeight * int(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const int known = advances[size_t(i)];
            widest = std::max(widest, known >= 0 ? known : fm.horizontalAdvance(lines[i]));
        }
        if (ellipsis && !(format & DT_WORDBREAK)) widest = std::min(widest, std::max(width, 0));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    int top = rect->top;
    if (single && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM)) top = rect->bottom - lineHeight;
    const int result = (single && (format & (DT_VCENTER | DT_BOTTOM))) ? top - rect->top + textHeight : textHeight;

    Surface s;
    if (!AcquireSurface(dc, s) || !s.CanPaint()) return result;
    const QRect box(rect->left, rect->top, width, rect->bottom - rect->top);
    Paint(dc, s, [&](QPainter& p) {
        if (!(format & DT_NOCLIP)) p.setClipRect(box, Qt::IntersectClip);
        p.setFont(font);
        p.setPen(ToQColor(dc->state.textColor));
        int y = top;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            int advance = advances[size_t(i)];
            if (advance < 0 && (format & (DT_CENTER | DT_RIGHT))) advance = fm.horizontalAdvance(line);
            int x = rect->left;
            if (format & DT_CENTER) x = rect->left + (width - advance) / 2;
            else if (format & DT_RIGHT) x = rect->right - advance;
            DrawLine(dc, p, fm, line, x, y, advance);
            y += lineHeight;
        }
    });
    return result;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !text || !FontsAvailable()) return FALSE;
    const QString line = TextOf(text, count);
    const QFont font = CurrentQFont(dc);
    const QFontMetrics fm(font);
    Surface s;
    if (!AcquireSurface(dc, s) || !s.CanPaint()) return FALSE;
    Paint(dc, s, [&](QPainter& p) {
        p.setFont(font);
        p.setPen(ToQColor(dc->state.textColor));
        DrawLine(dc, p, fm, line, x, y);
    });
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !size || (!text && count != 0) || !FontsAvailable()) return FALSE;
    const QFontMetrics fm(CurrentQFont(dc));
    size->cx = fm.horizontalAdvance(TextOf(text, count));
    size->cy = fm.height();
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !metrics || !FontsAvailable()) return FALSE;
    const QFont font = CurrentQFont(dc);
    const QFontMetrics fm(font);
    *metrics = TEXTMETRICA{};
    metrics->tmHeight = fm.height();
    metrics->tmAscent = fm.ascent();
    metrics->tmDescent = fm.descent();
    metrics->tmInternalLeading = std::max(0, fm.height() - font.pixelSize());
    metrics->tmExternalLeading = std::max(0, fm.leading());
    metrics->tmAveCharWidth = fm.averageCharWidth();
    metrics->tmMaxCharWidth = fm.maxWidth();
    metrics->tmWeight = dc->state.font && dc->state.font->log.lfWeight > 0 ? dc->state.font->log.lfWeight : FW_NORMAL;
    metrics->tmDigitizedAspectX = 96;
    metrics->tmDigitizedAspectY = 96;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFF;
    metrics->tmDefaultChar = '?';
    metrics->tmBreakChar = ' ';
    metrics->tmItalic = BYTE(font.italic());
    metrics->tmUnderlined = BYTE(font.underline());
    metrics->tmStruckOut = BYTE(font.strikeOut());
    metrics->tmPitchAndFamily = dc->state.font ? dc->state.font->log.lfPitchAndFamily : 0;
    return TRUE;
}
