// Draws the program's skin bitmaps in the dark theme (background 0x444444, controls 0x303030,
// text 0xDCDCDC, highlight light blue) and writes them as resources/bitmap/<number>.png.
//
// Pictures that controls copy plainly (scroll bars, backgrounds, the menu highlight, the
// progress track, sprite strips) are opaque; icons, button faces and marks carry straight
// alpha and are drawn with per-pixel alpha blending. State strips stack their pictures top
// to bottom in the order the controls read them.
//
//   skin_generator <output folder>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <functional>

namespace {

// These colours are shared by the drawing code below. They are plain values without a Qt
// application behind them, so they can be built before main runs.
const QColor kBackground(0x44, 0x44, 0x44);
const QColor kControl(0x30, 0x30, 0x30);
const QColor kTrack(0x2A, 0x2A, 0x2A);
const QColor kText(0xDC, 0xDC, 0xDC);
const QColor kBrightText(0xF0, 0xF0, 0xF0);
const QColor kDisabledText(0xB4, 0xB4, 0xB4);
const QColor kDim(0x70, 0x70, 0x70);
const QColor kBorder(0x5C, 0x5C, 0x5C);
const QColor kHighlight(0x77, 0xBB, 0xFF);   // the theme's highlight 0xFFBB77 as red, green, blue
const QColor kWarning(0xE6, 0x57, 0x45);
const QColor kGold(0xE8, 0xC0, 0x60);

// Set once in main before the first drawing call. Save builds its paths from it, and ProgramIcon
// finds its own folder relative to it.
QString g_folder;
// Counts pictures written through Save. ProgramIcon writes its file itself and is not included.
int g_written = 0;

// The pixels of a new QImage are uninitialised, so the fill is needed even for a transparent
// picture. An opaque fill keeps alpha at 255 however much is painted over it, and such a picture
// comes out of StoredForm with the same pixels.
QImage NewImage(int width, int height, QColor fill = Qt::transparent)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// Skins that the program loads with premultiplication keep straight alpha in their file.
// Every other skin with alpha is drawn by per-pixel blending straight from the loaded
// picture, so its file holds colours already multiplied by their alpha.
bool PremultipliedAtLoad(int number)
{
    // This list has to agree with how the program loads each number. A skin with partial alpha
    // whose number is absent here is written with multiplied colours, so adding such a skin means
    // deciding whether it belongs in the list.
    static const int kNumbers[] = {9026, 9048, 9049, 9050, 9053, 9055, 9064, 9065, 9066, 9069,
                                   9073, 9074, 9075, 9076, 9077, 9078, 9079, 9081, 9082};
    return std::find(std::begin(kNumbers), std::end(kNumbers), number) != std::end(kNumbers);
}

// Turns straight alpha into the bytes to be written. For example, the highlight (119, 187, 255) at
// alpha 90 becomes (42, 66, 90) at alpha 90 for a number outside the list, and stays as it is for
// one inside.
QImage StoredForm(const QImage& image, int number)
{
    if (PremultipliedAtLoad(number)) return image;
    const QImage multiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The multiplied bytes are relabelled as straight ARGB32 without conversion; otherwise the PNG
    // writer would divide the alpha out again. The relabelled image merely borrows the buffer of
    // `multiplied`, so the deep copy is needed before that local goes away.
    return QImage(multiplied.constBits(), multiplied.width(), multiplied.height(), multiplied.bytesPerLine(),
                  QImage::Format_ARGB32)
        .copy();
}

// Alpha of only 0 or 255, for pictures that some controls premultiply and others do not: both
// then draw alike.
QImage Binarized(QImage image)
{
    // Alpha 127 becomes 0 and 128 becomes 255. Pixels that end up clear also lose their colour, so
    // multiplying by alpha later changes nothing in the result. The image was passed by value, so
    // the caller's picture is untouched.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            c.setAlpha(c.alpha() >= 128 ? 255 : 0);
            if (c.alpha() == 0) c = Qt::transparent;
            image.setPixelColor(x, y, c);
        }
    }
    return image;
}

// The single way out for the numbered bitmaps: it picks the stored form by number, then writes
// <number>.png over whatever file has that name. The first failure ends the program with exit code
// 1, leaving the files written so far in place.
void Save(const QImage& picture, int number)
{
    const QImage image = StoredForm(picture, number);
    const QString path = QDir(g_folder).filePath(QString::number(number) + ".png");
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++g_written;
}

