// The pass that gives every catalogue picture its colour signature for the hue search: each
// file without a "huesort" row whose stored thumbnail is at least 16 x 16 gets its 3 x 3 hue
// and brightness grid stored. The hue search dialog runs it before its first search, the
// visual sort view on request; both on their worker threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class CBoundedCounter;
class CHueFeatureExtractor;
class CJpegBlobDecoder;
class CMainCatalog;

class CHueFeaturePass
{
public:
    static constexpr int32_t kSmallestSide = 16;

    // The extractor, cancel flag and progress value stay the caller's; a null extractor makes
    // the pass use its own, a null flag or value is left out. Progress goes 0..100.
    CHueFeaturePass(CMainCatalog* catalog, const CHueFeatureExtractor* extractor, CBoundedCounter* cancel,
                    CBoundedCounter* progress);
    ~CHueFeaturePass();
    CHueFeaturePass(const CHueFeaturePass&) = delete;
    CHueFeaturePass& operator=(const CHueFeaturePass&) = delete;

    // `stopRequested`, when given, is asked once per picture like the cancel flag. Returns 0
    // when the list could be read (stopped or not), 1 when no connection opened; `completed`
    // tells whether every listed picture was visited.
    int32_t Run(const std::function<bool()>& stopRequested = {}, bool* completed = nullptr);

private:
    CMainCatalog* catalog;
    std::unique_ptr<CHueFeatureExtractor> ownExtractor;
    const CHueFeatureExtractor* extractor;
    CBoundedCounter* cancel;
    CBoundedCounter* progress;
    std::unique_ptr<CJpegBlobDecoder> decoder;
};
