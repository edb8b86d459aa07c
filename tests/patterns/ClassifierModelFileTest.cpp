// The classifier model file: exact export text, parsing rules and limits, import into a category.
#include "core/CBinaryFile.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CClassifierModelFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds the model whose exported text is kExpected: one stage with one weak classifier, then one
// with two. Model() and kExpected have to change together, since the export tests compare the text
// byte for byte and the parse test compares the numbers.
std::unique_ptr<CascadeStageRecord[]> Model()
{
    std::unique_ptr<CascadeStageRecord[]> model(new CascadeStageRecord[2]);
    model[0].weakCount = 1;
    model[0].threshold = 0.5;
    model[1].weakCount = 2;
    model[1].threshold = -0.25;
    // The three weak classifiers are numbered across the stage boundary, so k gives each one
    // different numbers and a record written in the wrong place shows up in the text.
    WeakClassifierRecord* weaks[3] = {&model[0].weak[0], &model[1].weak[0], &model[1].weak[1]};
    for (int k = 0; k < 3; ++k) {
        WeakClassifierRecord& w = *weaks[k];
        // Alpha and theta have more than six decimals on purpose, so the export has to round them:
        // for k = 1 theta is -24.6913578 and appears as -24.691358.
        w.alpha = 1.0986122886681098 + k;
        w.theta = -12.3456789 * (k + 1);
        w.parity = k == 1 ? 1 : -1;
        w.weight[0] = -1.0;
        w.weight[1] = k == 2 ? 9.0 : 2.0;
        SetModelRect(w.rect[0], 1 + k, 2, 2, 1);
        SetModelRect(w.rect[1], 2 + k, 2, 1, 1);
    }
    return model;
}

// Every line ends in CR LF, blank ones included, and real numbers have six decimals. An empty line
// stands before each <weak> and after each </strong>, but not between the last </weak> and its
// </strong>.
const char kExpected[] =
    "<Tovix>\r\n"
    "<name>pattern.xml</name>\r\n"
    "<numstages>2</numstages>\r\n"
    "\r\n"
    "<strong>\r\n"
    " <numweak>1</numweak>\r\n"
    " <threshold>0.500000</threshold>\r\n"
    "\r\n"
    "   <weak>\r\n"
    "    <alpha>1.098612</alpha>\r\n"
    "    <theta>-12.345679</theta>\r\n"
    "    <parity>-1</parity>\r\n"
    "     <rect>1 2 2 1</rect>\r\n"
    "     <weight>-1.000000</weight>\r\n"
    "     <rect>2 2 1 1</rect>\r\n"
    "     <weight>2.000000</weight>\r\n"
    "   </weak>\r\n"
    "</strong>\r\n"
    "\r\n"
    "<strong>\r\n"
    " <numweak>2</numweak>\r\n"
    " <threshold>-0.250000</threshold>\r\n"
    "\r\n"
    "   <weak>\r\n"
    "    <alpha>2.098612</alpha>\r\n"
    "    <theta>-24.691358</theta>\r\n"
    "    <parity>1</parity>\r\n"
    "     <rect>2 2 2 1</rect>\r\n"
    "     <weight>-1.000000</weight>\r\n"
    "     <rect>3 2 1 1</rect>\r\n"
    "     <weight>2.000000</weight>\r\n"
    "   </weak>\r\n"
    "\r\n"
    "   <weak>\r\n"
    "    <alpha>3.098612</alpha>\r\n"
    "    <theta>-37.037037</theta>\r\n"
    "    <parity>-1</parity>\r\n"
    "     <rect>3 2 2 1</rect>\r\n"
    "     <weight>-1.000000</weight>\r\n"
    "     <rect>4 2 1 1</rect>\r\n"
    "     <weight>9.000000</weight>\r\n"
    "   </weak>\r\n"
    "</strong>\r\n"
    "\r\n"
    "</Tovix>\r\n";