// Blends linearly from a (share 0) to b (share 1) and returns an opaque colour, as the alpha of
// both inputs is ignored. The share is expected to lie between 0 and 1.
QColor Mix(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

// Replaces the alpha rather than scaling it. The colour is a copy, so the shared constants can be
// passed in.
QColor WithAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// Antialiasing is off in a new QPainter, so it has to be switched on for each painter that draws
// curves or slanted lines.
void Smooth(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
}

// A strip of `states` pictures of width x height, one below the other.
QImage Strip(int width, int height, int states, const std::function<void(QPainter&, const QRectF&, int)>& draw,
             QColor fill = Qt::transparent)
{
    // Four states of 20 x 20 give an image of 20 x 80, with state 2 on rows 40 to 59. The
    // rectangle passed to `draw` is in coordinates of the whole strip, so a callback must place
    // its shapes relative to that rectangle and not to zero.
    QImage image = NewImage(width, height * states, fill);
    QPainter p(&image);
    Smooth(p);
    for (int s = 0; s < states; ++s) {
        // Saving and restoring around each state undoes the pen, brush, render hints and transform
        // that a callback leaves behind. ScrollArrow relies on this, since it moves and rotates
        // the painter.
        p.save();
        // The clip keeps wide pens and soft edges from spilling into the picture above or below.
        // It is set after save() so that restore() removes it again.
        p.setClipRect(QRect(0, s * height, width, height));
        draw(p, QRectF(0, s * height, width, height), s);
        p.restore();
    }
    return image;
}

// Ten corners, 36 degrees apart, alternate between the outer radius (even i) and the inner one
// (odd i).
QPainterPath StarPath(QPointF centre, double outer, double inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        // Image y grows downward, so -90 degrees is the top. With centre (8, 8.5) and outer radius
        // 7.2 the first tip lies at (8, 1.3).
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// Round caps lengthen a line by half the pen width at both ends, and they turn a single drawn
// point into a round dot, which WarningCircle uses.
QPen Pen(const QColor& color, double width = 1.0)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// ---- Push buttons and caption bars -------------------------------------------------------

// Greyed, normal, hover, pressed; the side edges are two pixels wide so that stretched
// buttons keep their shape.
void ButtonSkin(int number, int width, int height)
{
    // The half-pixel inset puts the one-pixel border on pixel centres, so its straight sides stay
    // sharp under antialiasing. The gradient runs between the corners of this state's own box, so
    // it starts afresh in each picture.
    Save(Strip(width, height, 4, [](QPainter& p, const QRectF& r, int s) {
             const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
             QLinearGradient fill(box.topLeft(), box.bottomLeft());
             QColor border;
             switch (s) {
             case 0: fill.setColorAt(0, QColor(0x3A, 0x3A, 0x3A)); fill.setColorAt(1, QColor(0x36, 0x36, 0x36)); border = QColor(0x4A, 0x4A, 0x4A); break;
             case 1: fill.setColorAt(0, QColor(0x3C, 0x3C, 0x3C)); fill.setColorAt(1, QColor(0x2E, 0x2E, 0x2E)); border = kBorder; break;
             case 2: fill.setColorAt(0, QColor(0x48, 0x48, 0x48)); fill.setColorAt(1, QColor(0x38, 0x38, 0x38)); border = kHighlight; break;
             default: fill.setColorAt(0, QColor(0x24, 0x24, 0x24)); fill.setColorAt(1, QColor(0x2E, 0x2E, 0x2E)); border = kHighlight; break;
             }
             p.setPen(Pen(border));
             p.setBrush(fill);
             p.drawRoundedRect(box, 2, 2);
         }),
         number);
}

// The caption bar of views (four equal states); image buttons on it take their face from it.
void CaptionBar(int number, bool accent)
{
    // The state number is ignored, which makes the four pictures equal. Antialiasing is turned off
    // here because the bar consists of whole-pixel rectangles.
    Save(Strip(139, 26, 4, [accent](QPainter& p, const QRectF& r, int) {
             p.setRenderHint(QPainter::Antialiasing, false);
             QLinearGradient fill(r.topLeft(), r.bottomLeft());
             fill.setColorAt(0, QColor(0x3E, 0x3E, 0x3E));
             fill.setColorAt(1, QColor(0x35, 0x35, 0x35));
             p.fillRect(r, fill);
             p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), QColor(0x4E, 0x4E, 0x4E));
             // QRectF::bottom() is the edge below the last row, so subtracting 1 gives the last
             // row itself: row 25 of the first 26-row picture.
             p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), QColor(0x26, 0x26, 0x26));
             // The accent covers columns 0 and 1 and leaves out the top and bottom rows, so the
             // light and dark edge lines run through unbroken.
             if (accent) p.fillRect(QRectF(r.left(), r.top() + 1, 2, r.height() - 2), kHighlight);   // clear of the face offset
         }, kBackground),
         number);
}

// ---- Icon buttons of caption bars (20 x 20, four states) ----------------------------------

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Draws the same glyph four times with a different ink and, for states 2 and 3, a translucent
// plate behind it. The glyph is held by reference, which works because Strip calls the lambda
// before this function returns.
void IconButton(int number, const Glyph& glyph)
{
    Save(Strip(20, 20, 4, [&glyph](QPainter& p, const QRectF& r, int s) {
             const QRectF box = r.adjusted(1.5, 1.5, -1.5, -1.5);
             QColor ink = kText;
             // State 0 is dimmed and has no plate. State 1 keeps the normal text colour and has no
             // plate either, so the caption bar shows through around the glyph.
             if (s == 0) ink = kDim;
             if (s == 2) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(WithAlpha(Qt::white, 40));
                 p.drawRoundedRect(box, 3, 3);
                 ink = kBrightText;
             }
             if (s == 3) {
                 p.setPen(Pen(kHighlight));
                 p.setBrush(WithAlpha(kHighlight, 90));
                 p.drawRoundedRect(box, 3, 3);
                 ink = Qt::white;
             }
             // The glyph comes last so that it lies on top of the plate. The plate's pen and brush
             // are still set at this point, so a glyph has to choose its own.
             glyph(p, r, ink);
         }),
         number);
}

// In a 20 x 20 cell the centre is (10, 10). A two-pixel pen on that whole coordinate covers rows 9
// and 10 exactly, so the bars come out sharp.
void PlusGlyph(QPainter& p, const QRectF& r, const QColor& ink)
{
    const QPointF c = r.center();
    p.setPen(Pen(ink, 2));
    p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
}

// A downward chevron: in the first cell it runs from (5, 8) to the tip at (10, 13) and back up to
// (15, 8).
void ChevronGlyph(QPainter& p, const QRectF& r, const QColor& ink)
{
    const QPointF c = r.center();
    p.setPen(Pen(ink, 2));
    p.setBrush(Qt::NoBrush);
    const QPointF points[3] = {{c.x() - 5, c.y() - 2}, {c.x(), c.y() + 3}, {c.x() + 5, c.y() - 2}};
    p.drawPolyline(points, 3);
}

void SelectAllGlyph(QPainter& p, const QRectF& r, const QColor& ink)
{
    const QPointF c = r.center();
    p.setPen(Pen(ink, 1.2));
    // Without this the frame would be filled with the plate's brush, which is still active in
    // states 2 and 3 of IconButton.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(c.x() - 6, c.y() - 6, 12, 12));
    p.setPen(Pen(ink, 1.8));
    const QPointF check[3] = {{c.x() - 3.5, c.y()}, {c.x() - 1, c.y() + 2.5}, {c.x() + 3.5, c.y() - 3}};
    p.drawPolyline(check, 3);
}

