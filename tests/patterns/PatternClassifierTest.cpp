// Integral image, rectangle features, detection with hit merging, and the pattern filter.
#include "catalogue/CPictureRecord.h"
#include "patterns/CIntegralImage.h"
#include "patterns/support/CentreModel.h"
#include "patterns/CPatternClassifier.h"
#include "patterns/CPatternFilter.h"
#include "patterns/CRectFeature.h"
#include "patterns/ReferenceSignature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The extra row and column in front put pixel (0, 0) at 1-based (1, 1), with a stride of w + 1.
// For a 4 x 2 picture the plane has 15 cells and the first pixel lands at index 6. Code that
// addresses the plane has to use this stride, not w.
std::vector<uint8_t> Bordered(int w, int h, const std::vector<uint8_t>& pixels, uint8_t border = 0)
{
    std::vector<uint8_t> plane(size_t((w + 1) * (h + 1)), border);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[size_t((y + 1) * (w + 1) + x + 1)] = pixels[size_t(y * w + x)];
    return plane;
}

// A one-stage model with one weak classifier: the 3 x 3 template at full size (24 x 24 with
// its 8 x 8 centre); a centre brighter than its surroundings votes for the pattern.
std::unique_ptr<CascadeStageRecord[]> CentreModel()
{
    // The call with an argument is another overload, which fills a record in place, so this is no
    // recursion. The caller owns the array and can alter single fields before loading it.
    std::unique_ptr<CascadeStageRecord[]> model(new CascadeStageRecord[1]);
    CentreModel(model[0]);
    return model;
}

// A model whose only stage passes every window (threshold below any vote sum).
std::unique_ptr<CascadeStageRecord[]> AcceptAllModel()
{
    auto model = CentreModel();
    model[0].threshold = -10.0;
    return model;
}

// Grey picture as 32-bit cells with a bright 8 x 8 square at (sx, sy) (0-based) on a dark ground.
std::vector<uint32_t> PictureWithSquare(int w, int h, int sx, int sy, uint8_t ground = 60)
{
    // A negative sx or sy disables the loops below, which gives a plain picture of the ground
    // value. For other corners the caller must leave room for 8 cells to the right and below,
    // since the writes are not clipped.
    std::vector<uint32_t> cells(size_t(w * h), ground);
    for (int y = sy; y < sy + 8 && sy >= 0; ++y)
        for (int x = sx; x < sx + 8 && sx >= 0; ++x)
            cells[size_t(y * w + x)] = 200;
    return cells;
}
}   // namespace

TEST(IntegralImage, UniformPlaneHasDeviationOneAndEqualisesToWhite)
{
    std::vector<uint8_t> pixels(25 * 25, 77);
    auto plane = Bordered(25, 25, pixels, 99);   // the border content must not matter
    CIntegralImage image(25, 25, plane.data(), true);
    EXPECT_EQ(image.StandardDeviation(), 1.0);
    // A flat plane has a variance of zero. Reporting a deviation of 1 instead keeps its inverse
    // finite, so a division by the deviation needs no special case.
    EXPECT_EQ(image.InverseStandardDeviation(), 1.0);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 25; ++x)
            ASSERT_EQ(image.GetPixel(x, y), 255);
    // Row 0 and column 0 of both tables must be zero although the border of the plane holds 99. A
    // box that starts at row or column 1 reads these cells as its outer corners.
    for (int k = 0; k <= 25; ++k) {
        EXPECT_EQ(image.GetSum(k, 0), 0u);
        EXPECT_EQ(image.GetSum(0, k), 0u);
        EXPECT_EQ(image.GetSquaredSum(k, 0), 0u);
    }
    EXPECT_EQ(image.GetSum(25, 25), 625u * 255u);
    // The count covers the border as well: 26 x 26 = 676 cells for 625 pixels.
    EXPECT_EQ(image.GetCellCount(), 26 * 26);
    EXPECT_TRUE(image.IsPositive());
}

TEST(IntegralImage, TablesAreSumsOfTheEqualisedPlane)
{
    // The fixed seed gives the same picture on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const int w = 13, h = 9;
    std::vector<uint8_t> pixels(size_t(w * h));
    for (auto& p : pixels)
        p = uint8_t(random() % 256);
    auto plane = Bordered(w, h, pixels);
    CIntegralImage image(w, h, plane.data(), false);
    double sum = 0, squares = 0;
    for (int y = 1; y <= h; ++y)
        for (int x = 1; x <= w; ++x) {
            // Each table cell is checked against a direct sum over the box from (1, 1) to (x, y).
            // The pixels are read back through GetPixel, because the tables hold the equalised
            // values and not the input. The largest possible squared sum, 117 x 255 x 255, is
            // about 7.6 million and fits in 32 bits.
            uint32_t s = 0, q = 0;
            for (int yy = 1; yy <= y; ++yy)
                for (int xx = 1; xx <= x; ++xx) {
                    s += image.GetPixel(xx, yy);
                    q += uint32_t(image.GetPixel(xx, yy)) * image.GetPixel(xx, yy);
                }
            ASSERT_EQ(image.GetSum(x, y), s) << x << "," << y;
            ASSERT_EQ(image.GetSquaredSum(x, y), q) << x << "," << y;
            sum += image.GetPixel(x, y);
            squares += double(image.GetPixel(x, y)) * image.GetPixel(x, y);
        }
    // The deviation divides by n = 117, not by n - 1: it is the root of the mean square minus the
    // squared mean, taken over the equalised pixels.
    const double n = w * h;
    EXPECT_NEAR(image.StandardDeviation(), std::sqrt(squares / n - (sum / n) * (sum / n)), 1e-9);
    // Equalisation maps the brightest level to 255.
    uint8_t brightest = 0;
    for (int y = 1; y <= h; ++y)
        for (int x = 1; x <= w; ++x)
            brightest = std::max(brightest, image.GetPixel(x, y));
    EXPECT_EQ(brightest, 255);
}