// Ends each line, the last one too, with CR LF. The parser refuses text with bare LF, so tests
// that mean to reach a later rule build their text with this.
std::string Crlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// Gives each test its own database in a fresh folder, holding one category with two samples: one
// stored from pixels and one added as a file. The tests read a count of 2 as "untouched" and 0 as
// "replaced by an import".
class ModelFileImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes that run at the same time out of
        // each other's folder. The remove_all below clears what an earlier run with the same id
        // may have left.
        folder = std::filesystem::temp_directory_path() /
                 ("tovix-modelfile-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        db = std::make_unique<CCategoryDatabase>(new CStringObject(folder.c_str()));
        int64_t id = 0;
        // A failed ASSERT here ends SetUp and GoogleTest skips the test body, so no test runs
        // against a half-filled database. TearDown still runs.
        ASSERT_TRUE(db->AddCategory("target", &id));
        category = int32_t(id);
        std::vector<uint8_t> pixels(size_t(CCategorySample::kColorBytes), 90);
        ASSERT_TRUE(db->AddPositiveSample(pixels.data(), category, 128, 96, new CStringObject("s"),
                                          int32_t(pixels.size()), nullptr));
        ASSERT_TRUE(db->AddSampleFile(category, new CStringObject("/p.jpg")));
    }
    void TearDown() override
    {
        // The database goes first, so that its folder is not deleted while it is still in use.
        db.reset();
        std::filesystem::remove_all(folder);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const auto path = folder / name;
        // Binary mode keeps the CR LF or LF of the text as given. The temporary stream is
        // destroyed at the end of this statement, which flushes and closes the file before its
        // path is handed to an import.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::filesystem::path folder;
    std::unique_ptr<CCategoryDatabase> db;
    int32_t category = 0;
};
}   // namespace

// A file that keeps what is written to it in memory, and the blanks that came one byte at a
// time.
class RecordingFile : public CBinaryFile
{
public:
    RecordingFile() : CBinaryFile(nullptr) {}
    int32_t Write(const void* source, int32_t count) override
    {
        text.append(static_cast<const char*>(source), size_t(count));
        return count;
    }
    int32_t WriteByte(BYTE value) override
    {
        // The byte goes into the same text as the block writes, so the order of both kinds of call
        // is kept and the whole can be compared with kExpected.
        text += char(value);
        if (value == ' ')
            ++bytewiseBlanks;
        return int32_t(text.size());
    }

    std::string text;
    size_t bytewiseBlanks = 0;
};

TEST(ModelFile, LeadingBlanksAreWrittenOneByteAtATime)
{
    auto model = Model();
    RecordingFile file;
    // The return value is the number of characters written; the -1 leaves out the terminating null
    // of the literal.
    EXPECT_EQ(CClassifierModelFile::Write(file, "pattern.xml", model.get(), 2), int32_t(sizeof kExpected - 1));
    EXPECT_EQ(file.text, kExpected);
    size_t leading = 0;
    // Steps from line start to line start. The text ends in a line feed, so the last step lands on
    // its size and ends the loop. An empty line adds nothing, because its first character is the
    // carriage return.
    for (size_t at = 0; at < file.text.size(); at = file.text.find('\n', at) + 1)
        leading += file.text.find_first_not_of(' ', at) - at;
    // A stage header has two lines with one blank each. A weak classifier has 3 for <weak>, 3 * 4
    // for alpha, theta and parity, 4 * 5 for rects and weights and 3 for </weak>, which makes 38.
    // The total is 4 + 114 = 118.
    EXPECT_EQ(leading, 2u * 2 + 3u * 38) << "two stages' headers and three weak classifiers";
    // Equality also shows that the blanks between the numbers of a rect do not come through
    // WriteByte, as they are not counted in leading.
    EXPECT_EQ(file.bytewiseBlanks, leading);
}

TEST(ModelFile, ExportIsTheExactCrLfText)
{
    auto model = Model();
    const auto path = std::filesystem::temp_directory_path() / ("tovix-export-" + std::to_string(getpid())) / "pattern.xml";
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(CClassifierModelFile::Export(path.c_str(), model.get(), 2));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kExpected);
    std::filesystem::remove_all(path.parent_path());
    // Two different failures: here the file cannot be created at all, while /dev/full on Linux
    // opens normally and fails only when data is written out. Export has to report both.
    EXPECT_FALSE(CClassifierModelFile::Export("/nonexistent-dir-for-tovix/x.xml", model.get(), 2));
    EXPECT_FALSE(CClassifierModelFile::Export("/dev/full", model.get(), 2)) << "a full disk is no export";
}