// Uses the same frame and pen widths as SelectAllGlyph, with a cross in place of the tick, so the
// two buttons read as a pair. Keep the frames alike when changing one.
void DeselectAllGlyph(QPainter& p, const QRectF& r, const QColor& ink)
{
    const QPointF c = r.center();
    p.setPen(Pen(ink, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(c.x() - 6, c.y() - 6, 12, 12));
    p.setPen(Pen(ink, 1.8));
    p.drawLine(QPointF(c.x() - 3, c.y() - 3), QPointF(c.x() + 3, c.y() + 3));
    p.drawLine(QPointF(c.x() + 3, c.y() - 3), QPointF(c.x() - 3, c.y() + 3));
}

// The funnel is symmetrical except for its spout, whose lower end is cut at a slant. The fill is
// the ink at alpha 110, so it follows the state colour while the outline stays stronger.
void FilterGlyph(QPainter& p, const QRectF& r, const QColor& ink)
{
    const QPointF c = r.center();
    QPainterPath funnel;
    funnel.moveTo(c.x() - 6, c.y() - 5);
    funnel.lineTo(c.x() + 6, c.y() - 5);
    funnel.lineTo(c.x() + 1.5, c.y() + 0.5);
    funnel.lineTo(c.x() + 1.5, c.y() + 5.5);
    funnel.lineTo(c.x() - 1.5, c.y() + 4);
    funnel.lineTo(c.x() - 1.5, c.y() + 0.5);
    funnel.closeSubpath();
    p.setPen(Pen(ink, 1.2));
    p.setBrush(WithAlpha(ink, 110));
    p.drawPath(funnel);
}

// The left arrow points up and the right one down. There are only open lines here, which take no
// brush, so the plate's brush need not be cleared.
void SortOrderGlyph(QPainter& p, const QRectF& r, const QColor& ink)
{
    const QPointF c = r.center();
    p.setPen(Pen(ink, 1.6));
    p.drawLine(QPointF(c.x() - 3, c.y() - 5), QPointF(c.x() - 3, c.y() + 5));
    p.drawLine(QPointF(c.x() - 3, c.y() - 5), QPointF(c.x() - 5.5, c.y() - 2.5));
    p.drawLine(QPointF(c.x() - 3, c.y() - 5), QPointF(c.x() - 0.5, c.y() - 2.5));
    p.drawLine(QPointF(c.x() + 3, c.y() - 5), QPointF(c.x() + 3, c.y() + 5));
    p.drawLine(QPointF(c.x() + 3, c.y() + 5), QPointF(c.x() + 0.5, c.y() + 2.5));
    p.drawLine(QPointF(c.x() + 3, c.y() + 5), QPointF(c.x() + 5.5, c.y() + 2.5));
}

// Three left-aligned lines, 10, 7 and 4 pixels long, stand for a sorted list.
void SortColumnGlyph(QPainter& p, const QRectF& r, const QColor& ink)
{
    const QPointF c = r.center();
    p.setPen(Pen(ink, 1.6));
    p.drawLine(QPointF(c.x() - 5, c.y() - 4), QPointF(c.x() + 5, c.y() - 4));
    p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 2, c.y()));
    p.drawLine(QPointF(c.x() - 5, c.y() + 4), QPointF(c.x() - 1, c.y() + 4));
}

// ---- Colour labels and stars --------------------------------------------------------------

void ColourLabel(int number, const QColor& colour)
{
    Save(Strip(22, 22, 4, [&colour](QPainter& p, const QRectF& r, int s) {
             const QPointF c = r.center();
             // State 2 enlarges the square from 14 to 16 pixels. With its ring and pen it reaches
             // from 1 to 21 in the 22-pixel cell, so nothing is lost to the clip.
             const double half = s == 2 ? 8 : 7;
             const QRectF square(c.x() - half, c.y() - half, 2 * half, 2 * half);
             p.setPen(Pen(s == 0 ? QColor(0x50, 0x50, 0x50) : colour.darker(140)));
             // State 0 keeps 30 percent of the label's colour and takes the rest from the
             // background: (224, 80, 80) becomes about (115, 72, 72), still recognisable as that
             // label.
             p.setBrush(s == 0 ? Mix(colour, kBackground, 0.7) : colour);
             p.drawRoundedRect(square, 3, 3);
             if (s == 2) {
                 p.setPen(Pen(WithAlpha(Qt::white, 110)));
                 p.setBrush(Qt::NoBrush);
                 p.drawRoundedRect(square.adjusted(-1.5, -1.5, 1.5, 1.5), 4, 4);
             }
             if (s == 3) {
                 // The two-pixel ring lies 2 pixels outside the 14-pixel square, so it too ends at
                 // 1 and 21 within the cell.
                 p.setPen(Pen(kHighlight, 2));
                 p.setBrush(Qt::NoBrush);
                 p.drawRoundedRect(square.adjusted(-2, -2, 2, 2), 4, 4);
             }
         }),
         number);
}

void StarButton(int number)
{
    Save(Strip(16, 16, 4, [](QPainter& p, const QRectF& r, int s) {
             // A five-pointed star reaches 7.2 above its centre but only about 5.8 below it, so
             // the centre is moved down half a pixel to even out the margins.
             const QPainterPath star = StarPath(r.center() + QPointF(0, 0.5), 7.2, 3.1);
             switch (s) {
             case 0: p.setPen(Pen(QColor(0x60, 0x60, 0x60))); p.setBrush(Qt::NoBrush); break;
             case 1: p.setPen(Pen(kDisabledText)); p.setBrush(Qt::NoBrush); break;
             case 2: p.setPen(Pen(kText)); p.setBrush(WithAlpha(kGold, 90)); break;
             default: p.setPen(Pen(kGold.darker(130))); p.setBrush(kGold); break;
             }
             p.drawPath(star);
         }),
         number);
}

