// What the training pass hands to cascade training: its displays and counters (not owned),
// the false-positive tile settings, the share of negatives per positive, the rotated-variant
// flag, the maximum false-positive rate of a stage and the seed of the window draws.
#pragma once

#include <cstdint>

class CBoundedCounter;
class CFloatRange;
class CFeatureEvalWorker;
class CStringObject;

struct TrainingSample
{
    uint32_t* cells = nullptr;   // row-major; the first byte of each cell is the grey value
    int32_t label = 0;           // 1 positive (25 x 25 cells), 0 negative (a whole picture)
    int32_t unused[2] = {0, 0};
    int32_t width = 0;           // of a negative picture
    int32_t height = 0;
};

struct TrainingParameters
{
    CFloatRange* falsePositiveRate = nullptr;      // not used by training
    CFloatRange* secondRate = nullptr;             // not used by training
    CFloatRange* falsePositiveDisplay = nullptr;   // the current stage's rate after each weak classifier
    CBoundedCounter* phase = nullptr;              // 1 while negatives are collected
    CBoundedCounter* stage = nullptr;              // the stage about to be trained
    CBoundedCounter* phaseProgress = nullptr;      // negatives collected / needed
    CBoundedCounter* phaseResult = nullptr;        // windows rejected in the current stage
    CBoundedCounter* failure = nullptr;            // 1 when an alpha is not a number
    uint8_t saveFalsePositives = 0;
    CStringObject* tileFolder = nullptr;           // put before the tile file names
    int32_t mosaicWidth = 1024;
    int32_t mosaicHeight = 768;
    int32_t tileFile = 0;
    int32_t tileX = 0;
    int32_t tileY = 0;
    float negativesPerPositive = 0.8f;
    uint8_t useWorkerThreads = 0;                  // kept for the view; the search spreads over all cores itself
    CFeatureEvalWorker* workers[2] = {nullptr, nullptr};
    uint8_t tryRotatedVariants = 1;
    double maxFalsePositiveRate = 0.5;
    // Seed of the window draws: the same seed and samples give the same model. The training
    // view passes the current time.
    uint32_t randomSeed = 0;
    // Set by training when it ended before the stages asked for because a long run of window
    // draws found none that the stages so far still take (CCascade::kFruitlessDraws).
    uint8_t backgroundsExhausted = 0;
};