TEST(ModelFile, ParsesBackToSixDecimals)
{
    auto model = Model();
    CClassifierModelFile::Model parsed;
    ASSERT_TRUE(CClassifierModelFile::Parse(kExpected, &parsed));
    ASSERT_EQ(parsed.stageCount, 2);
    EXPECT_EQ(parsed.TotalWeakCount(), 3);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(parsed.stages[s].weakCount, model[s].weakCount);
        // Rounding to six decimals moves a value by at most half a unit of the last place, which
        // is 5e-7.
        EXPECT_NEAR(parsed.stages[s].threshold, model[s].threshold, 5e-7);
        for (int w = 0; w < model[s].weakCount; ++w) {
            const WeakClassifierRecord &a = model[s].weak[w], &b = parsed.stages[s].weak[w];
            EXPECT_NEAR(b.alpha, a.alpha, 5e-7);
            EXPECT_NEAR(b.theta, a.theta, 5e-7);
            EXPECT_EQ(b.parity, a.parity);
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(b.rect[k].x, a.rect[k].x);
                EXPECT_EQ(b.rect[k].y, a.rect[k].y);
                EXPECT_EQ(b.rect[k].width, a.rect[k].width);
                EXPECT_EQ(b.rect[k].height, a.rect[k].height);
                // Weights can be compared exactly, since -1, 2 and 9 lose nothing when written
                // with six decimals.
                EXPECT_EQ(b.weight[k], a.weight[k]);
            }
        }
    }
}

// Counts out of range are clamped, not refused: stages to 0 through 30, weak classifiers to at
// most 512. Text that is no number gives 0, and a number is read up to the first character that
// does not belong to it.
TEST(ModelFile, CountsAreLimited)
{
    struct Case
    {
        const char* line;
        int stages;
    };
    const Case cases[] = {{"<numstages>45</numstages>", 30}, {"<numstages>-3</numstages>", 0},
                          {"<numstages>x</numstages>", 0}, {"<numstages> 7abc</numstages>", 7}};
    for (const Case& c : cases) {
        CClassifierModelFile::Model parsed;
        // None of these texts has a <strong> block, yet they parse: stageCount follows the stated
        // number, and fewer blocks than stated are no error for Parse.
        ASSERT_TRUE(CClassifierModelFile::Parse(Crlf({"<Tovix>", c.line, "</Tovix>"}), &parsed)) << c.line;
        EXPECT_EQ(parsed.stageCount, c.stages) << c.line;
    }
    CClassifierModelFile::Model parsed;
    ASSERT_TRUE(CClassifierModelFile::Parse(
        Crlf({"<Tovix>", "<numstages>1</numstages>", "<strong>", "<numweak>600</numweak>", "</strong>", "</Tovix>"}), &parsed));
    EXPECT_EQ(parsed.stages[0].weakCount, 512);
}

TEST(ModelFile, WeakBlocksFollowTheLineRules)
{
    // Three rects in one block keep the third in the second rectangle; a block without a parity
    // takes the previous one's; a line with <weak> and an alpha is read by the <weak> rule only.
    const std::string text = Crlf({"<Tovix>", "<numstages>1</numstages>", "<strong>", "<numweak>2</numweak>",
                                   "<weak>", "<alpha>1.5</alpha>", "<parity>1</parity>", "<rect>1 1 2 1</rect>",
                                   "<rect>2 1 1 1</rect>", "<rect>5 6 7 8 9</rect>", "</weak>",
                                   "<weak> <alpha>9.0</alpha>", "<theta>0.25</theta>", "</weak>", "</strong>",
                                   "</Tovix>", "<numstages>3</numstages>"});
    CClassifierModelFile::Model parsed;
    ASSERT_TRUE(CClassifierModelFile::Parse(text, &parsed));
    ASSERT_EQ(parsed.stageCount, 1) << "nothing after the closing root line counts";
    const WeakClassifierRecord &first = parsed.stages[0].weak[0], &second = parsed.stages[0].weak[1];
    EXPECT_EQ(first.rect[0].x, 1);
    EXPECT_EQ(first.rect[1].x, 5);
    // The rect line has five numbers; the first four are used and the 9 is ignored.
    EXPECT_EQ(first.rect[1].height, 8);
    EXPECT_EQ(second.parity, 1);
    // The 9.0 on the <weak> line is never read as an alpha, so the value of the first block
    // carries over just as its parity does.
    EXPECT_EQ(second.alpha, 1.5);
    EXPECT_EQ(second.theta, 0.25);
}

