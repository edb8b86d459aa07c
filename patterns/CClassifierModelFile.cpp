/*
 * Writes and reads a trained cascade as tagged text and stores an imported one in the database.
 * Export opens the file and lets Write produce the lines; Import reads the whole text, sends it
 * through Parse and CheckModel, and changes the category's rows only after both accept it. Write
 * and Parse must agree on the tags, on one element per line and on the CR LF ends, since Parse
 * looks for tags line by line and knows no general XML. Numbers pass through Fixed, LeadingDouble
 * and LeadingInt, which do not depend on the locale.
 */
#include "patterns/CClassifierModelFile.h"

#include "core/CBinaryFile.h"
#include "core/CStringObject.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/USwitchableMusterkonfigurationView.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
// "%8.6f" in the C locale, whatever the user's settings.
std::string Fixed(double value)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    std::string s(text, result.ec == std::errc() ? result.ptr : text);
    // A finite value already has eight characters or more, such as 0.500000, so blanks are only
    // added to shorter texts such as inf.
    if (s.size() < 8)
        s.insert(0, 8 - s.size(), ' ');
    return s;
}

// The leading number of a value text: blanks skipped, then as far as a number reaches; 0
// when there is none.
double LeadingDouble(const char* text, const char* end)
{
    // from_chars accepts neither leading blanks nor a plus sign, so both are passed over first. A
    // number outside the range of double gives 0, like a text without a number.
    while (text < end && *text == ' ')
        ++text;
    if (text < end && *text == '+')
        ++text;
    double value = 0;
    if (std::from_chars(text, end, value).ec != std::errc())
        return 0;
    return value;
}

// Reads like LeadingDouble, but a number too long for 64 bits gives the 32-bit limit of its sign.
// 3000000000 still fits and comes back whole, so callers clamp the result before they narrow it.
int64_t LeadingInt(const char* text, const char* end)
{
    while (text < end && *text == ' ')
        ++text;
    if (text < end && *text == '+')
        ++text;
    int64_t value = 0;
    auto result = std::from_chars(text, end, value);
    if (result.ec == std::errc::result_out_of_range)
        return (text < end && *text == '-') ? INT32_MIN : INT32_MAX;
    return result.ec == std::errc() ? value : 0;
}

// The text between an opening and a closing tag on the line, if both are there.
bool Between(const std::string& line, const char* open, const char* close, std::string_view* value)
{
    // For "<alpha>0.5</alpha>" start is 0, from is 7 and stop is 10, which leaves the three
    // characters 0.5. A closing tag ahead of the opening one counts as found with an empty value,
    // which the number readers turn into 0. The view points into `line` and must not outlive it.
    const size_t start = line.find(open);
    const size_t stop = line.find(close);
    if (start == std::string::npos || stop == std::string::npos)
        return false;
    const size_t from = start + std::strlen(open);
    *value = from <= stop ? std::string_view(line).substr(from, stop - from) : std::string_view();
    return true;
}

bool Has(const std::string& line, const char* tag)
{
    // The tag's own angle bracket keeps "<weak>" from matching "</weak>".
    return line.find(tag) != std::string::npos;
}

// Lines end at CR; an LF starts the line anew; text after the last CR is no line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    // For a, CR, LF, b, CR, LF the result is a and b: the CR stores the line and the LF clears
    // what is already empty.
    for (char c : text) {
        if (c == '\r') {
            lines.push_back(current);
            current.clear();
        } else if (c == '\n') {
            current.clear();
        } else {
            current += c;
        }
    }
    return lines;
}
}   // namespace

int32_t CClassifierModelFile::Model::TotalWeakCount() const
{
    // Each weak classifier has two rectangles, and Import passes twice this total to StoreModel.
    // With a stage count of 0 the null `stages` is not touched.
    int32_t total = 0;
    for (int32_t s = 0; s < stageCount; ++s)
        total += stages[s].weakCount;
    return total;
}

