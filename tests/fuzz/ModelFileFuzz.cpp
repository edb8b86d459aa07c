// The pattern model file over arbitrary text: the parser, the number check, and for a model the
// check accepts, the cascade built from it detecting in a small grey picture (a rectangle
// that passed the check must never read outside the picture's tables).
#include "patterns/CClassifierModelFile.h"
#include "patterns/CPatternClassifier.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CClassifierModelFile::Model model;
    if (!CClassifierModelFile::Parse(text, &model))
        return 0;
    const bool valid = CheckModel(model.stages.get(), model.stageCount, CClassifierModelFile::kMaxStages) ==
                       ModelFault::kNone;
    CPatternClassifier classifier(25, 25, true);
    if (!classifier.LoadStages(model.stages.get(), model.stageCount) || !valid || model.stageCount == 0)
        return 0;
    std::vector<uint32_t> cells(64 * 48);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = uint32_t((i * 37 + i / 64 * 11) & 0xFF);
    PatternHitList hits{};
    classifier.Detect(cells.data(), 64, 48, 0, &hits);
    return 0;
}