// Parse has to return false for each text and also leave stageCount at 0, even where a valid
// <numstages> was read before the damage, as in the surplus stage case.
TEST(ModelFile, DamagedTextIsRefused)
{
    const std::string longLine(2048, 'a');
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"LF line ends", "<Tovix>\n<numstages>0</numstages>\n</Tovix>\n"},
        {"no closing root", Crlf({"<Tovix>", "<numstages>1</numstages>"})},
        {"surplus stage", Crlf({"<Tovix>", "<numstages>1</numstages>", "<strong>", "</strong>", "<strong>", "</strong>",
                                "</Tovix>"})},
        {"stage without count", Crlf({"<Tovix>", "<strong>", "</strong>", "</Tovix>"})},
        {"line too long", Crlf({"<Tovix>", longLine, "</Tovix>"})},
        {"rect text too long", Crlf({"<Tovix>", "<rect>" + std::string(600, '1') + "</rect>", "</Tovix>"})},
    };
    for (const Case& c : cases) {
        CClassifierModelFile::Model parsed;
        EXPECT_FALSE(CClassifierModelFile::Parse(c.text, &parsed)) << c.what;
        EXPECT_EQ(parsed.stageCount, 0) << c.what;
    }
    // More weak blocks than a stage holds.
    std::vector<std::string> lines = {"<Tovix>", "<numstages>1</numstages>", "<strong>"};
    // 513 blocks are one more than the 512 a stage holds. Unlike a stated count that is too large,
    // real surplus blocks are refused and not cut off.
    for (int k = 0; k < 513; ++k) {
        lines.push_back("<weak>");
        lines.push_back("</weak>");
    }
    lines.push_back("</strong>");
    lines.push_back("</Tovix>");
    CClassifierModelFile::Model parsed;
    EXPECT_FALSE(CClassifierModelFile::Parse(Crlf(lines), &parsed));
}

TEST_F(ModelFileImport, ImportReplacesSamplesAndModel)
{
    auto model = Model();
    const std::string path = Write("in.xml", kExpected);
    ASSERT_TRUE(CClassifierModelFile::Import(*db, category, path.c_str()));
    EXPECT_EQ(db->CountSamples(category), 0);
    EXPECT_TRUE(db->IsTrained(category));
    EXPECT_TRUE(db->GetXmlImported(category));
    std::unique_ptr<CPtrList> list(db->ListCategories());
    // The stored feature count is 6 for this model, not the 3 that TotalWeakCount gives for the
    // same text.
    EXPECT_EQ(static_cast<CategoryRecord*>(list->GetAt(0))->featureCount, 6);
    int32_t stages = 0;
    CascadeStageRecord* loaded = db->LoadModel(category, &stages);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(stages, 2);
    EXPECT_EQ(loaded[1].weakCount, 2);
    EXPECT_NEAR(loaded[1].weak[1].theta, model[1].weak[1].theta, 5e-7);
    // The loaded array belongs to the caller and is released through DeleteArray, not with a plain
    // delete[].
    CascadeStageRecord::DeleteArray(loaded);
}

// A root without content is valid text, so the import succeeds and marks the category as imported,
// although it leaves zero stages and the category untrained.
TEST_F(ModelFileImport, RootOnlyFileStoresAnUntrainedEmptyModel)
{
    const std::string path = Write("root.xml", Crlf({"<Tovix>", "</Tovix>"}));
    ASSERT_TRUE(CClassifierModelFile::Import(*db, category, path.c_str()));
    EXPECT_TRUE(db->GetXmlImported(category));
    EXPECT_FALSE(db->IsTrained(category)) << "no weak classifier: not trained";
    EXPECT_EQ(db->GetStageCount(category), 0);
}

TEST_F(ModelFileImport, FailedImportKeepsTheSamples)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {{"empty.xml", ""},
                          {"lf.xml", "<Tovix>\n<numstages>0</numstages>\n</Tovix>\n"},
                          {"cut.xml", std::string(kExpected, sizeof kExpected / 2)}};
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.text);
        EXPECT_FALSE(CClassifierModelFile::Import(*db, category, path.c_str())) << c.name;
        EXPECT_EQ(db->CountSamples(category), 2) << c.name;
        EXPECT_FALSE(db->GetXmlImported(category)) << c.name;
    }
    EXPECT_FALSE(CClassifierModelFile::Import(*db, category, (folder / "missing.xml").c_str()));
    // The text is the one that imports well in the root-only test, so the refusal comes from the
    // category id 999 and not from the file.
    EXPECT_FALSE(CClassifierModelFile::Import(*db, 999, Write("ok.xml", Crlf({"<Tovix>", "</Tovix>"})).c_str()));
    EXPECT_EQ(db->CountSamples(category), 2);
}

