// Rectangles, lines and outlines. Solid fills of untransformed 32-bit surfaces write rows
// directly; pens draw through the painter at pixel centres, so that both row orders hit the
// same pixels and, as on Windows, a line leaves out its last point.
#include "platform/GdiPrivate.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

using namespace platform::gdi;

namespace {

QRect FromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// Fills a logical rectangle (right and bottom excluded) with one colour.
void FillArea(DeviceContext* dc, Surface& s, const QRect& area, COLORREF color)
{
    if (area.isEmpty()) return;
    if (s.HasPixels() && IsIdentity(dc)) {
        const uint32_t pixel = PixelFromColor(color);
        const QRegion clip = EffectiveClip(dc, s) & QRegion(area);
        for (const QRect& part : clip)
            for (int row = part.top(); row <= part.bottom(); ++row) {
                auto* d = reinterpret_cast<uint32_t*>(s.Row(row));
                std::fill(d + part.left(), d + part.right() + 1, pixel);
            }
        if (!clip.isEmpty()) MarkDirty(dc, clip.boundingRect());
        return;
    }
    if (!s.CanPaint()) return;
    Paint(dc, s, [&](QPainter& p) { p.fillRect(QRectF(area), ToQColor(color)); });
}

bool SimplePen(const DeviceContext* dc)
{
    const Pen* pen = dc->state.pen;
    return pen && pen->style == PS_SOLID && pen->width <= 1;
}

QPen ToQPen(const Pen* pen)
{
    if (!pen || pen->style == PS_NULL) return QPen(Qt::NoPen);
    QPen q(ToQColor(pen->color));
    q.setWidth(pen->width <= 1 ? 0 : pen->width);   // width 0: one device pixel
    q.setCapStyle(pen->width <= 1 ? Qt::FlatCap : Qt::RoundCap);
    q.setJoinStyle(Qt::MiterJoin);
    switch (pen->style) {
    case PS_DASH: q.setStyle(Qt::DashLine); break;
    case PS_DOT: q.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: q.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: q.setStyle(Qt::DashDotDotLine); break;
    default: q.setStyle(Qt::SolidLine); break;
    }
    return q;
}

QPointF Centre(const POINT& p) { return QPointF(p.x + 0.5, p.y + 0.5); }

// Qt's aliased rasteriser puts pixel centres on whole device coordinates: strokes given at
// logical pixel centres move by half a pixel in device space, which holds for both row orders.
void CentreStrokes(QPainter& p)
{
    p.setTransform(p.transform() * QTransform::fromTranslate(-0.5, -0.5));
}

// Draws an open polyline with the selected pen; the last point is not drawn.
void StrokeLines(DeviceContext* dc, Surface& s, const QPolygonF& points)
{
    if (points.size() < 2 || !s.CanPaint()) return;
    const QPen pen = ToQPen(dc->state.pen);
    if (pen.style() == Qt::NoPen) return;
    Paint(dc, s, [&](QPainter& p) {
        CentreStrokes(p);
        p.setPen(pen);
        p.drawPolyline(points);
    });
}

// A polyline of horizontal and vertical segments with a solid one-pixel pen on an untransformed
// surface, written as rows of pixels (a grid draws hundreds of such lines a screen, and a painter
// for each costs more than the line): each segment from its start up to its end point, which the
// next segment starts at or, for the last one, is left out, as on Windows. False, drawing
// nothing, for any other line.
bool StrokeAxisLines(DeviceContext* dc, Surface& s, const POINT* points, int count)
{
    if (count < 2 || !SimplePen(dc) || !s.HasPixels() || !IsIdentity(dc)) return false;
    for (int i = 1; i < count; ++i) {
        const bool horizontal = points[i].y == points[i - 1].y && points[i].x != points[i - 1].x;
        const bool vertical = points[i].x == points[i - 1].x && points[i].y != points[i - 1].y;
        if (!horizontal && !vertical) return false;
    }
    const COLORREF color = dc->state.pen->color;
    for (int i = 1; i < count; ++i) {
        const POINT& a = points[i - 1];
        const POINT& b = points[i];
        QRect run;
        if (a.y == b.y)
            run = a.x < b.x ? QRect(a.x, a.y, b.x - a.x, 1) : QRect(b.x + 1, a.y, a.x - b.x, 1);
        else
            run = a.y < b.y ? QRect(a.x, a.y, 1, b.y - a.y) : QRect(a.x, b.y + 1, 1, a.y - b.y);
        FillArea(dc, s, run, color);
    }
    return true;
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !rect) return 0;
    const std::optional<COLORREF> color = BrushColor(brush);
    if (!color) return brush ? 1 : 0;
    Surface s;
    if (!AcquireSurface(dc, s)) return 0;
    FillArea(dc, s, FromEdges(rect->left, rect->top, rect->right, rect->bottom), *color);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !rect) return 0;
    const std::optional<COLORREF> color = BrushColor(brush);
    if (!color) return brush ? 1 : 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    Surface s;
    if (!AcquireSurface(dc, s)) return 0;
    const RECT& r = *rect;
    FillArea(dc, s, FromEdges(r.left, r.top, r.right, r.top + 1), *color);
    FillArea(dc, s, FromEdges(r.left, r.bottom - 1, r.right, r.bottom), *color);
    FillArea(dc, s, FromEdges(r.left, r.top + 1, r.left + 1, r.bottom - 1), *color);
    FillArea(dc, s, FromEdges(r.right - 1, r.top + 1, r.right, r.bottom - 1), *color);
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    Surface s;
    if (!AcquireSurface(dc, s)) return FALSE;
    const Pen* pen = dc->state.pen;
    const bool outline = pen && pen->style != PS_NULL;
    // Without a pen the filled area is one pixel smaller on the right and bottom, as on Windows.
    if (const std::optional<COLORREF> fill = DcBrushColor(dc)) {
        const QRect inner = outline ? FromEdges(left + 1, top + 1, right - 1, bottom - 1)
                                    : FromEdges(left, top, right - 1, bottom - 1);
        FillArea(dc, s, inner, *fill);
    }
    if (!outline || right - left < 1 || bottom - top < 1) return TRUE;
    if (SimplePen(dc)) {
        const COLORREF c = pen->color;
        FillArea(dc, s, FromEdges(left, top, right, top + 1), c);
        FillArea(dc, s, FromEdges(left, bottom - 1, right, bottom), c);
        FillArea(dc, s, FromEdges(left, top + 1, left + 1, bottom - 1), c);
        FillArea(dc, s, FromEdges(right - 1, top + 1, right, bottom - 1), c);
        return TRUE;
    }
    if (!s.CanPaint()) return TRUE;
    const QPen qpen = ToQPen(pen);
    Paint(dc, s, [&](QPainter& p) {
        CentreStrokes(p);
        p.setPen(qpen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
    });
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return FALSE;
    Surface s;
    if (!AcquireSurface(dc, s) || !s.CanPaint()) return FALSE;
    const std::optional<COLORREF> fill = DcBrushColor(dc);
    const QPen pen = ToQPen(dc->state.pen);
    Paint(dc, s, [&](QPainter& p) {
        CentreStrokes(p);
        p.setPen(pen);
        p.setBrush(fill ? QBrush(ToQColor(*fill)) : QBrush(Qt::NoBrush));
        p.drawEllipse(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
    });
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !rect) return FALSE;
    Surface s;
    if (!AcquireSurface(dc, s)) return FALSE;
    const QRect area = FromEdges(rect->left, rect->top, rect->right, rect->bottom);
    if (area.isEmpty()) return TRUE;
    if (s.HasPixels() && IsIdentity(dc)) {
        // Every other pixel of the border is inverted; drawing it twice removes it.
        const QRegion clip = EffectiveClip(dc, s);
        auto flip = [&](int x, int y) {
            if ((x + y) % 2 == 0 && clip.contains(QPoint(x, y))) *s.Pixel(x, y) ^= 0x00FFFFFFu;
        };
        for (int x = area.left(); x <= area.right(); ++x) {
            flip(x, area.top());
            if (area.bottom() != area.top()) flip(x, area.bottom());
        }
        for (int y = area.top() + 1; y < area.bottom(); ++y) {
            flip(area.left(), y);
            if (area.right() != area.left()) flip(area.right(), y);
        }
        MarkDirty(dc, area);
        return TRUE;
    }
    if (!s.CanPaint()) return TRUE;
    Paint(dc, s, [&](QPainter& p) {
        QPen pen(Qt::white, 0, Qt::DotLine);
        CentreStrokes(p);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(pen);
        p.drawRect(QRectF(area.left() + 0.5, area.top() + 0.5, area.width() - 1, area.height() - 1));
    });
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = POINT{dc->state.position.x(), dc->state.position.y()};
    dc->state.position = QPoint(x, y);
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return FALSE;
    const QPoint from = dc->state.position;
    dc->state.position = QPoint(x, y);
    Surface s;
    if (!AcquireSurface(dc, s)) return FALSE;
    const POINT ends[2] = {POINT{from.x(), from.y()}, POINT{x, y}};
    if (!StrokeAxisLines(dc, s, ends, 2)) StrokeLines(dc, s, QPolygonF({Centre(ends[0]), Centre(ends[1])}));
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !points || count < 2) return FALSE;
    Surface s;
    if (!AcquireSurface(dc, s)) return FALSE;
    if (StrokeAxisLines(dc, s, points, count)) return TRUE;
    QPolygonF polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i) polygon << Centre(points[i]);
    StrokeLines(dc, s, polygon);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !points || count < 2) return FALSE;
    Surface s;
    if (!AcquireSurface(dc, s) || !s.CanPaint()) return FALSE;
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) polygon << Centre(points[i]);
    const std::optional<COLORREF> fill = DcBrushColor(dc);
    const QPen pen = ToQPen(dc->state.pen);
    Paint(dc, s, [&](QPainter& p) {
        CentreStrokes(p);
        p.setPen(pen);
        p.setBrush(fill ? QBrush(ToQColor(*fill)) : QBrush(Qt::NoBrush));
        p.drawPolygon(polygon);
    });
    return TRUE;
}