TEST(RectFeature, WindowFormWeighsTheInnerBoxByTheAreaRatio)
{
    // Columns 1 and 2 of a 4 x 2 picture, rescaled areas 2 x 1 and 1 x 1; stored weight 5.
    std::vector<uint8_t> pixels = {10, 200, 30, 40, 50, 60, 70, 80};
    auto plane = Bordered(4, 2, pixels);
    CIntegralImage image(4, 2, plane.data(), true);
    // The outer box covers columns 1 and 2 of row 1 and the inner box is column 2 alone. Their
    // area ratio is 2 / 1 = 2, and this is the weight the inner box gets in the expected value, in
    // place of the stored 5.
    const CRectangle rects[2] = {CRectangle::FromSize(1, 1, 2, 1), CRectangle::FromSize(2, 1, 1, 1)};
    const double weights[2] = {-1.0, 5.0};
    CRectFeature feature(rects, weights, 2);
    // The stride is 5, the picture width of 4 plus the border column. The window's corner offsets
    // below must be computed with the same stride, or the two would point at different table
    // cells.
    feature.RescaleFor(5, 1.0);
    CRectangle window = CRectangle::FromSize(1, 1, 4, 2);
    window.ComputeCornerOffsets(5);
    const double p1 = image.GetPixel(1, 1), p2 = image.GetPixel(2, 1);
    // The last argument is the deviation the weighted sum is divided by. With the weights -1 and 2
    // the expected value reduces to (p2 - p1) / 2.
    EXPECT_DOUBLE_EQ(feature.EvaluateWindow(image, window, 1.0, 2.0), (-(p1 + p2) + 2.0 * p2) / 2.0);
}

TEST(PatternDetection, RefusesSmallDarkAndModelLessPictures)
{
    CPatternClassifier classifier(25, 25, true);
    auto model = AcceptAllModel();
    PatternHitList list;
    // The 7 is a marker: a refused call must leave it alone, so a count that has changed shows
    // that the list was touched.
    list.count = 7;
    // This picture is large and bright enough to pass the other checks, so the first refusal can
    // only come from the missing model.
    std::vector<uint32_t> bright(100 * 100, 128);
    EXPECT_FALSE(classifier.Detect(bright.data(), 100, 100, 70, &list)) << "no model loaded";
    ASSERT_TRUE(classifier.LoadStages(model.get(), 1));

    struct Case
    {
        int w, h;
        uint8_t grey;
        bool found;
    };
    const Case cases[] = {
        {24, 100, 128, false},   // under 25 pixels wide
        {100, 24, 128, false},   // under 25 pixels high
        {60, 60, 9, false},      // mean grey below 10
        {60, 60, 10, true},      // mean grey exactly 10
        {25, 25, 128, true},     // exactly one window: the last position is scanned
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> cells(size_t(c.w * c.h), c.grey);
        list.count = 7;
        EXPECT_EQ(classifier.Detect(cells.data(), c.w, c.h, 70, &list), c.found) << c.w << "x" << c.h;
        if (!c.found) {
            EXPECT_EQ(list.count, 7) << "a failed detection leaves the list";
        }
    }
    // The picture is as large as the window, so there is a single position, and it gives one hit.
    // Coordinates are 1-based and the right and bottom edges lie one past the last pixel: 1 + 25 =
    // 26.
    std::vector<uint32_t> window(25 * 25, 128);
    ASSERT_TRUE(classifier.Detect(window.data(), 25, 25, 70, &list));
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.hit[0].left, 1);
    EXPECT_EQ(list.hit[0].top, 1);
    EXPECT_EQ(list.hit[0].right, 26);
    EXPECT_EQ(list.hit[0].bottom, 26);
    EXPECT_FALSE(classifier.Detect(nullptr, 25, 25, 70, &list));
}

TEST(PatternDetection, LoadRefusesModelsThatReachOutsideTheWindow)
{
    struct Case
    {
        int x, y, w, h;
        int weakCount;
        bool loads;
    };
    // Rectangles are 1-based and must end within cell 25. A start of 2 with width 24 ends at 2 +
    // 24 - 1 = 25 and loads; a start of 3 ends at 26 and does not. A start of 0, a width of 0 and
    // weak counts of 513 or -1 are refused too.
    const Case cases[] = {
        {1, 1, 24, 24, 1, true},  {2, 2, 24, 24, 1, true},   {3, 2, 24, 24, 1, false}, {0, 1, 3, 3, 1, false},
        {1, 1, 0, 3, 1, false},   {1, 1, 24, 24, 513, false}, {1, 1, 24, 24, -1, false},
    };
    for (const Case& c : cases) {
        auto model = CentreModel();
        // Only the first rectangle and the weak count change; the rest of the model stays
        // loadable, so each result depends on the row's own values.
        SetModelRect(model[0].weak[0].rect[0], c.x, c.y, c.w, c.h);
        model[0].weakCount = c.weakCount;
        CPatternClassifier classifier(25, 25, true);
        EXPECT_EQ(classifier.LoadStages(model.get(), 1), c.loads) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        // A refused load must also leave the classifier without a model, not with a partly loaded
        // one.
        EXPECT_EQ(classifier.HasModel(), c.loads);
    }
    CPatternClassifier classifier(25, 25, true);
    // The array holds a single stage, so a count of 65 has to be refused before further stages are
    // read. The temporary model lives until the end of the whole expression.
    EXPECT_FALSE(classifier.LoadStages(CentreModel().get(), 65));
}

