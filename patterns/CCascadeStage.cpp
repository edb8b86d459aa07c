/*
 * Builds one boosted stage. Train copies the samples with BeginTraining and then works in rounds:
 * SearchWeakThreshold scans the features in parallel for the lowest weighted error, turns that
 * error into a vote and reweights the samples; Train adds the classifier, sets the threshold to
 * the lowest positive sum and measures the share of negatives still passing. The weights live in
 * the stage's own samples while the sums go to the caller's arrays, so sorting those does not
 * disturb the search. BeginTraining has to come before the first search, and each search builds on
 * the weights left by the one before.
 */
#include "patterns/CCascadeStage.h"

#include "core/CBoundedCounter.h"
#include "patterns/CIntegralImage.h"
#include "patterns/CRectFeature.h"
#include "patterns/TrainingParameters.h"
#include "ui/CFloatRange.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// A best error of exactly 0 would make alpha infinite and the stage sums meaningless; a
// perfect feature still gets the largest vote by far.
constexpr double kSmallestError = 1e-10;
// Features handed to a search thread at a time.
constexpr int32_t kFeatureBlock = 64;

// One sample as a single feature sees it. Each thread sorts its own items, so the shared samples
// are only read while the threads run.
struct ScanItem
{
    double value;
    double weight;
    bool positive;
};

// The best candidate of one search thread. Index -1 means none yet; a feature has to get below the
// starting error of 1 to be recorded.
struct SearchResult
{
    double error = 1.0;
    int32_t index = -1;
    double theta = 0.0;
    uint8_t parity = 1;
};

// The lowest weighted error of one feature over the sorted samples and the threshold and parity
// that give it; equal values are never split.
void ScanFeature(std::vector<ScanItem>& items, double totalPositive, double totalNegative, double* bestError,
                 double* bestTheta, uint8_t* bestParity)
{
    std::sort(items.begin(), items.end(), [](const ScanItem& a, const ScanItem& b) { return a.value < b.value; });
    // Starts from the rule that calls nothing positive: parity 1 takes values below theta as
    // positive, and none lies below the smallest. Its error is the whole positive weight.
    double best = totalPositive;
    double theta = items.empty() ? 0.0 : items[0].value;
    uint8_t parity = 1;
    // e1 is the error of parity 1 and e2 that of parity 0 at the current split. A sample falling
    // below the split moves them by its weight in opposite directions, so their sum stays
    // constant.
    double e1 = totalPositive;
    double e2 = totalNegative;
    double a = 0.0;
    for (size_t j = 1; j < items.size(); ++j) {
        // With positives at 1 and 2 and negatives at 3 and 4, each weighing 0.25, e1 drops from
        // 0.5 to 0.25 at theta 2 and to 0 at theta 3, which wins with parity 1. The weight of
        // equal values gathers in a until the value rises.
        a += items[j - 1].positive ? items[j - 1].weight : -items[j - 1].weight;
        if (items[j - 1].value < items[j].value) {
            e1 -= a;
            e2 += a;
            if (e1 < best) {
                best = e1;
                parity = 1;
                theta = items[j].value;
            }
            if (e2 < best) {
                best = e2;
                parity = 0;
                theta = items[j].value;
            }
            a = 0.0;
        }
    }
    *bestError = best;
    *bestTheta = theta;
    *bestParity = parity;
}
}   // namespace

void CCascadeStage::SortSamples(WeightedSample* entries, int32_t count)
{
    if (entries && count > 1)
        QuickSortRange(entries, 0, count - 1);
}

void CCascadeStage::QuickSortRange(WeightedSample* entries, int32_t first, int32_t last)
{
    int32_t i = first;
    int32_t j = last;
    // The pivot is copied because a swap may move its entry. The strict comparisons below stop
    // both scans at equal values, which keeps them inside the range.
    const double pivot = entries[(first + last) / 2].value;
    while (i <= j) {
        while (entries[i].value < pivot)
            ++i;
        while (entries[j].value > pivot)
            --j;
        if (i <= j) {
            std::swap(entries[i], entries[j]);
            ++i;
            --j;
        }
    }
    // Here j < i: the left part holds values not above the pivot, the right part values not below
    // it, and an entry in between equals the pivot and is in place.
    if (first < j)
        QuickSortRange(entries, first, j);
    if (i < last)
        QuickSortRange(entries, i, last);
}