// ---- Small marks and icons (straight alpha) -----------------------------------------------

QImage Icon(int width, int height, const std::function<void(QPainter&)>& draw)
{
    // The single-picture counterpart of Strip. The callback draws from (0, 0) and there is no
    // state rectangle to follow.
    QImage image = NewImage(width, height);
    QPainter p(&image);
    Smooth(p);
    draw(p);
    return image;
}

void WarningCircle(QPainter& p, const QRectF& box)
{
    p.setPen(Pen(kWarning.darker(130)));
    p.setBrush(kWarning);
    p.drawEllipse(box);
    const QPointF c = box.center();
    const double h = box.height();
    // The lower limit keeps the mark legible at small sizes: a circle 14 high gets a pen of 1.75,
    // while one 10 high would get 1.25 and is raised to 1.4.
    p.setPen(Pen(Qt::white, std::max(1.4, h / 8)));
    p.drawLine(QPointF(c.x(), c.y() - h * 0.27), QPointF(c.x(), c.y() + h * 0.05));
    // With the round cap from Pen this point becomes a dot as wide as the stroke above it,
    // completing the exclamation mark.
    p.drawPoint(QPointF(c.x(), c.y() + h * 0.25));
}

void CheckBox(QPainter& p, const QRectF& box, bool checked)
{
    p.setPen(Pen(checked ? kHighlight : QColor(0x8C, 0x8C, 0x8C)));
    p.setBrush(checked ? kHighlight : kControl);
    p.drawRoundedRect(box, 1.5, 1.5);
    if (!checked) return;
    p.setPen(Pen(QColor(0x1E, 0x1E, 0x1E), 1.6));
    const QPointF c = box.center();
    // The tick is designed for a box 10 wide and scales with it, though the pen width does not.
    // The boxes passed in below are 10 wide, so k is 1 there.
    const double k = box.width() / 10;
    const QPointF check[3] = {{c.x() - 3 * k, c.y()}, {c.x() - 1 * k, c.y() + 2 * k}, {c.x() + 3 * k, c.y() - 2.5 * k}};
    p.drawPolyline(check, 3);
}