TEST(PatternDetection, LoadRefusesNumbersThatOverflowOrAreNotFinite)
{
    // Sums of stored values near the int32 limits must not wrap into the window.
    const struct
    {
        int x, y, w, h;
    } rects[] = {{INT32_MAX, 1, 2, 1}, {1, INT32_MAX, 1, INT32_MAX}, {INT32_MIN, 1, INT32_MAX, 1}, {2, 2, INT32_MAX, 1}};
    // In 32-bit arithmetic INT32_MAX + 2 - 1 would come out as INT32_MIN, which passes a test for
    // at most 25. The third rectangle does not overflow: its sum is -1, and it is refused for its
    // start below 1.
    for (const auto& r : rects) {
        auto model = CentreModel();
        SetModelRect(model[0].weak[0].rect[1], r.x, r.y, r.w, r.h);
        CPatternClassifier classifier(25, 25, true);
        EXPECT_FALSE(classifier.LoadStages(model.get(), 1)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        EXPECT_FALSE(classifier.HasModel());
    }
    // A NaN makes every ordered comparison false, so a check that only looks for values that are
    // too large would let it through. Each of the three values is therefore tried in each field.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double value : bad)
        for (int field = 0; field < 5; ++field) {
            auto model = CentreModel();
            WeakClassifierRecord& weak = model[0].weak[0];
            // The pointers let one loop damage one field at a time, in a fresh model, so that each
            // of the five checks is exercised separately.
            double* target[] = {&model[0].threshold, &weak.alpha, &weak.theta, &weak.weight[0], &weak.weight[1]};
            *target[field] = value;
            CPatternClassifier classifier(25, 25, true);
            EXPECT_FALSE(classifier.LoadStages(model.get(), 1)) << "field " << field << " = " << value;
        }
}

TEST(PatternDetection, HandMadeModelFindsThePlantedSquareRepeatably)
{
    CPatternClassifier classifier(25, 25, true);
    auto model = CentreModel();
    ASSERT_TRUE(classifier.LoadStages(model.get(), 1));
    const int sx = 70, sy = 40;   // 0-based corner of the 8 x 8 square
    auto cells = PictureWithSquare(128, 96, sx, sy);
    PatternHitList first, second;
    ASSERT_TRUE(classifier.Detect(cells.data(), 128, 96, 70, &first));
    ASSERT_EQ(first.count, 1);
    const HitEdges& hit = first.hit[0];
    // The centre is (75, 45). The test asks only that the merged hit contains it, because merging
    // averages the positions of neighbouring windows and the exact edges depend on which of them
    // passed.
    const int cx = sx + 1 + 4, cy = sy + 1 + 4;   // the square's centre, 1-based
    EXPECT_TRUE(hit.left <= cx && cx <= hit.right && hit.top <= cy && cy <= hit.bottom)
        << hit.left << "," << hit.top << "-" << hit.right << "," << hit.bottom;
    EXPECT_GE(hit.right - hit.left, 25);
    // The second run uses the same classifier and must give the same hit, so nothing the first run
    // left behind, such as stored hits or the last scale, may influence it.
    ASSERT_TRUE(classifier.Detect(cells.data(), 128, 96, 70, &second));
    ASSERT_EQ(second.count, first.count);
    EXPECT_EQ(second.hit[0].left, first.hit[0].left);
    EXPECT_EQ(second.hit[0].top, first.hit[0].top);
    EXPECT_EQ(second.hit[0].right, first.hit[0].right);
    EXPECT_EQ(second.hit[0].bottom, first.hit[0].bottom);

    // The corner -1 draws no square. The ground of 60 lies above the darkness limit of 10, so the
    // picture is scanned and the false result means that no window passed.
    auto plain = PictureWithSquare(128, 96, -1, -1);
    PatternHitList none;
    EXPECT_FALSE(classifier.Detect(plain.data(), 128, 96, 70, &none));
}

TEST(PatternDetection, OverlappingHitsMergeAndTouchingCounts)
{
    std::vector<DetectionHit> hits(2);
    hits[0] = {10, 10, 25, 25, nullptr};
    hits[1] = {30, 10, 25, 25, nullptr};
    // Each hit has to start as the leader of its own group before MergeHits runs. The pointers
    // refer to elements of the vector, which must not grow or move from here on.
    for (auto& h : hits)
        h.group = &h;
    CPatternClassifier::MergeHits(hits.data(), 2);
    EXPECT_EQ(CPatternClassifier::GroupLeader(&hits[1]), &hits[0]);
    // The first hit leads the group and takes the mean of its members: (10 + 30) / 2 = 20. The
    // windows overlap because 10 + 25 = 35 reaches past 30.
    EXPECT_EQ(hits[0].x, 20);
    EXPECT_EQ(hits[0].y, 10);
    EXPECT_EQ(hits[0].width, 25);
    EXPECT_EQ(hits[0].height, 25);

    // Touching rectangles (10 + 5 = 15) merge; one pixel apart do not.
    std::vector<DetectionHit> apart = {{10, 10, 5, 5, nullptr}, {15, 10, 5, 5, nullptr}, {21, 10, 5, 5, nullptr}};
    for (auto& h : apart)
        h.group = &h;
    CPatternClassifier::MergeHits(apart.data(), 3);
    EXPECT_EQ(CPatternClassifier::GroupLeader(&apart[1]), &apart[0]);
    // The second rectangle ends at 15 + 5 = 20, short of 21, so the third stays its own leader.
    EXPECT_EQ(CPatternClassifier::GroupLeader(&apart[2]), &apart[2]);
}

TEST(PatternDetection, SixteenSeparateSquaresGiveFifteenEntries)
{
    CPatternClassifier classifier(25, 25, true);
    auto model = CentreModel();
    ASSERT_TRUE(classifier.LoadStages(model.get(), 1));
    // A strip one window high: only scale 1 runs, so the squares' groups stay apart.
    const int w = 16 * 60, h = 40;
    // The smaller of 960 / 25 and 40 / 25 is 1, which limits the scan to scale 1. The squares are
    // 60 columns apart, more than twice the window's width of 25, so windows around neighbouring
    // squares do not touch.
    std::vector<uint32_t> cells(size_t(w * h), 60);
    for (int g = 0; g < 16; ++g)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                cells[size_t((16 + y) * w + g * 60 + 26 + x)] = 200;
    PatternHitList list;
    ASSERT_TRUE(classifier.Detect(cells.data(), w, h, 70, &list));
    // The scan finds sixteen groups, but a list takes no more than fifteen of them; the one left
    // over is dropped and the call still succeeds.
    EXPECT_EQ(list.count, 15);
}

TEST(PatternFilter, GreyConversionTruncatesEachProduct)
{
    const uint8_t white[3] = {255, 255, 255};
    // White loses a whole grey level, because the fractions cut from the separate products add up.
    // Truncating only the total would not lose it.
    EXPECT_EQ(CPatternFilter::GreyOf(white), 254);
    // The third byte's weight must be at least 0.3 to give 3 for a value of 10: with 0.299 the
    // product would be 2.99 and would be cut to 2.
    const uint8_t mixed[3] = {100, 0, 10};   // 11 + 0 + 3
    EXPECT_EQ(CPatternFilter::GreyOf(mixed), 14);
}

namespace
{
// Signatures of a record: grey 100 in columns 0..9 and 200 in columns 10..19 of the 20 x 14
// grid, 16-bit values 1000 everywhere.
void FillSignatures(CPictureRecord& record)
{
    // Entries run row by row with 20 columns, so i % 20 is the column: entry 29 is row 1, column
    // 9, and gets 100. Both left quarters thus have a grey mean of 100 and both right quarters one
    // of 200.
    for (int32_t i = 0; i < CPictureRecord::kSignatureEntries; ++i) {
        record.SetGreySignature(i, uint8_t(i % 20 < 10 ? 100 : 200));
        record.SetSignatureValue(i, 1000);
    }
}

std::unique_ptr<ReferenceSignature> ReferenceLike(const CPictureRecord& record, bool kind)
{
    auto reference = std::make_unique<ReferenceSignature>();
    // The low bits are the same for both kinds, so a filter has to test the kind bit itself and
    // not whether the whole word is zero.
    reference->kindWord = kind ? ReferenceSignature::kKindBit | 7u : 7u;
    for (int32_t i = 0; i < CPictureRecord::kSignatureEntries; ++i) {
        reference->bytes[i] = record.GreySignature(i);
        reference->values[i] = record.SignatureValue(i);
    }
    return reference;
}
}  // namespace

TEST(PatternFilter, SignatureScoresNeedEveryQuarterWithinSix)
{
    CPictureRecord record;
    FillSignatures(record);
    struct Case
    {
        const char* what;
        std::function<void(ReferenceSignature&)> change;
        // These flags choose which channels are handed over; a channel that is off is passed as
        // null and takes no part in the score.
        bool bytes, values;
        int32_t score;
    };
    // The shifts used below stay within a byte: the record's values are 100 and 200, so the
    // extremes are 93 or so and 250, and the cast does not wrap.
    const auto shiftBytes = [](int delta) {
        return [delta](ReferenceSignature& r) {
            for (auto& b : r.bytes) b = uint8_t(b + delta);
        };
    };
    // A quarter has 10 x 7 = 70 entries. Lowering seven of them by 100 moves its mean by 700 / 70
    // = 10, beyond the limit of 6, and one such quarter takes away the channel's whole score. With
    // both channels given, a single match yields half, 150. In the last case the mean is (69 x
    // 1007 + 1000) / 70 = 1006.9; cut to 1006 it is 6 away and still matches, while the exact
    // value would not.
    const Case cases[] = {
        {"both channels equal", [](ReferenceSignature&) {}, true, true, 300},
        {"bytes 6 above", shiftBytes(6), true, false, 300},
        {"bytes 6 below", shiftBytes(-6), true, false, 300},
        {"bytes 7 above", shiftBytes(7), true, false, 0},
        {"only the bytes match of both", [](ReferenceSignature& r) { for (auto& v : r.values) v = 1010; }, true, true, 150},
        {"only the values given", shiftBytes(50), false, true, 300},
        {"neither given", [](ReferenceSignature&) {}, false, false, 0},
        // Column 10 belongs to the right quarters: its rows 0..6 at 100 bring the top-right
        // mean to 190, ten below the record's; three quarters of four score nothing.
        {"top-right quarter off", [](ReferenceSignature& r) { for (int row = 0; row < 7; ++row) r.bytes[row * 20 + 10] = 100; }, true, false, 0},
        // The same column in rows 7..13 moves only the bottom-right mean, by ten.
        {"bottom-right quarter off", [](ReferenceSignature& r) { for (int row = 7; row < 14; ++row) r.bytes[row * 20 + 10] = 100; }, true, false, 0},
        // 69 of the top-left quarter's 70 values 7 higher: the mean 1006.9 counts as 1006.
        {"means are whole numbers", [](ReferenceSignature& r) { for (int i = 0; i < 69; ++i) r.values[(i / 10) * 20 + i % 10] = 1007; }, false, true, 300},
    };
    // The reference is built anew for each case because the change is made in place.
    for (const Case& c : cases) {
        auto reference = ReferenceLike(record, false);
        c.change(*reference);
        EXPECT_EQ(CPatternFilter::CompareHitSignature(record, c.bytes ? reference->bytes : nullptr,
                                                      c.values ? reference->values : nullptr),
                  c.score)
            << c.what;
    }
}

TEST(PatternFilter, SignatureMatchCountsOnlyReferencesOfTheAskedKind)
{
    CPictureRecord record;
    FillSignatures(record);
    CPatternFilter filter(1);
    EXPECT_FALSE(filter.MatchHitSignatures(record, false)) << "no references";
    // A reference whose values differ scores 150 of 300: 50 hundredths, more than 2.
    auto half = ReferenceLike(record, false);
    for (auto& v : half->values) v = 2000;
    ASSERT_TRUE(filter.AddReference(std::move(half)));
    auto other = ReferenceLike(record, true);
    // Zeroed in both channels, this reference lies far from the record's means of 100, 200 and
    // 1000. It can match on neither, so a match for the set kind could only come from wrongly
    // using the other reference.
    for (auto& b : other->bytes) b = 0;
    for (auto& v : other->values) v = 0;
    ASSERT_TRUE(filter.AddReference(std::move(other)));
    EXPECT_TRUE(filter.MatchHitSignatures(record, false));
    EXPECT_FALSE(filter.MatchHitSignatures(record, true)) << "the kind-set reference does not match";

    CPatternFilter full(1);
    for (int32_t i = 0; i < CPatternFilter::kMaxReferences; ++i)
        ASSERT_TRUE(full.AddReference(ReferenceLike(record, true)));
    // A reference beyond kMaxReferences is refused, and the stored ones remain usable, as the
    // match below shows.
    EXPECT_FALSE(full.AddReference(ReferenceLike(record, true)));
    EXPECT_FALSE(full.AddReference(nullptr));
    EXPECT_TRUE(full.MatchHitSignatures(record, true));
}

TEST(PatternFilter, MatchesStoresHitsAndKeepsThemOnAMiss)
{
    CPatternFilter filter(3);
    EXPECT_EQ(filter.CategoryId(), 3);
    EXPECT_TRUE(filter.IsEnabled());
    EXPECT_FALSE(filter.GetSecondFlag());
    const int w = 128, h = 96;
    auto grey = PictureWithSquare(w, h, 70, 40);
    // The three channels carry the same value, so their order does not matter for the grey
    // conversion.
    std::vector<uint8_t> rgb(size_t(w * h * 3));
    for (size_t i = 0; i < grey.size(); ++i)
        for (int k = 0; k < 3; ++k)
            rgb[i * 3 + size_t(k)] = uint8_t(grey[i]);
    CPictureRecord record;
    record.width = w;
    record.height = h;
    // The record only points at the vector's bytes. The vector must outlive the Matches calls, and
    // pixelBytes has to state its size, since that is what the coverage check goes by.
    record.pixels = rgb.data();
    record.pixelBytes = uint32_t(rgb.size());
    EXPECT_FALSE(filter.Matches(&record)) << "no classifier";

    auto* classifier = new CPatternClassifier(25, 25, true);
    auto model = CentreModel();
    ASSERT_TRUE(classifier->LoadStages(model.get(), 1));
    filter.SetClassifier(classifier);
    ASSERT_TRUE(filter.Matches(&record));
    ASSERT_EQ(record.hits.count, 1);
    // The hit is copied by value, because later calls to Matches work on the same record and the
    // old edges are needed for comparison.
    const HitEdges found = record.hits.hit[0];

    // A picture without the square leaves the previous hits in place.
    std::vector<uint8_t> plain(rgb.size(), 60);
    record.pixels = plain.data();
    EXPECT_FALSE(filter.Matches(&record));
    EXPECT_EQ(record.hits.count, 1);
    EXPECT_EQ(record.hits.hit[0].left, found.left);

    CPictureRecord narrow;
    narrow.width = 24;
    narrow.height = 100;
    // Height and brightness are sufficient here; only the width of 24 falls short of the 25-pixel
    // window.
    std::vector<uint8_t> narrowPixels(24 * 100 * 3, 128);
    narrow.pixels = narrowPixels.data();
    narrow.pixelBytes = uint32_t(narrowPixels.size());
    EXPECT_FALSE(filter.Matches(&narrow));
    // Pixels that do not cover the picture count as no pixels.
    record.pixels = rgb.data();
    // The picture needs 128 x 96 x 3 = 36,864 bytes. One byte less is enough for a refusal; the
    // rows that are complete are not scanned on their own.
    record.pixelBytes = uint32_t(rgb.size() - 1);
    EXPECT_FALSE(filter.Matches(&record));
    record.pixelBytes = 0;
    EXPECT_FALSE(filter.Matches(&record));

    // A picture larger than the grey buffer's 16,384 cells is converted, not refused.
    auto big = PictureWithSquare(200, 120, 100, 50);
    // 200 x 120 gives 24,000 cells, well past the buffer's size.
    std::vector<uint8_t> bigRgb(big.size() * 3);
    for (size_t i = 0; i < big.size(); ++i)
        bigRgb[i * 3] = bigRgb[i * 3 + 1] = bigRgb[i * 3 + 2] = uint8_t(big[i]);
    CPictureRecord large;
    large.width = 200;
    large.height = 120;
    large.pixels = bigRgb.data();
    large.pixelBytes = uint32_t(bigRgb.size());
    EXPECT_TRUE(filter.Matches(&large));
}

TEST(PatternClassifier, ExtractSampleAveragesNeighboursOfTheRegion)
{
    CPatternClassifier classifier(25, 25, true);
    std::vector<uint8_t> box(128 * 96, 0);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            box[size_t(y * 128 + x)] = uint8_t(x);
    EXPECT_EQ(classifier.ExtractSample(nullptr, 0, 0, 25, 25, 128, 96), nullptr);
    // The region is given by its edges, with right and bottom exclusive: columns 10 to 34 and rows
    // 20 to 44, thus 25 x 25 values. Each byte equals its column number, so the mean over a cell
    // and its neighbours is the column again, divided by 256.
    auto values = classifier.ExtractSample(box.data(), 10, 20, 35, 45, 128, 96);
    ASSERT_NE(values, nullptr);
    // Column 10 + c: the mean of columns c-1, c, c+1 (and the same column above and below).
    EXPECT_DOUBLE_EQ(values[0], 10.0 / 256.0);
    EXPECT_DOUBLE_EQ(values[24 * 25 + 24], 34.0 / 256.0);
    // At the left edge only the inner neighbour counts.
    auto edge = classifier.ExtractSample(box.data(), 0, 0, 25, 25, 128, 96);
    // In the corner three cells exist: the cell itself (0), its right neighbour (1) and the one
    // below (0). The divisor is the number of cells present, 3, not the 5 of an inner cell.
    EXPECT_DOUBLE_EQ(edge[0], (0 + 1 + 0) / 3.0 / 256.0);
    auto ints = classifier.ToIntValues(values.get(), 25, 25);
    EXPECT_EQ(ints[0], 10);
    // 1.5 x 256 = 384 does not fit a byte's range and is held at 255.
    const double full[1] = {1.5};
    EXPECT_EQ(classifier.ToIntValues(full, 1, 1)[0], 255);
}

// The detection scan against a plain scan that asks the cascade's evaluation objects about
// every window in column order, with the same merging: both must give the same hits. The cases
// reach the scan's row forms: rows of step 1 and 2 scored eight windows at a time with the
// first two stages decided there, the remaining windows of a row and rows of larger steps one
// by one, cascades of one stage (nothing for the second pass) and windows above 181 pixels
// (whose squared sums leave the signed 32-bit range).
TEST(PatternDetection, ScanAgreesWithThePlainCascadeEvaluation)
{
    struct Case
    {
        std::vector<int> weakCounts;
        double thresholdShare;   // stage threshold = weak count x share
        int minWidth, widthRange, minHeight, heightRange, pictures;
    };
    // The ranges are added to the minimum, so the first row gives widths from 60 to 129. The last
    // row fixes 400 x 210, where scales run up to 1.2^11 = 7.43 and windows up to 186 pixels. With
    // all pixels at 255, a side of 181 gives a squared sum of 2,130,284,025, still below 2^31, and
    // a side of 182 gives 2,153,888,100, above it.
    const Case cases[] = {
        {{2, 4, 6}, 0.25, 60, 70, 40, 60, 6},
        {{5}, 0.2, 50, 90, 40, 60, 4},
        {{3, 6, 10, 4}, 0.0, 100, 40, 80, 30, 4},
        {{4, 6}, 0.45, 400, 1, 210, 1, 1},
    };
    // One generator serves all cases in turn, so an added draw or a reordered case changes every
    // later model and picture. The bounds on the number of hits asserted further down may then no
    // longer hold.
    std::mt19937 random(21);
    for (const Case& c : cases) {
        const int stages = int(c.weakCounts.size());
        std::unique_ptr<CascadeStageRecord[]> model(new CascadeStageRecord[size_t(stages)]);
        for (int s = 0; s < stages; ++s) {
            model[s].weakCount = c.weakCounts[size_t(s)];
            model[s].threshold = c.weakCounts[size_t(s)] * c.thresholdShare;
            for (int w = 0; w < c.weakCounts[size_t(s)]; ++w) {
                WeakClassifierRecord& weak = model[s].weak[w];
                // The starts lie in 1..12 and the sizes reach at most 12, so a rectangle ends by
                // cell 23 and the model loads. The width is even so that the second rectangle is
                // exactly the right half: x = 3 and width 8 give columns 3..10 and 7..10. The
                // weights -1 and 2 then make the feature the right half minus the left.
                const int x = 1 + int(random() % 12), y = 1 + int(random() % 12), width = 2 * (1 + int(random() % 6)),
                          height = 1 + int(random() % 12);
                SetModelRect(weak.rect[0], x, y, width, height);
                SetModelRect(weak.rect[1], x + width / 2, y, width / 2, height);
                weak.weight[0] = -1.0;
                weak.weight[1] = 2.0;
                // Thetas range from -2.00 to 1.98 and alphas from 0.50 to 1.49, and both parities
                // occur, so votes fall on either side.
                weak.theta = (int(random() % 200) - 100) / 50.0;
                weak.alpha = 0.5 + (random() % 100) / 100.0;
                weak.parity = random() % 2 ? 1 : -1;
            }
        }
        CPatternClassifier classifier(25, 25, true);
        ASSERT_TRUE(classifier.LoadStages(model.get(), stages));
        for (int picture = 0; picture < c.pictures; ++picture) {
            const int W = c.minWidth + int(random() % c.widthRange), H = c.minHeight + int(random() % c.heightRange);
            std::vector<uint32_t> cells(size_t(W * H));
            for (auto& cell : cells)
                cell = 20 + random() % 200;
            for (int r = 0; r < 6; ++r) {   // flat patches, where the window deviations differ most
                const int w = 5 + int(random() % 30), h = 5 + int(random() % 30);
                // The smallest picture is 60 x 40 and a patch is at most 34 x 34, so both divisors
                // stay positive and the patch ends inside the picture.
                const int x0 = int(random() % uint32_t(W - w)), y0 = int(random() % uint32_t(H - h));
                const uint32_t v = random() % 256;
                for (int y = y0; y < y0 + h; ++y)
                    for (int x = x0; x < x0 + w; ++x)
                        cells[size_t(y * W + x)] = v;
            }
            PatternHitList found;
            const bool detected = classifier.Detect(cells.data(), W, H, 70, &found);

            // The cells hold at most 255, so the conversion to bytes loses nothing.
            std::vector<uint8_t> pixels(cells.begin(), cells.end());
            auto plane = Bordered(W, H, pixels);
            CIntegralImage image(W, H, plane.data(), true);
            std::vector<DetectionHit> plain;
            // Whole-number division limits the scales: 129 x 99 gives 3, so the last scale tried
            // is 1.2^6 = 2.99.
            const int largest = std::min(W / 25, H / 25);
            for (double s = 1.0; s <= largest; s *= 1.2) {
                // This changes the classifier's own cascade, so it must precede the evaluations at
                // this scale and may only happen after Detect has returned. The next Detect finds
                // the cascade at whatever scale this loop ended with.
                classifier.Cascade()->RescaleFor(W + 1, s);
                // Both values are rounded to the nearest whole number. Scale 1.2 gives a 30-pixel
                // window and step 1; scale 1.44 gives 36 pixels and step 2.
                const int n = int(25.0 * s + 0.5), step = int(s * 1.2 + 0.5);
                for (int x = 1; x <= W - n + 1; x += step)
                    for (int y = 1; y <= H - n + 1; y += step) {
                        CRectangle window = CRectangle::FromSize(x, y, n, n);
                        window.ComputeCornerOffsets(W + 1);
                        const double area = double(n) * n;
                        const double mean = CIntegralImage::BoxSum(image.SumTable(), 0, window.cornerA, window.cornerB,
                                                                   window.cornerC, window.cornerD) / area;
                        const double squares = CIntegralImage::BoxSum(image.SquaredSumTable(), 0, window.cornerA,
                                                                      window.cornerB, window.cornerC, window.cornerD) / area;
                        // Rounding can leave the variance of a flat window at zero or slightly
                        // below. The evaluation then gets a deviation of 1, which avoids the root
                        // of a negative number and a division by zero. The scale passed there
                        // comes from the rounded side, not from s: for s = 1.728 the side is 43
                        // and the scale 1.72.
                        const double variance = squares - mean * mean;
                        if (classifier.Cascade()->Evaluate(image, window, n / 25.0, variance > 0 ? std::sqrt(variance) : 1.0) > 0)
                            plain.push_back({x, y, n, n, nullptr});
                    }
            }
            PatternHitList expected;
            CPatternClassifier::MergeIntoList(plain.data(), int(plain.size()), &expected);
            // These two checks keep the comparison meaningful: without hits both sides would agree
            // trivially, and with a full list the scan could hold fewer hits than the plain loop
            // collects.
            ASSERT_GT(plain.size(), 0u) << "the model should pass some windows";
            ASSERT_LT(plain.size(), size_t(CPatternClassifier::kMaxHits - 1)) << "and not so many that the list is full";
            EXPECT_EQ(detected, expected.count > 0);
            // Comparing the raw count as well catches a window scored differently even when
            // merging would hide it in the same group.
            EXPECT_EQ(classifier.StoredHitCount(), int(plain.size())) << "stages " << stages << ", picture " << picture;
            ASSERT_EQ(found.count, expected.count) << "stages " << stages << ", picture " << picture;
            for (int k = 0; k < found.count; ++k) {
                EXPECT_EQ(found.hit[k].left, expected.hit[k].left);
                EXPECT_EQ(found.hit[k].top, expected.hit[k].top);
                EXPECT_EQ(found.hit[k].right, expected.hit[k].right);
            }
        }
    }
}

namespace
{
// A 128 x 96 sample box of 32-bit cells whose grey byte differs from cell to cell; the upper
// bytes carry noise that the window tools must ignore.
std::vector<uint32_t> SampleBoxCells()
{
    // Horizontal neighbours differ by 7 and vertical ones by 3, so reading one column or row off
    // gives a wrong value. The upper bytes are the same in every cell, so reading one of them
    // shows up too.
    std::vector<uint32_t> cells(128 * 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            cells[size_t(y * 128 + x)] = 0xA5C3E100u | uint32_t((x * 7 + y * 3) & 0xFF);
    return cells;
}
// This must stay the same formula as the low byte in SampleBoxCells, since the expected values are
// taken from here.
uint8_t GreyAt(int x, int y) { return uint8_t((x * 7 + y * 3) & 0xFF); }
}   // namespace

TEST(PatternClassifier, WindowToolsReadTheGreyByteOfTheSampleBoxOnly)
{
    CPatternClassifier classifier(25, 25, true);
    const std::vector<uint32_t> cells = SampleBoxCells();
    std::vector<double> values(625, -1.0);
    std::vector<uint8_t> bytes(625, 0);
    // The second position is the last that fits: 103 + 25 = 128 and 71 + 25 = 96.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{103, 71}, std::pair{40, 9}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        ASSERT_TRUE(classifier.WindowToValues(cells.data(), x, y, values.data()));
        ASSERT_TRUE(classifier.CopyWindowBytes(cells.data(), bytes.data(), x, y, 25, 25, 25, 25));
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 25; ++c) {
                // Exact comparison is possible because dividing a byte by 256 is exact in binary.
                // Unlike ExtractSample, this tool takes the single cell without averaging its
                // neighbours.
                EXPECT_EQ(values[size_t(r * 25 + c)], GreyAt(x + c, y + r) / 256.0);
                EXPECT_EQ(bytes[size_t(r * 25 + c)], GreyAt(x + c, y + r));
            }
    }
    // A 50 x 75 region scaled to 25 x 25 takes every second column and every third row.
    ASSERT_TRUE(classifier.CopyWindowBytes(cells.data(), bytes.data(), 60, 20, 50, 75, 25, 25));
    // The steps are 50 / 25 = 2 and 75 / 25 = 3, so the last value comes from column 60 + 48 = 108
    // and row 20 + 72 = 92.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 25; ++c) EXPECT_EQ(bytes[size_t(r * 25 + c)], GreyAt(60 + 2 * c, 20 + 3 * r));

    // Windows that would leave the box are refused and write nothing.
    std::fill(values.begin(), values.end(), -1.0);
    std::fill(bytes.begin(), bytes.end(), 7);
    // Each position breaks one limit only: 104 + 25 = 129 exceeds the width, 72 + 25 = 97 exceeds
    // the height, and the others start below zero.
    for (const auto& [x, y] : {std::pair{104, 0}, std::pair{0, 72}, std::pair{-1, 0}, std::pair{0, -1}}) {
        EXPECT_FALSE(classifier.WindowToValues(cells.data(), x, y, values.data())) << x << "," << y;
        EXPECT_FALSE(classifier.CopyWindowBytes(cells.data(), bytes.data(), x, y, 25, 25, 25, 25)) << x << "," << y;
    }
    // The source size counts, not the target size: 100 + 50 = 150 columns are too many, as are 50
    // + 100 = 150 rows in the next call. The one after it is refused for its target width of 0.
    EXPECT_FALSE(classifier.CopyWindowBytes(cells.data(), bytes.data(), 100, 0, 50, 25, 25, 25));
    EXPECT_FALSE(classifier.CopyWindowBytes(cells.data(), bytes.data(), 0, 50, 25, 100, 25, 25));
    EXPECT_FALSE(classifier.CopyWindowBytes(cells.data(), bytes.data(), 0, 0, 50, 50, 0, 25));
    EXPECT_FALSE(classifier.WindowToValues(nullptr, 0, 0, values.data()));
    EXPECT_EQ(values[0], -1.0);
    EXPECT_EQ(bytes[0], 7);
}