void CCascadeStage::BeginTraining(const WeightedSample* positives, int32_t positiveCount,
                                  const WeightedSample* negatives, int32_t negativeCount, FeatureEntry* featureSet,
                                  int32_t count, CBoundedCounter* cancelCounter, CBoundedCounter* progress)
{
    samples.clear();
    samples.reserve(size_t(positiveCount + negativeCount));
    for (int32_t i = 0; i < positiveCount; ++i)
        samples.push_back(positives[i]);
    for (int32_t i = 0; i < negativeCount; ++i)
        samples.push_back(negatives[i]);
    // Each class gets half of the weight whatever its size: with 100 positives and 400 negatives,
    // a positive weighs 0.005 and a negative 0.00125. The image's flag picks the class, so it has
    // to agree with the array the sample came from.
    for (WeightedSample& s : samples)
        s.weight = s.image->IsPositive() ? 0.5 / positiveCount : 0.5 / negativeCount;
    positiveWeight = 0.5;
    negativeWeight = 0.5;
    features = featureSet;
    featureCount = count;
    cancel = cancelCounter;
    featureProgress = progress;
}

std::unique_ptr<CWeakClassifier> CCascadeStage::SearchWeakThreshold()
{
    if (featureProgress)
        featureProgress->SetUpper(featureCount);
    if (featureCount < 1 || samples.empty())
        return nullptr;

    std::atomic<int32_t> nextBlock{0};
    std::atomic<int32_t> done{0};
    std::atomic<bool> cancelled{false};
    // hardware_concurrency may return 0, hence the lower bound of 1. More threads than blocks
    // would find no work: 130 features make 3 blocks, so at most 3 threads.
    const unsigned threadCount = std::max(1u, std::min(std::thread::hardware_concurrency(),
                                                       unsigned((featureCount + kFeatureBlock - 1) / kFeatureBlock)));
    std::vector<SearchResult> results(threadCount);

    auto work = [&](unsigned t) {
        std::vector<ScanItem> items(samples.size());
        SearchResult& mine = results[t];
        for (;;) {
            // fetch_add hands out each block once, so a feature's entry is written by one thread
            // only. The counter may run past featureCount, and the next test then ends the thread.
            const int32_t first = nextBlock.fetch_add(kFeatureBlock);
            if (first >= featureCount || cancelled.load(std::memory_order_relaxed))
                return;
            const int32_t last = std::min(featureCount, first + kFeatureBlock);
            for (int32_t k = first; k < last; ++k) {
                const CRectFeature& feature = *features[k].feature;
                for (size_t i = 0; i < samples.size(); ++i)
                    items[i] = {feature.EvaluateSample(samples[i]), samples[i].weight, samples[i].image->IsPositive()};
                double error, theta;
                uint8_t parity;
                ScanFeature(items, positiveWeight, negativeWeight, &error, &theta, &parity);
                features[k].error = error;
                // A thread sees its features in rising order, so a strict test keeps the first
                // of equal errors, as a single pass would.
                if (error < mine.error)
                    mine = {error, k, theta, parity};
                if (cancel && cancel->Get() != 0) {
                    cancelled = true;
                    return;
                }
            }
            const int32_t progress = done.fetch_add(last - first) + (last - first);
            if (featureProgress)
                featureProgress->Set(progress);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < threadCount; ++t)
        threads.emplace_back(work, t);
    // The calling thread does the work of thread 0. The results are read only after the joins
    // below.
    work(0);
    for (std::thread& thread : threads)
        thread.join();
    // After a cancel the candidates may cover just part of the features. Returning here leaves the
    // sample weights as they were.
    if (cancelled || (cancel && cancel->Get() != 0))
        return nullptr;

    SearchResult best;
    for (const SearchResult& r : results)
        if (r.index >= 0 && (best.index < 0 || r.error < best.error || (r.error == best.error && r.index < best.index)))
            best = r;
    if (best.index < 0)
        return nullptr;   // no feature did better than chance-free error 1

    lastBestError = best.error;
    // An error of 0.1 gives beta 0.111 and alpha 2.197; an error of 0.5 gives beta 1 and alpha 0,
    // a vote without weight. The lower bound limits alpha to about 23.
    const double error = std::max(best.error, kSmallestError);
    const double beta = error / (1.0 - error);
    const double alpha = -std::log(beta);
    CRectFeature* feature = features[best.index].feature;

    // Reweighting: correctly classified samples lose weight, then the weights are normalised.
    double total = 0.0;
    for (WeightedSample& s : samples) {
        s.value = feature->EvaluateSample(s);
        // A set parity reverses the comparison: with theta 3, a value of 2 is then predicted
        // positive.
        const bool predictedPositive = (s.value >= best.theta) != (best.parity != 0);
        // With error 0.1, the correct 0.9 of the weight shrinks to 0.1 and equals the wrong 0.1.
        // Dividing by the total of 0.2 then leaves half of all weight on the misclassified
        // samples.
        if (predictedPositive == s.image->IsPositive())
            s.weight *= beta;
        total += s.weight;
    }
    // The next ScanFeature starts its error sums from these two, so they have to follow the new
    // weights.
    positiveWeight = negativeWeight = 0.0;
    for (WeightedSample& s : samples) {
        s.weight /= total;
        (s.image->IsPositive() ? positiveWeight : negativeWeight) += s.weight;
    }
    return std::make_unique<CWeakClassifier>(feature, best.theta, alpha, best.parity != 0, false);
}

std::unique_ptr<CCascadeStage> CCascadeStage::Train(WeightedSample* positives, int32_t positiveCount,
                                                    WeightedSample* negatives, int32_t negativeCount,
                                                    FeatureEntry* features, int32_t featureCount,
                                                    double maxFalsePositiveRate, double* runningRate,
                                                    CBoundedCounter* cancel, CBoundedCounter* featureProgress,
                                                    TrainingParameters* parameters)
{
    auto stage = std::make_unique<CCascadeStage>();
    // Without samples on both sides the stage comes back with no weak classifiers, and runningRate
    // keeps its old value.
    if (positiveCount < 1 || negativeCount < 1)
        return stage;
    stage->BeginTraining(positives, positiveCount, negatives, negativeCount, features, featureCount, cancel,
                         featureProgress);
    *runningRate = 1.0;
    const CRectangle wholeSample;
    while (*runningRate > maxFalsePositiveRate) {
        std::unique_ptr<CWeakClassifier> weak = stage->SearchWeakThreshold();
        const bool found = weak != nullptr;
        if (found) {
            // A weak classifier no better than chance cannot lower the rate any further.
            const bool noBetterThanChance = stage->lastBestError >= 0.5;
            stage->AddWeak(std::move(weak));
            for (int32_t i = 0; i < positiveCount; ++i)
                positives[i].value =
                    stage->Sum(*positives[i].image, wholeSample, 1.0, positives[i].image->StandardDeviation());
            stage->SortSamples(positives, positiveCount);
            // The sort put the lowest positive sum first, so every training positive reaches the
            // threshold. Positive sums of 1.2, 2.0 and 3.5 give 1.2; negatives at 0.4, 0.9, 1.2
            // and 2.5 then make a rate of 2 / 4.
            stage->threshold = positives[0].value;
            int32_t passing = 0;
            for (int32_t i = 0; i < negativeCount; ++i) {
                negatives[i].value =
                    stage->Sum(*negatives[i].image, wholeSample, 1.0, negatives[i].image->StandardDeviation());
                if (negatives[i].value >= stage->threshold)
                    ++passing;
            }
            *runningRate = double(passing) / negativeCount;
            if (parameters && parameters->falsePositiveDisplay)
                parameters->falsePositiveDisplay->SetValue(float(*runningRate));
            // Leaving only here means that threshold and rate already include the classifier just
            // added.
            if (noBetterThanChance)
                break;
        }
        if (!found || (cancel && cancel->Get() != 0))
            break;
    }
    // These copies point to images that the cascade may delete before its next stage, so they are
    // dropped with the end of the training.
    stage->samples.clear();
    stage->samples.shrink_to_fit();
    return stage;
}