// Draws the small pictures one by one. The number after each drawing decides both the file name
// and, through Save, the form of its alpha, so a drawing must stay with its number.
void Marks()
{
    // Check box: unchecked above, checked below; loaded both ways, so its alpha is binary.
    Save(Binarized(Strip(11, 11, 2, [](QPainter& p, const QRectF& r, int s) {
             CheckBox(p, r.adjusted(0.5, 0.5, -0.5, -0.5), s == 1);
         })),
         9010);
    // A two-state bullet: empty above, set below.
    Save(Strip(16, 16, 2, [](QPainter& p, const QRectF& r, int s) {
             const QPointF c = r.center();
             p.setPen(Pen(s ? kHighlight : QColor(0x8C, 0x8C, 0x8C), 1.4));
             // Both arms are wrapped in QBrush to give the conditional one type. NoBrush leaves
             // the inside of the upper bullet transparent.
             p.setBrush(s ? QBrush(kHighlight) : QBrush(Qt::NoBrush));
             p.drawEllipse(c, 5, 5);
         }),
         9023);
    // Slider thumb: greyed, normal, hover (shown under the mouse), normal (shown otherwise).
    Save(Strip(17, 17, 4, [](QPainter& p, const QRectF& r, int s) {
             const QPointF c = r.center();
             // Indexed directly by the state, so the number of colours has to match the four
             // states passed to Strip.
             const QColor fills[4] = {QColor(0x50, 0x50, 0x50), kDisabledText, kHighlight, kText};
             p.setPen(Pen(s == 2 ? kBrightText : (s == 0 ? QColor(0x5A, 0x5A, 0x5A) : QColor(0x22, 0x22, 0x22)), 1.2));
             p.setBrush(fills[s]);
             p.drawEllipse(c, 6.5, 6.5);
         }),
         9026);
    // Tree expanders and the folder icon.
    Save(Icon(10, 11, [](QPainter& p) {
             // Points right; the next picture is its downward counterpart with width and height
             // exchanged.
             p.setPen(Qt::NoPen);
             p.setBrush(kDisabledText);
             const QPointF tri[3] = {{2.5, 1.5}, {8.5, 5.5}, {2.5, 9.5}};
             p.drawPolygon(tri, 3);
         }),
         9037);
    Save(Icon(11, 10, [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kDisabledText);
             const QPointF tri[3] = {{1.5, 2.5}, {9.5, 2.5}, {5.5, 8.5}};
             p.drawPolygon(tri, 3);
         }),
         9038);
    Save(Icon(17, 13, [](QPainter& p) {
             const QColor folder(0xC8, 0xA8, 0x60);
             // The back with its tab goes first in a darker shade. The lighter front then covers
             // it from y 5.5 down, which leaves the tab and a strip of the back visible.
             QPainterPath back;
             back.moveTo(1, 2.5);
             back.lineTo(6, 2.5);
             back.lineTo(7.5, 4);
             back.lineTo(15.5, 4);
             back.lineTo(15.5, 11.5);
             back.lineTo(1, 11.5);
             back.closeSubpath();
             p.setPen(Pen(folder.darker(150)));
             p.setBrush(folder.darker(115));
             p.drawPath(back);
             p.setBrush(folder);
             p.drawRoundedRect(QRectF(1, 5.5, 14.5, 6), 1, 1);
         }),
         9039);
    // Drop-down arrow of the choice box and the date picker's arrows.
    Save(Icon(11, 11, [](QPainter& p) {
             p.setPen(Pen(kText, 1.6));
             const QPointF points[3] = {{2.5, 4}, {5.5, 7}, {8.5, 4}};
             p.drawPolyline(points, 3);
         }),
         9053);
    // The upward arrow, and after it the downward one. They mirror each other about y = 5, the
    // middle of the 10-pixel height, so they look level side by side.
    Save(Icon(11, 10, [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kText);
             const QPointF tri[3] = {{1.5, 7.5}, {9.5, 7.5}, {5.5, 2.5}};
             p.drawPolygon(tri, 3);
         }),
         9062);
    Save(Icon(11, 10, [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kText);
             const QPointF tri[3] = {{1.5, 2.5}, {9.5, 2.5}, {5.5, 7.5}};
             p.drawPolygon(tri, 3);
         }),
         9063);
    // Keyword marks: marked, partly marked, the hint shown on a highlighted row.
    Save(Strip(16, 15, 3, [](QPainter& p, const QRectF& r, int s) {
             // The box is measured from the top of the state's rectangle: it starts at y 2.5 in
             // the first picture and at 17.5 in the second.
             const QRectF box(r.left() + 2.5, r.top() + 2.5, 10, 10);
             if (s == 0) {
                 CheckBox(p, box, true);
             } else if (s == 1) {
                 p.setPen(Pen(kHighlight));
                 p.setBrush(kControl);
                 p.drawRoundedRect(box, 1.5, 1.5);
                 p.setPen(Pen(kHighlight, 1.8));
                 p.drawLine(QPointF(box.left() + 2.5, box.center().y()), QPointF(box.right() - 2.5, box.center().y()));
             } else {
                 p.setPen(Pen(QColor(0x8C, 0x8C, 0x8C)));
                 p.setBrush(Qt::NoBrush);
                 p.drawRoundedRect(box, 1.5, 1.5);
             }
         }),
         9070);
    Save(Icon(11, 11, [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kHighlight);
             p.drawEllipse(QPointF(5.5, 5.5), 3.5, 3.5);
         }),
         9072);
    // State icon: off above, error below.
    Save(Strip(11, 11, 2, [](QPainter& p, const QRectF& r, int s) {
             if (s == 0) {
                 p.setPen(Pen(QColor(0x5A, 0x5A, 0x5A)));
                 p.setBrush(Qt::NoBrush);
                 p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
             } else {
                 WarningCircle(p, r.adjusted(0.5, 0.5, -0.5, -0.5));
             }
         }),
         9073);
    // Thumbnail cell marks.
    Save(Icon(16, 16, [](QPainter& p) { WarningCircle(p, QRectF(1, 1, 14, 14)); }), 9036);
    Save(Icon(16, 16, [](QPainter& p) {
             p.setPen(Pen(kText, 1.3));
             // Three slider tracks at y 4, 8 and 12. They are drawn before the knobs, which cover
             // them; the knob positions below use the same formula for y.
             for (int i = 0; i < 3; ++i) p.drawLine(QPointF(2, 4 + 4 * i), QPointF(14, 4 + 4 * i));
             p.setPen(Pen(QColor(0x22, 0x22, 0x22)));
             p.setBrush(kHighlight);
             const double knobs[3] = {5, 11, 7.5};
             for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(knobs[i], 4 + 4 * i), 2.2, 2.2);
         }),
         9028);
    Save(Icon(19, 17, [](QPainter& p) {
             p.setPen(Pen(kText, 1.2));
             p.setBrush(kControl);
             p.drawRoundedRect(QRectF(1.5, 2.5, 16, 12), 1.5, 1.5);
             p.setPen(Qt::NoPen);
             p.setBrush(kHighlight);
             QPainterPath hills;
             hills.moveTo(3, 13);
             hills.lineTo(8, 7);
             hills.lineTo(11, 10);
             hills.lineTo(13, 8.5);
             hills.lineTo(16, 13);
             hills.closeSubpath();
             p.drawPath(hills);
             p.setBrush(kGold);
             p.drawEllipse(QPointF(13.5, 5.8), 1.5, 1.5);
         }),
         9067);
    Save(Icon(18, 22, [](QPainter& p) {
             p.setPen(Pen(kText, 2));
             p.setBrush(Qt::NoBrush);
             // QPainter counts arc angles in sixteenths of a degree, anticlockwise from three
             // o'clock. The arc starts at 100 degrees and spans 280, ending at 20, so the gap is
             // at the upper right, where the arrow head points.
             p.drawArc(QRectF(3, 5, 12, 12), 100 * 16, 280 * 16);
             p.setPen(Qt::NoPen);
             p.setBrush(kText);
             const QPointF head[3] = {{6.5, 1.5}, {11.5, 5.0}, {6.5, 8.5}};
             p.drawPolygon(head, 3);
         }),
         9068);
    Save(Icon(10, 10, [](QPainter& p) {
             QPainterPath tag;
             tag.moveTo(0.5, 1.5);
             tag.lineTo(5, 1.5);
             tag.lineTo(9.5, 6);
             tag.lineTo(6, 9.5);
             tag.lineTo(0.5, 4.5);
             tag.closeSubpath();
             p.setPen(Pen(kHighlight.darker(140)));
             p.setBrush(kHighlight);
             p.drawPath(tag);
             p.setPen(Qt::NoPen);
             // The hole is painted in the control colour and not cut out, so it looks like a hole
             // only on a background of that colour.
             p.setBrush(kControl);
             p.drawEllipse(QPointF(3, 3.8), 1, 1);
         }),
         9071);
    Save(Icon(16, 16, [](QPainter& p) {
             p.setPen(Pen(QColor(0x8A, 0x6A, 0x20)));
             p.setBrush(kGold);
             // Same centre and radii as the first picture of StarButton, so the two stars have the
             // same outline. Change them together.
             p.drawPath(StarPath(QPointF(8, 8.5), 7.2, 3.1));
         }),
         9080);
    Save(Icon(20, 19, [](QPainter& p) {
             p.setPen(Pen(kText, 2));
             p.setBrush(Qt::NoBrush);
             // The upper half of an ellipse, ending at y 7.5 on both sides. The two short lines
             // carry it down to y 9, and the body drawn afterwards from y 8.5 hides their ends.
             p.drawArc(QRectF(5.5, 2, 9, 11), 0, 180 * 16);
             p.drawLine(QPointF(5.5, 7.5), QPointF(5.5, 9));
             p.drawLine(QPointF(14.5, 7.5), QPointF(14.5, 9));
             p.setPen(Pen(kText.darker(150)));
             p.setBrush(kText);
             p.drawRoundedRect(QRectF(3.5, 8.5, 13, 9), 1.5, 1.5);
             p.setPen(Pen(kControl, 1.6));
             p.drawLine(QPointF(10, 11.5), QPointF(10, 14.5));
         }),
         9056);
    // Caption bar icon of views.
    Save(Icon(14, 14, [](QPainter& p) {
             p.setPen(Pen(kText, 1.2));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(1.5, 2.5, 11, 9), 1.5, 1.5);
             p.setPen(Qt::NoPen);
             p.setBrush(kHighlight);
             const QPointF hill[3] = {{3, 10.5}, {7, 6}, {11, 10.5}};
             p.drawPolygon(hill, 3);
         }),
         9054);
}

