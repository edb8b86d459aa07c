/*
 * Evaluates one feature on an inclusive range of samples in a thread: SetJob stores the job, Run
 * writes the values.
 */
#include "patterns/CFeatureEvalWorker.h"

#include "patterns/CCascadeStage.h"
#include "patterns/CRectFeature.h"

CFeatureEvalWorker::~CFeatureEvalWorker()
{
    Kill(INFINITE);
}

void CFeatureEvalWorker::SetJob(WeightedSample* newSamples, FeatureEntry* newFeatures, int32_t newFirst, int32_t newLast,
                                int32_t newFeature)
{
    samples = newSamples;
    features = newFeatures;
    first = newFirst;
    last = newLast;
    feature = newFeature;
    done = false;
}

DWORD CFeatureEvalWorker::Run()
{
    if (samples && features && features[feature].feature)
        for (int32_t i = first; i <= last; ++i)
            samples[i].value = features[feature].feature->EvaluateSample(samples[i]);
    // Raised last, and also without a usable job, so a caller polling IsDone gets an end.
    done = true;
    return 0;
}
