/*
 * Prepares the input of a cascade training and runs it. Train turns the labelled samples into
 * integral images, generates the rectangle features and passes raw pointers to both to
 * CCascade::Train, which fills the caller's records. The trainer owns the images, the features and
 * the cascade, and the features have to outlive the cascade.
 */
#include "patterns/CCascadeTrainer.h"

#include "patterns/CIntegralImage.h"
#include "patterns/CascadeStageRecord.h"

#include <cmath>

namespace
{
// The first rectangle spans the whole shape and gets weight -1 in BuildFeatureSet; the second is a
// part of it with weight1. The weighted areas cancel out: for the 3 x 3 shape, -1 * 9 + 9 * 1 = 0.
struct FeatureTemplate
{
    CRectangle rect[2];   // in template units, from 0
    double weight1;
};

const FeatureTemplate kTemplates[] = {
    {{CRectangle::FromSize(0, 0, 2, 1), CRectangle::FromSize(1, 0, 1, 1)}, 2.0},
    {{CRectangle::FromSize(0, 0, 1, 2), CRectangle::FromSize(0, 1, 1, 1)}, 2.0},
    {{CRectangle::FromSize(0, 0, 3, 1), CRectangle::FromSize(1, 0, 1, 1)}, 3.0},
    {{CRectangle::FromSize(0, 0, 1, 3), CRectangle::FromSize(0, 1, 1, 1)}, 3.0},
    {{CRectangle::FromSize(0, 0, 3, 3), CRectangle::FromSize(1, 1, 1, 1)}, 9.0},
};
}   // namespace

CCascadeTrainer::CCascadeTrainer(CascadeStageRecord* records, CBoundedCounter* cancel,
                                 CBoundedCounter* featureProgress, TrainingParameters* parameters)
    : records(records), parameters(parameters), cancel(cancel), featureProgress(featureProgress)
{
}

CCascadeTrainer::~CCascadeTrainer()
{
    cascade.reset();   // its weak classifiers point into the feature set
}

int32_t CCascadeTrainer::CountPlacements(int32_t tw, int32_t th)
{
    // Sums the 26 - k * tw positions of each multiple k in closed form. A 2 x 1 template has 12
    // widths with 156 positions across and 25 heights with 325 down, so 50700 placements. A factor
    // can contain a half, as in 26 - 13.5, hence the floating point.
    const double across = (25 / tw) * (26.0 - tw * ((25 / tw) + 1) / 2.0);
    const double down = (25 / th) * (26.0 - th * ((25 / th) + 1) / 2.0);
    return int32_t(std::lround(across * down));
}

std::vector<std::unique_ptr<CRectFeature>> CCascadeTrainer::BuildFeatureSet()
{
    int32_t total = 0;
    // The total, 176400 for the five templates, only sizes the reserve.
    for (const FeatureTemplate& t : kTemplates)
        total += CountPlacements(t.rect[0].width, t.rect[0].height);
    std::vector<std::unique_ptr<CRectFeature>> set;
    set.reserve(size_t(total));
    for (const FeatureTemplate& t : kTemplates) {
        const int32_t tw = t.rect[0].width;
        const int32_t th = t.rect[0].height;
        const double weights[2] = {-1.0, t.weight1};
        // The nesting order fixes each feature's index, and the stage search settles equal errors
        // by the lower index, so reordering these loops can change the trained model.
        for (int32_t i = 1; i <= kWindow / th; ++i)
            for (int32_t j = 1; j <= kWindow / tw; ++j)
                for (int32_t y = 1; y <= kWindow - i * th + 1; ++y)
                    for (int32_t x = 1; x <= kWindow - j * tw + 1; ++x) {
                        CRectangle rects[2];
                        for (int32_t k = 0; k < 2; ++k) {
                            const CRectangle& r = t.rect[k];
                            // Positions count from 1, offsets within the template from 0. The 2 x
                            // 1 template with j = 3, i = 2 at x = 4, y = 5 gives a whole of 6 x 2
                            // at (4, 5) and a part of 3 x 2 at (7, 5).
                            rects[k] = CRectangle::FromSize(r.x * j + x, r.y * i + y, r.width * j, r.height * i);
                        }
                        set.push_back(std::make_unique<CRectFeature>(rects, weights, 2));
                    }
    }
    return set;
}