// ---- Scroll bars (opaque, stretched by the scroll bar) ------------------------------------

const QColor kThumb(0x68, 0x68, 0x68);

// An arrow strip of three states (normal, under the mouse, pressed): the arrows of a vertical
// bar are 6 wide and 15 long, those of a horizontal bar 15 long and 6 high, the length the
// thumb's caps are placed by.
void ScrollArrow(int number, double angle)
{
    // Comparing a double for equality works here because ScrollBarSet passes the exact constants
    // 0, 90, 180 and 270.
    const bool vertical = angle == 0 || angle == 180;
    const int w = vertical ? 6 : 15;
    const int h = vertical ? 15 : 6;
    Save(Strip(w, h, 3, [angle](QPainter& p, const QRectF& r, int s) {
             // The background must be filled before the painter is moved, because r is in
             // coordinates of the strip. After the translation the origin is the centre of the
             // cell.
             p.fillRect(r, kTrack);
             p.translate(r.center());
             p.rotate(angle);
             p.setPen(Qt::NoPen);
             p.setBrush(s == 0 ? QColor(0x8C, 0x8C, 0x8C) : (s == 1 ? kHighlight : kBrightText));
             // At angle 0 the tip points up. Positive angles turn clockwise in Qt's downward y
             // axis, so 90 points right and 270 left.
             const QPointF tri[3] = {{-2.6, 1.4}, {2.6, 1.4}, {0, -1.6}};
             p.drawPolygon(tri, 3);
         }, kTrack),
         number);
}

// The vertical thumb: two states of 221 rows (normal, under the mouse); start cap rows 0-14,
// body rows 30-39, grip rows 106-115, end cap rows 210-220, six pixels wide.
QImage VerticalThumb()
{
    QImage image = NewImage(6, 442, kTrack);
    QPainter p(&image);
    Smooth(p);
    for (int s = 0; s < 2; ++s) {
        // The second state starts at row 221, half of the 442 rows. The parts must stay at the
        // same offsets in both states.
        const double o = s * 221;
        const QColor fill = s ? kHighlight : kThumb;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The rectangle stops 3 pixels short of both ends, which is the corner radius of the caps.
        // It squares off their inner corners and leaves the outer ones round.
        p.drawRect(QRectF(0, o + 3, 6, 215));              // the rounded ends below and above
        p.drawRoundedRect(QRectF(0, o, 6, 12), 3, 3);       // start cap
        p.drawRoundedRect(QRectF(0, o + 209, 6, 12), 3, 3); // end cap
        p.setPen(Pen(fill.darker(150), 1));
        // Grip lines at rows 107.5, 110.5 and 113.5 of the state, inside the grip rows named
        // above. Moving them out would put them into a part that is used for something else.
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(1.5, o + 107.5 + 3 * i), QPointF(4.5, o + 107.5 + 3 * i));
    }
    return image;
}

// The horizontal thumb: two states of 15 rows; the thumb fills the top six rows (the bars are
// six pixels high); start cap columns 0-10, body 25-130, grip 142-157, end cap 289-299.
QImage HorizontalThumb()
{
    QImage image = NewImage(300, 30, kTrack);
    QPainter p(&image);
    Smooth(p);
    for (int s = 0; s < 2; ++s) {
        const double o = s * 15;
        const QColor fill = s ? kHighlight : kThumb;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // Like the vertical thumb turned on its side: columns 3 to 297 join the two rounded caps.
        // Rows 6 to 14 of each state keep the track colour.
        p.drawRect(QRectF(3, o, 294, 6));
        p.drawRoundedRect(QRectF(0, o, 12, 6), 3, 3);
        p.drawRoundedRect(QRectF(288, o, 12, 6), 3, 3);
        p.setPen(Pen(fill.darker(150), 1));
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(146.5 + 3 * i, o + 1.5), QPointF(146.5 + 3 * i, o + 4.5));
    }
    return image;
}

// Writes eight consecutive numbers, from first to first + 7, so two sets must start at least eight
// apart.
void ScrollBarSet(int first)
{
    ScrollArrow(first + 0, 0);     // up
    ScrollArrow(first + 1, 90);    // right
    ScrollArrow(first + 2, 180);   // down
    ScrollArrow(first + 3, 270);   // left
    Save(VerticalThumb(), first + 4);
    Save(HorizontalThumb(), first + 5);
    QImage vertical = NewImage(6, 64, kTrack);
    {
        // The block ends the painter before Save reads the image. The same pattern is used for the
        // other pictures below.
        QPainter p(&vertical);
        p.fillRect(QRect(0, 0, 1, 64), QColor(0x26, 0x26, 0x26));
    }
    Save(vertical, first + 6);
    QImage horizontal = NewImage(64, 15, kTrack);
    {
        QPainter p(&horizontal);
        p.fillRect(QRect(0, 0, 64, 1), QColor(0x26, 0x26, 0x26));
    }
    Save(horizontal, first + 7);
}