int32_t CClassifierModelFile::Write(CBinaryFile& file, const char* fileName, const CascadeStageRecord* stages,
                                    int32_t count)
{
    // Counts the bytes meant for the file, which Export compares with the real size. Four blanks
    // before <parity>1</parity> add 4 + 18 + 2 = 24.
    int32_t length = 0;
    // The line's leading blanks go out one byte at a time, as the pattern view writes them.
    auto line = [&](int32_t blanks, const std::string& text) {
        USwitchableMusterkonfigurationView::WriteIndent(&file, blanks);
        file.WriteText((text + "\r\n").c_str());
        length += blanks + int32_t(text.size()) + 2;
    };
    line(0, "<Tovix>");
    line(0, std::string("<name>") + (fileName ? fileName : "") + "</name>");
    // Parse allocates its stages at this line, so it has to come before the first <strong> block.
    line(0, "<numstages>" + std::to_string(count) + "</numstages>");
    line(0, "");
    for (int32_t s = 0; s < count; ++s) {
        const CascadeStageRecord& stage = stages[s];
        // Keeps the loop below inside the stage's weak array, whatever count the record states.
        const int32_t weakCount = std::clamp(stage.weakCount, 0, CascadeStageRecord::kMaxWeak);
        line(0, "<strong>");
        line(1, "<numweak>" + std::to_string(stage.weakCount) + "</numweak>");
        // Six decimals survive the round trip: 0.12345678 comes back as 0.123457.
        line(1, "<threshold>" + Fixed(stage.threshold) + "</threshold>");
        line(0, "");
        for (int32_t w = 0; w < weakCount; ++w) {
            const WeakClassifierRecord& weak = stage.weak[w];
            line(3, "<weak>");
            line(4, "<alpha>" + Fixed(weak.alpha) + "</alpha>");
            line(4, "<theta>" + Fixed(weak.theta) + "</theta>");
            line(4, "<parity>" + std::to_string(weak.parity) + "</parity>");
            for (int k = 0; k < 2; ++k) {
                const CRectangle& r = weak.rect[k];
                // The order x, y, width, height and the blanks between them are what Parse splits
                // the text by.
                line(5, "<rect>" + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) +
                            " " + std::to_string(r.height) + "</rect>");
                line(5, "<weight>" + Fixed(weak.weight[k]) + "</weight>");
            }
            line(3, "</weak>");
            if (w + 1 < weakCount)
                line(0, "");
        }
        line(0, "</strong>");
        line(0, "");
    }
    line(0, "</Tovix>");
    return length;
}

bool CClassifierModelFile::Export(const char* path, const CascadeStageRecord* stages, int32_t count)
{
    if (!path || (count > 0 && !stages) || count < 0)
        return false;
    // The later of the two separators counts, so a path that mixes both still yields its last
    // part; a path without one is used whole.
    const char* slash = std::max(std::strrchr(path, '/'), std::strrchr(path, '\\'));
    CBinaryFile file(nullptr);
    if (!file.Open(path, 2, nullptr))
        return false;
    const int32_t length = Write(file, slash ? slash + 1 : path, stages, count);
    // A short write (a full disk) leaves the file shorter than its text.
    const bool written = file.GetSize() == length;
    // Close is called before `written` is looked at, so the file is also closed after a short
    // write.
    return file.Close() && written;
}

bool CClassifierModelFile::Parse(const std::string& text, Model* model)
{
    // Emptied first, so that each failing return below leaves an empty model. The stages are
    // collected in a local array and handed over at the closing root line.
    model->stages.reset();
    model->stageCount = 0;
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty())
        return false;

    std::unique_ptr<CascadeStageRecord[]> stages;
    int32_t stageCount = 0, stageIndex = 0, weakIndex = 0, parity = 0, rectIndex = 0, weightIndex = 0;
    double alpha = 0, theta = 0, weights[2] = {0, 0};
    int32_t rect[2][4] = {};
    // Null before <numstages> has been read and after the last stated stage is finished; the
    // branches below tell the two cases apart by `stages`.
    auto stageAt = [&]() -> CascadeStageRecord* {
        return stages && stageIndex < stageCount ? &stages[stageIndex] : nullptr;
    };
    for (const std::string& line : lines) {
        if (line.size() > kMaxLine)
            return false;
        if (line.empty())
            continue;
        std::string_view v;
        auto number = [&v] { return LeadingDouble(v.data(), v.data() + v.size()); };
        auto integer = [&v] { return LeadingInt(v.data(), v.data() + v.size()); };
        // The first branch that matches takes the whole line, so a second element on the same line
        // would be lost.
        if (Between(line, "<numstages>", "</numstages>", &v)) {
            // A stated count of 45 becomes 30, so a file that really holds 45 blocks fails at its
            // 31st instead of writing past the array.
            stageCount = int32_t(std::clamp<int64_t>(integer(), 0, kMaxStages));
            stages.reset(stageCount > 0 ? new CascadeStageRecord[size_t(stageCount)] : nullptr);
            stageIndex = 0;
        } else if (Has(line, "<strong>")) {
            weakIndex = 0;
        } else if (Has(line, "</strong>")) {
            // A stage beyond the stated count has nowhere to go.
            if (++stageIndex > stageCount)
                return false;
        } else if (Has(line, "</Tovix>")) {
            // Fewer blocks than stated are no error here; the stated count is passed on as it is.
            // Text after this line is not read.
            model->stages = std::move(stages);
            model->stageCount = stageCount;
            return true;
        } else if (Between(line, "<threshold>", "</threshold>", &v)) {
            // A threshold after the last stage ends the parse, while one ahead of <numstages> is
            // passed over.
            if (stages && !stageAt())
                return false;
            if (CascadeStageRecord* stage = stageAt())
                stage->threshold = number();
        } else if (Between(line, "<numweak>", "</numweak>", &v)) {
            if (stages && !stageAt())
                return false;
            if (CascadeStageRecord* stage = stageAt())
                stage->weakCount = int32_t(std::clamp<int64_t>(integer(), 0, CascadeStageRecord::kMaxWeak));
        } else if (Has(line, "<weak>")) {
            rectIndex = 0;
            weightIndex = 0;
        } else if (Has(line, "</weak>")) {
            // The values gathered since <weak> are stored in one go here. Without an allocated
            // model the block is read and dropped.
            if (stages) {
                CascadeStageRecord* stage = stageAt();
                if (!stage || weakIndex >= CascadeStageRecord::kMaxWeak)
                    return false;
                WeakClassifierRecord& weak = stage->weak[weakIndex];
                weak.theta = theta;
                weak.alpha = alpha;
                weak.parity = parity;
                for (int k = 0; k < 2; ++k) {
                    SetModelRect(weak.rect[k], rect[k][0], rect[k][1], rect[k][2], rect[k][3]);
                    weak.weight[k] = weights[k];
                }
            }
            ++weakIndex;
        } else if (Between(line, "<alpha>", "</alpha>", &v)) {
            alpha = number();
        } else if (Between(line, "<theta>", "</theta>", &v)) {
            theta = number();
        } else if (Between(line, "<parity>", "</parity>", &v)) {
            parity = int32_t(std::clamp<int64_t>(integer(), INT32_MIN, INT32_MAX));
        } else if (Between(line, "<rect>", "</rect>", &v)) {
            if (v.size() > kMaxRectText)
                return false;
            const char* p = v.data();
            const char* end = p + v.size();
            // Missing numbers become 0 and surplus ones are ignored: "3 4 10" gives 3, 4, 10, 0.
            for (int token = 0; token < 4; ++token) {
                while (p < end && *p == ' ')
                    ++p;
                const char* start = p;
                while (p < end && *p != ' ')
                    ++p;
                rect[rectIndex][token] = int32_t(std::clamp<int64_t>(LeadingInt(start, p), INT32_MIN, INT32_MAX));
            }
            // The first rectangle of a block goes to slot 0 and later ones to slot 1, so the index
            // stays inside the pair; weights work the same way.
            rectIndex = 1;
        } else if (Between(line, "<weight>", "</weight>", &v)) {
            weights[weightIndex] = number();
            weightIndex = 1;
        }
    }
    return false;   // no closing root line: the file is incomplete
}

