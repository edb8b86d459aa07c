// The classifier model file: a line-oriented XML text with CR LF line ends that holds exactly
// the flat model (stage count; per stage its weak count, threshold and weak classifiers).
// The pattern configuration view calls Export with the path from its save dialog and the model
// from CCategoryDatabase::LoadModel, and Import with the path from its open dialog.
#pragma once

#include "patterns/CascadeStageRecord.h"

#include <cstdint>
#include <memory>
#include <string>

class CBinaryFile;
class CCategoryDatabase;

class CClassifierModelFile
{
public:
    static constexpr int32_t kMaxStages = 30;
    static constexpr size_t kMaxLine = 2047;
    static constexpr size_t kMaxRectText = 511;

    struct Model
    {
        std::unique_ptr<CascadeStageRecord[]> stages;
        int32_t stageCount = 0;
        int32_t TotalWeakCount() const;
    };

    // Writes the file text for `count` stages to an open file, each line's leading blanks a
    // byte at a time (USwitchableMusterkonfigurationView::WriteIndent); `fileName` is the
    // path's last part. Returns the text's length in bytes.
    static int32_t Write(CBinaryFile& file, const char* fileName, const CascadeStageRecord* stages, int32_t count);
    // Writes the file; false when it cannot be created or written completely.
    static bool Export(const char* path, const CascadeStageRecord* stages, int32_t count);
    // Reads a whole file text. False when it gives no line (lines end at CR; an LF alone
    // starts the line anew, so LF-only text gives none), lacks the closing root line, has a
    // line above 2047 characters, or holds more stages or weak blocks than the model has room
    // for; the model is then left empty.
    static bool Parse(const std::string& text, Model* model);
    // Why an import did not happen.
    enum class ImportResult { kImported, kUnreadable, kDamaged, kCounts, kRectangle, kValue, kNotStored };
    // Parses the file and checks every number of the model (CheckModel); only when both
    // succeeded it replaces, in one transaction, the category's samples (all removed) and
    // model, and marks it imported (trained when the model has a weak classifier). False,
    // with the category unchanged, otherwise; `result` (when given) says why.
    static bool Import(CCategoryDatabase& database, int32_t category, const char* path,
                       ImportResult* result = nullptr);
    // The lang.xml text that tells the user a result (0 for kImported).
    static int32_t MessageId(ImportResult result);
};