TEST(PatternClassifier, StretchContrastSpreadsTheClampedRange)
{
    struct Case {
        std::vector<uint8_t> in;
        uint8_t low, high;
        std::vector<uint8_t> out;
    };
    // Bytes are first clamped to low..high, and then the smallest and largest that remain are
    // mapped to 0 and 255, with fractions cut. In the first case 20 becomes 10 x 255 / 20 = 127.
    // In the second the clamped bytes are 50, 100, 150, 150. Equal bytes leave no range and become
    // 0.
    for (const Case& c : {Case{{10, 20, 30}, 0, 255, {0, 127, 255}},
                          Case{{0, 100, 200, 255}, 50, 150, {0, 127, 255, 255}},
                          Case{{7, 7, 7}, 0, 255, {0, 0, 0}},
                          Case{{0, 255}, 0, 255, {0, 255}},
                          Case{{1, 2, 3, 4, 5, 6}, 3, 4, {0, 0, 0, 255, 255, 255}}}) {
        std::vector<uint8_t> bytes = c.in;
        CPatternClassifier::StretchContrast(bytes.data(), int32_t(bytes.size()), 1, c.low, c.high);
        EXPECT_EQ(bytes, c.out);
    }
    // Two rows count as one picture.
    std::vector<uint8_t> rows{40, 50, 60, 80};
    CPatternClassifier::StretchContrast(rows.data(), 2, 2, 0, 255);
    // The range 40..80 is shared by both rows, so 50 becomes 10 x 255 / 40 = 63. Stretched row by
    // row, it would become 255.
    EXPECT_EQ(rows, (std::vector<uint8_t>{0, 63, 127, 255}));
}