void CCascadeTrainer::BuildPositiveImages(const TrainingSample* samples, int32_t count)
{
    std::vector<uint8_t> plane((kWindow + 1) * (kWindow + 1));
    for (int32_t i = 0; i < count; ++i) {
        const TrainingSample& s = samples[i];
        if (s.label != 1 || !s.cells)
            continue;
        std::fill(plane.begin(), plane.end(), 0);
        // Row 0 and column 0 stay zero as the border. The cells are read as kWindow rows of
        // kWindow values, whatever width and height the sample carries.
        for (int32_t r = 0; r < kWindow; ++r)
            for (int32_t c = 0; c < kWindow; ++c)
                plane[size_t((r + 1) * (kWindow + 1) + c + 1)] = uint8_t(s.cells[r * kWindow + c] & 0xff);
        positives.push_back(std::make_unique<CIntegralImage>(kWindow, kWindow, plane.data(), true));
    }
}

void CCascadeTrainer::BuildNegativeImages(const TrainingSample* samples, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const TrainingSample& s = samples[i];
        // A picture smaller than the window never yields a window; leaving it out keeps the
        // window draws from spinning on it.
        if (s.label == 1 || !s.cells || s.width < kWindow || s.height < kWindow)
            continue;
        // One more column and row than the picture has, for the zero border: 100 x 50 pixels take
        // a plane of 101 x 51.
        const size_t stride = size_t(s.width) + 1;
        std::vector<uint8_t> plane(stride * (size_t(s.height) + 1), 0);
        for (int32_t r = 0; r < s.height; ++r)
            for (int32_t c = 0; c < s.width; ++c)
                plane[(size_t(r) + 1) * stride + size_t(c) + 1] = uint8_t(s.cells[size_t(r) * s.width + c] & 0xff);
        negatives.push_back(std::make_unique<CIntegralImage>(s.width, s.height, plane.data(), false));
    }
}

bool CCascadeTrainer::Train(const TrainingSample* samples, int32_t positiveCount, int32_t negativeCount,
                            int32_t stages)
{
    // The two counts only give the length of the array; a sample's label decides which list it
    // joins.
    const int32_t count = positiveCount + negativeCount;
    BuildPositiveImages(samples, count);
    BuildNegativeImages(samples, count);
    if (positives.empty() || negatives.empty() || !parameters)
        return false;
    features = BuildFeatureSet();
    std::vector<FeatureEntry> entries(features.size());
    // The entries last for this call only. The weak classifiers keep the feature pointers
    // themselves, which the features member holds on to.
    for (size_t k = 0; k < features.size(); ++k)
        entries[k].feature = features[k].get();

    stageCount = stages < 0 ? 0 : (stages > CascadeStageRecord::kMaxStages ? CascadeStageRecord::kMaxStages : stages);
    positivesPerStage = int32_t(positives.size());
    // The fraction is cut off: 3 positives at a ratio of 2.5 ask for 7 negatives. The cascade
    // raises a result of 0 to 1.
    negativesPerStage = int32_t(float(positivesPerStage) * parameters->negativesPerPositive);

    std::vector<CIntegralImage*> positiveImages, negativeImages;
    for (auto& image : positives)
        positiveImages.push_back(image.get());
    for (auto& image : negatives)
        negativeImages.push_back(image.get());
    cascade = std::make_unique<CCascade>();
    cascade->Train(positiveImages.data(), int32_t(positiveImages.size()), negativeImages.data(),
                   int32_t(negativeImages.size()), entries.data(), int32_t(entries.size()), stageCount,
                   positivesPerStage, negativesPerStage, parameters->maxFalsePositiveRate, records, cancel,
                   featureProgress, parameters);
    // True means that training was run, also when it was cancelled or ended early; that shows in
    // the cancel counter and the parameters.
    return true;
}