TEST_F(ModelFileImport, ModelsWithNumbersOutOfRangeAreRefusedWithTheReason)
{
    using Result = CClassifierModelFile::ImportResult;
    // One stage with one weak block; each case changes one of its lines.
    auto file = [](const std::string& numweak, const std::string& threshold, const std::string& alpha,
                   const std::string& rect, const std::string& weight) {
        // The first rect and its weight are fixed and valid, so a refusal comes from the one
        // argument a case changes.
        return Crlf({"<Tovix>", "<numstages>1</numstages>", "<strong>", "<numweak>" + numweak + "</numweak>",
                     "<threshold>" + threshold + "</threshold>", "<weak>", "<alpha>" + alpha + "</alpha>",
                     "<theta>0.5</theta>", "<parity>1</parity>", "<rect>1 1 4 4</rect>", "<weight>-1</weight>",
                     "<rect>" + rect + "</rect>", "<weight>" + weight + "</weight>", "</weak>", "</strong>",
                     "</Tovix>"});
    };
    struct Case
    {
        const char* name;
        std::string text;
        Result result;
    };
    // In wrap-x, x + width is 2147483647 + 2, which does not fit into 32 bits and could wrap to a
    // negative number that passes an upper bound; wrap-height does the same with y + height. The
    // case outside.xml exceeds the bound without wrapping, at 20 + 8 = 28. In more-stated.xml two
    // weak classifiers are stated but one is given, and the one without a block fails the
    // rectangle check: Import is stricter here than Parse.
    const Case cases[] = {
        {"wrap-x.xml", file("1", "0.5", "1.0", "2147483647 1 2 1", "2"), Result::kRectangle},
        {"wrap-height.xml", file("1", "0.5", "1.0", "1 2 1 2147483647", "2"), Result::kRectangle},
        {"outside.xml", file("1", "0.5", "1.0", "20 20 8 1", "2"), Result::kRectangle},
        {"empty-rect.xml", file("1", "0.5", "1.0", "3 3 0 1", "2"), Result::kRectangle},
        {"negative.xml", file("1", "0.5", "1.0", "-4 3 2 1", "2"), Result::kRectangle},
        {"more-stated.xml", file("2", "0.5", "1.0", "2 2 2 2", "2"), Result::kRectangle},
        {"nan-threshold.xml", file("1", "nan", "1.0", "2 2 2 2", "2"), Result::kValue},
        {"inf-alpha.xml", file("1", "0.5", "inf", "2 2 2 2", "2"), Result::kValue},
        {"inf-weight.xml", file("1", "0.5", "1.0", "2 2 2 2", "-inf"), Result::kValue},
        {"damaged.xml", "<Tovix>\n</Tovix>\n", Result::kDamaged},
        // Last: the one that is imported replaces the samples.
        {"good.xml", file("1", "0.5", "1.0", "2 2 2 2", "2"), Result::kImported},
    };
    // Starts with a value that would be wrong afterwards, so the check fails if Import does not
    // set the result.
    Result result = Result::kImported;
    EXPECT_FALSE(CClassifierModelFile::Import(*db, category, (folder / "missing.xml").c_str(), &result));
    EXPECT_EQ(result, Result::kUnreadable);
    for (const Case& c : cases) {
        // No case expects kNotStored, so a result left over from here cannot pass for the right
        // one.
        result = Result::kNotStored;
        EXPECT_EQ(CClassifierModelFile::Import(*db, category, Write(c.name, c.text).c_str(), &result),
                  c.result == Result::kImported)
            << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        if (c.result != Result::kImported) {
            // The cases share one database, so this also guarantees that the next case starts from
            // the same two samples.
            EXPECT_EQ(db->CountSamples(category), 2) << c.name << ": a refused file changes nothing";
            EXPECT_FALSE(db->GetXmlImported(category)) << c.name;
            EXPECT_NE(CClassifierModelFile::MessageId(result), 0) << c.name;
        }
    }
    EXPECT_EQ(db->CountSamples(category), 0);
}