// ---- Backgrounds, bars and strips ----------------------------------------------------------

void Backgrounds()
{
    // Views' background.
    QImage view = NewImage(256, 256, kBackground);
    {
        QPainter p(&view);
        QLinearGradient fill(0, 0, 0, 256);
        fill.setColorAt(0, QColor(0x46, 0x46, 0x46));
        fill.setColorAt(1, QColor(0x40, 0x40, 0x40));
        p.fillRect(view.rect(), fill);
    }
    Save(view, 8000);

    // Menu highlight: the bar's left part and its rightmost ten columns are copied.
    QImage menu = NewImage(400, 24, kControl);
    {
        QPainter p(&menu);
        Smooth(p);
        p.setPen(Pen(kHighlight));
        // 65 percent control colour and 35 percent highlight give about (73, 97, 120). The shape
        // ends at x 398.5, so the right border and its corners fall within the ten columns that
        // are copied separately.
        p.setBrush(Mix(kControl, kHighlight, 0.35));
        p.drawRoundedRect(QRectF(1.5, 1.5, 397, 21), 3, 3);
    }
    Save(menu, 8005);

    // Splash screen and information panel: the lower part stays flat 0x303030, where the
    // animation sprite is laid.
    QImage splash = NewImage(600, 400, kControl);
    {
        QPainter p(&splash);
        Smooth(p);
        // The gradient reaches the control colour at y 200, exactly where the flat fill takes
        // over, so there is no visible seam.
        QLinearGradient fill(0, 0, 0, 200);
        fill.setColorAt(0, kBackground);
        fill.setColorAt(1, kControl);
        p.fillRect(QRect(0, 0, 600, 200), fill);
        p.fillRect(QRect(30, 86, 120, 2), kHighlight);
        // Qt substitutes another font if this one is not installed, and the lettering then differs
        // from machine to machine. The same holds for the program icon.
        QFont title(QStringLiteral("DejaVu Sans"));
        title.setPixelSize(40);
        title.setBold(true);
        p.setFont(title);
        p.setPen(kText);
        p.drawText(QRect(28, 30, 400, 52), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tovix"));
        // The line under the title is a text of the program's language: the splash draws it.
    }
    Save(splash, 8006);

    // Progress bar: empty track in the upper six rows, filled track in the lower six.
    QImage progress = NewImage(600, 12, kTrack);
    {
        QPainter p(&progress);
        p.fillRect(QRect(0, 0, 600, 6), QColor(0x26, 0x26, 0x26));
        p.fillRect(QRect(0, 0, 600, 1), QColor(0x3A, 0x3A, 0x3A));
        // The gradient spans rows 6 to 12, the same as the rectangle it fills; starting it at 0
        // would show only its darker half.
        QLinearGradient fill(0, 6, 0, 12);
        fill.setColorAt(0, kHighlight.lighter(115));
        fill.setColorAt(1, kHighlight.darker(120));
        p.fillRect(QRect(0, 6, 600, 6), fill);
    }
    Save(progress, 8009);

    // Edge fades of the thumbnail strip: the strip's background fading out toward the middle.
    QImage left = NewImage(32, 256);
    QImage right = NewImage(32, 256);
    for (int x = 0; x < 32; ++x) {
        // Integer steps from 255 at x = 0 to exactly 0 at x = 31; x = 15 gives 255 - 123 = 132.
        // The right picture takes the same value at column 31 - x, which makes it an exact mirror
        // image.
        const int alpha = 255 - x * 255 / 31;
        for (int y = 0; y < 256; ++y) {
            left.setPixelColor(x, y, WithAlpha(kControl, alpha));
            right.setPixelColor(31 - x, y, WithAlpha(kControl, alpha));
        }
    }
    // Neither number is listed in PremultipliedAtLoad, so the grey fades along with the alpha in
    // the file: at alpha 132 the value 48 is stored as 25.
    Save(left, 9051);
    Save(right, 9052);
}

// The program's icon (window and tray), 32 x 32: a dark rounded tile with the initial over the
// highlight line of the splash screen. It is an icon resource: group_icon/100.png beside the
// bitmaps' folder.
void ProgramIcon()
{
    // This image is painted premultiplied and saved directly, without StoredForm. The PNG writer
    // converts it, so the file holds ordinary straight alpha.
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        Smooth(p);
        p.setPen(Qt::NoPen);
        p.setBrush(kControl);
        p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
        QFont initial(QStringLiteral("DejaVu Sans"));
        initial.setPixelSize(22);
        initial.setBold(true);
        p.setFont(initial);
        p.setPen(kText);
        // The text box is 27 rows high rather than 32, which lifts the centred letter to make room
        // for the line at rows 26 and 27.
        p.drawText(QRect(0, 0, 32, 27), Qt::AlignCenter, QStringLiteral("T"));
        p.fillRect(QRect(8, 26, 16, 2), kHighlight);
    }
    // With the output folder out/bitmap the icon becomes out/group_icon/100.png. It lands outside
    // the folder given on the command line.
    const QString folder = QDir(g_folder).filePath(QStringLiteral("../group_icon"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("100.png"));
    if (!icon.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Busy animation: 32 frames of 24 x 24, a ring of dots whose bright head turns.
void BusyStrip()
{
    QImage image = NewImage(24, 24 * 32);
    QPainter p(&image);
    Smooth(p);
    p.setPen(Qt::NoPen);
    for (int frame = 0; frame < 32; ++frame) {
        // The dots reach 10.2 pixels from the centre and so stay inside their 24-pixel frame,
        // which is why no clip is needed here.
        const QPointF c(12, 12 + 24 * frame);
        // The head advances 11.25 degrees a frame, so frame 32 would equal frame 0 and the
        // animation loops without a jump.
        const double head = frame * 2 * M_PI / 32;
        for (int i = 0; i < 8; ++i) {
            const double angle = i * 2 * M_PI / 8;
            // The angle by which this dot trails the head, brought into the range from 0 to one
            // full turn so that it can serve as a fading measure.
            double behind = head - angle;
            while (behind < 0) behind += 2 * M_PI;
            // A dot at the head has alpha 255 and the fade takes away at most 200, so the faintest
            // dot stays visible. In frame 4 the head is at dot 1, and dot 0, an eighth of a turn
            // behind, gets 255 - 25 = 230.
            const int alpha = 255 - int(behind / (2 * M_PI) * 200);
            // The dot nearest the head takes the highlight colour. The remainder handles the wrap:
            // frame 31 gives 7.75, which rounds to 8 and becomes dot 0.
            p.setBrush(WithAlpha(i == int(std::lround(head / (M_PI / 4))) % 8 ? kHighlight : kText, alpha));
            // Sine for x and negative cosine for y measure the angle clockwise from the top.
            p.drawEllipse(QPointF(c.x() + 8 * std::sin(angle), c.y() - 8 * std::cos(angle)), 2.2, 2.2);
        }
    }
    Save(image, 9021);
}

// Information panel sprite: 15 pictures of 96 x 192 at a pitch of 208, an aperture opening
// and closing, on the panel's 0x303030.
void ApertureSprite()
{
    // 3120 rows are 15 times the pitch of 208. Pictures fill the first 192 rows of a pitch, and
    // the remaining 16 keep the plain background.
    QImage image = NewImage(96, 3120, kControl);
    QPainter p(&image);
    Smooth(p);
    for (int frame = 0; frame < 15; ++frame) {
        const QPointF c(48, frame * 208 + 96);
        // The hole's radius is 22 in frame 0, shrinks to just over 8 in frames 7 and 8, and grows
        // again towards the end.
        const double opening = 8 + 14 * (1 + std::cos(frame * 2 * M_PI / 15)) / 2;
        p.setPen(Pen(QColor(0x5A, 0x5A, 0x5A), 3));
        p.setBrush(QColor(0x26, 0x26, 0x26));
        p.drawEllipse(c, 38, 38);
        p.setPen(Pen(QColor(0x4A, 0x4A, 0x4A), 1.5));
        for (int blade = 0; blade < 6; ++blade) {
            // The blades turn 4 degrees a frame, which makes 60 degrees over 15 frames, the
            // spacing of the six blades. The picture after the last frame would therefore match
            // the first. A different frame count needs a different step.
            const double a = blade * M_PI / 3 + frame * M_PI / 45;
            const QPointF inner(c.x() + opening * std::cos(a), c.y() + opening * std::sin(a));
            // The outer end is turned one radian ahead of the inner one, which gives the blades
            // their slant. Radius 36 keeps it within the ring of radius 38.
            const QPointF outer(c.x() + 36 * std::cos(a + 1.0), c.y() + 36 * std::sin(a + 1.0));
            p.drawLine(inner, outer);
        }
        QPainterPath hole;
        for (int k = 0; k < 6; ++k) {
            // This must remain the same angle as in the blade loop, so that the corners of the
            // hole meet the inner ends of the blades.
            const double a = k * M_PI / 3 + frame * M_PI / 45;
            const QPointF point(c.x() + opening * std::cos(a), c.y() + opening * std::sin(a));
            if (k == 0)
                hole.moveTo(point);
            else
                hole.lineTo(point);
        }
        hole.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(WithAlpha(kHighlight, 200));
        p.drawPath(hole);
    }
    Save(image, 9011);
}

}  // namespace

int main(int argc, char** argv)
{
    // Needed before text is drawn, as Qt's fonts depend on it. It also removes Qt's own options,
    // such as -platform offscreen, from argc and argv, so the check below counts only what is
    // left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_generator <output folder>\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too. The result is not tested here; a folder that could not
    // be made shows up as a write error in the first Save.
    QDir().mkpath(g_folder);

    Backgrounds();
    ProgramIcon();
    ScrollBarSet(9000);
    // The same eight drawings again under 9040 to 9047. The next number, 9048, is already a button
    // skin.
    ScrollBarSet(9040);
    Marks();
    BusyStrip();
    ApertureSprite();
    ButtonSkin(9048, 139, 28);
    ButtonSkin(9064, 80, 22);
    CaptionBar(9049, false);
    CaptionBar(9055, true);
    IconButton(9050, PlusGlyph);
    // Drawn like the other icon buttons, but 9057 is not in the PremultipliedAtLoad list, so its
    // file holds multiplied colours.
    IconButton(9057, ChevronGlyph);
    IconButton(9065, SelectAllGlyph);
    IconButton(9066, DeselectAllGlyph);
    IconButton(9069, FilterGlyph);
    IconButton(9081, SortOrderGlyph);
    IconButton(9082, SortColumnGlyph);
    const QColor labels[5] = {QColor(0xE0, 0x50, 0x50), QColor(0xE0, 0xC0, 0x40), QColor(0x50, 0xB0, 0x50),
                              QColor(0x50, 0x80, 0xE0), QColor(0xA0, 0x60, 0xC0)};
    // Writes 9074 to 9078 in the order of the array. These numbers are in the PremultipliedAtLoad
    // list, and a sixth label would collide with 9079, the star.
    for (int i = 0; i < 5; ++i) ColourLabel(9074 + i, labels[i]);
    StarButton(9079);
    // Reached only when no write failed, since a failure exits with 1 on the spot; a wrong
    // argument count returns 2.
    std::printf("%d skin bitmaps written to %s\n", g_written, qPrintable(g_folder));
    return 0;
}