bool CClassifierModelFile::Import(CCategoryDatabase& database, int32_t category, const char* path,
                                  ImportResult* result)
{
    ImportResult unused;
    ImportResult& outcome = result ? *result : unused;
    // `outcome` is set ahead of each step to the reason that applies if the step fails, so the
    // early returns need not set it.
    outcome = ImportResult::kUnreadable;
    if (!path || category < 1)
        return false;
    // Binary mode matters: a text mode that turns CR LF into LF would leave SplitLines without a
    // single line.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Model model;
    outcome = ImportResult::kDamaged;
    if (file.bad() || !Parse(text, &model))
        return false;
    // The numbers are checked before the database is opened, so a refused model costs the category
    // nothing.
    switch (CheckModel(model.stages.get(), model.stageCount, kMaxStages)) {
    case ModelFault::kNone:
        break;
    case ModelFault::kStageCount:
    case ModelFault::kWeakCount:
        outcome = ImportResult::kCounts;
        return false;
    case ModelFault::kRectangle:
        outcome = ImportResult::kRectangle;
        return false;
    case ModelFault::kValue:
        outcome = ImportResult::kValue;
        return false;
    }

    outcome = ImportResult::kNotStored;
    std::unique_ptr<CStringObject> name(database.GetCategoryName(category));
    if (!name || database.Open() != SQLITE_OK)
        return false;
    bool ok = database.BeginTransaction(nullptr) == SQLITE_OK;
    if (ok) {
        // The first call that fails skips the rest, and the rollback then brings back the samples
        // already deleted. Outside a transaction a failed StoreModel would leave the category
        // without samples.
        ok = database.DeleteSamplesByState(category, true) && database.DeleteSamplesByState(category, false) &&
             database.StoreModel(category, model.stages.get(), model.stageCount, 2 * model.TotalWeakCount()) &&
             database.SetXmlImported(category, true);
        ok = ok ? database.CommitTransaction(nullptr) == SQLITE_OK : (database.RollbackTransaction(nullptr), false);
    }
    database.Close();
    if (ok)
        outcome = ImportResult::kImported;
    return ok;
}

int32_t CClassifierModelFile::MessageId(ImportResult result)
{
    switch (result) {
    case ImportResult::kImported:
        return 0;
    case ImportResult::kUnreadable:
        return 1670;
    case ImportResult::kDamaged:
        return 1671;
    case ImportResult::kCounts:
        return 1672;
    case ImportResult::kRectangle:
        return 1673;
    case ImportResult::kValue:
        return 1674;
    case ImportResult::kNotStored:
        return 1675;
    }
    // A value outside the enumeration gets the same text as kDamaged.
    return 1671;
}