TEST(PatternClassifier, WritePgmGivesAGreyPictureThatImageMagickReads)
{
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tovix-pgm-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "window.pgm").string();
    std::vector<uint8_t> grey(5 * 3);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 17);
    ASSERT_EQ(CPatternClassifier::WritePgm(path.c_str(), grey.data(), 5, 3), 0);

    std::ifstream in(path, std::ios::binary);
    // The file is read in binary mode and through iterators, so the zero byte of the first pixel
    // does not end the string.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, "P5\n5 3\n255\n" + std::string(grey.begin(), grey.end()));
    // ImageMagick reads the same size and, row by row, the same grey values.
    FILE* pipe = popen(("convert '" + path + "' -depth 8 gray:- 2>/dev/null").c_str(), "r");
    // popen starts a shell, so it succeeds even where convert is not installed. The output is then
    // empty and the comparison below fails, which makes ImageMagick a requirement of this test.
    ASSERT_NE(pipe, nullptr);
    // The buffer is larger than the 15 expected bytes, so extra output would be noticed. The
    // resize cuts it to the number of bytes really read.
    std::vector<uint8_t> decoded(64);
    decoded.resize(std::fread(decoded.data(), 1, decoded.size(), pipe));
    pclose(pipe);
    EXPECT_EQ(decoded, grey);

    // The writer does not create folders: a path in a missing one gives -1.
    EXPECT_EQ(CPatternClassifier::WritePgm((folder / "missing" / "w.pgm").c_str(), grey.data(), 5, 3), -1);
    std::filesystem::remove_all(folder);
}
