// Every text number the program's sources ask the language store for has a text in each
// language of resources/lang.xml. The numbers are gathered from the sources at test time:
// the arguments of the store's lookups and of the small wrappers that forward to them, with
// named constants, integer tables and fields of constant tables resolved to their values.
// Numbers held in run-time variables are not seen here; the store logs those when a run asks
// for them (the program tests read that log).
#include "core/CLanguageStore.h"
#include "core/CStringObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kSourceFolders[] = {"platform", "core",      "ui",     "imaging",   "catalogue", "import",  "ui_catalogue",
                                      "views",    "patterns",  "search", "export",    "webserver", "mail",    "grabber",
                                      "app"};

// The text without comments, with every string and character literal emptied, so that neither
// can be taken for code.
std::string CodeOnly(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            out += quote;
            for (++i; i < text.size() && text[i] != quote; ++i)
                if (text[i] == '\\')
                    ++i;
            out += quote;
            ++i;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The text between the bracket at `open` and its partner (exclusive), or nullopt.
std::optional<std::string> Enclosed(const std::string& text, size_t open)
{
    const char first = text[open];
    const char last = first == '(' ? ')' : first == '{' ? '}' : ']';
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == first)
            ++depth;
        else if (text[i] == last && --depth == 0)
            return text.substr(open + 1, i - open - 1);
    }
    return std::nullopt;
}

// The parts of a list separated by commas outside brackets.
std::vector<std::string> TopLevelItems(const std::string& list)
{
    std::vector<std::string> items(1);
    int depth = 0;
    for (char c : list) {
        if (c == '(' || c == '{' || c == '[')
            ++depth;
        else if (c == ')' || c == '}' || c == ']')
            --depth;
        if (c == ',' && depth == 0)
            items.emplace_back();
        else
            items.back() += c;
    }
    return items;
}

std::string Trim(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    const size_t end = text.find_last_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

struct SourceFile {
    fs::path path;
    std::string code;
};

class TextNumberCollector
{
public:
    explicit TextNumberCollector(const fs::path& root)
    {
        for (const char* folder : kSourceFolders)
            for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
                const std::string ext = entry.path().extension().string();
                if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                    continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream buffer;
                buffer << in.rdbuf();
                files.push_back({entry.path(), CodeOnly(buffer.str())});
            }
    }

    size_t FileCount() const { return files.size(); }

    // Number -> one place that asks for it.
    std::map<int32_t, std::string> Collect()
    {
        std::map<int32_t, std::string> numbers;
        static const std::regex wrapper(R"(\b(\w+)\s*\(\s*int32_t\s+(\w+)\s*\)\s*(const\s*)?\{)");
        for (const SourceFile& file : files) {
            const std::string& code = file.code;
            // The file's own wrappers: a function of one int32_t whose body starts with a
            // look-up in the language store of that number (a function that looks fixed
            // numbers up by a kind it is given is no wrapper).
            std::set<std::string> names = {"LanguageText", "GetTextObject"};
            for (const char* lookup : {"LanguageText(", "languageStore->GetText("})
                for (size_t at = code.find(lookup); at != std::string::npos; at = code.find(lookup, at + 1)) {
                    const size_t from = at > 200 ? at - 200 : 0;
                    const std::string before = code.substr(from, at - from);
                    std::string last, parameter;
                    size_t lastEnd = 0;
                    for (std::sregex_iterator it(before.begin(), before.end(), wrapper), end; it != end; ++it) {
                        last = (*it)[1];
                        parameter = (*it)[2];
                        lastEnd = size_t(it->position(0) + it->length(0));
                    }
                    if (last.empty() || before.find('}', lastEnd) != std::string::npos)
                        continue;
                    const std::optional<std::string> looked = Enclosed(code, at + std::strlen(lookup) - 1);
                    if (looked && std::regex_search(*looked, std::regex("\\b" + parameter + "\\b")))
                        names.insert(last);
                }
            // Every call of a look-up: the name before an opening bracket.
            for (size_t open = code.find('('); open != std::string::npos; open = code.find('(', open + 1)) {
                size_t end = open;
                while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1])))
                    --end;
                size_t start = end;
                while (start > 0 && (std::isalnum(static_cast<unsigned char>(code[start - 1])) || code[start - 1] == '_'))
                    --start;
                std::string name = code.substr(start, end - start);
                if (name == "GetText" && start >= 15 && code.compare(start - 15, 15, "languageStore->") == 0)
                    name = "languageStore->GetText";
                else if (!names.count(name))
                    continue;
                const std::optional<std::string> argument = Enclosed(code, open);
                if (!argument || IsDeclaration(*argument))
                    continue;
                const std::string place = file.path.filename().string() + ": " + name + "(" + Trim(*argument) + ")";
                for (int32_t number : Evaluate(file, *argument))
                    numbers.emplace(number, place);
            }
        }
        return numbers;
    }

private:
    static bool IsDeclaration(const std::string& argument)
    {
        static const std::regex declaration(R"(^\s*(const\s+)?(int32_t|int|CLanguageText|auto)\b)");
        return std::regex_search(argument, declaration);
    }

    // The text numbers an argument can stand for: the branches of a condition, literal
    // numbers, named constants and entries of constant tables.
    std::vector<int32_t> Evaluate(const SourceFile& file, const std::string& argument)
    {
        std::string expression = argument;
        if (const size_t question = expression.find('?'); question != std::string::npos)
            expression = expression.substr(question + 1);  // the condition is no text number
        std::vector<int32_t> numbers;
        static const std::regex token(R"(((\w+::)?\b(k[A-Z]\w*))\s*(\[[^\]]*\]\s*(\.\s*(\w+))?)?|\b(\d+)\b)");
        for (std::sregex_iterator it(expression.begin(), expression.end(), token), end; it != end; ++it) {
            const std::smatch& m = *it;
            if (m[7].matched) {
                numbers.push_back(std::stoi(m[7]));
                continue;
            }
            const std::string name = m[3];
            const std::string owner = m[2].matched ? std::string(m[2]).substr(0, m[2].length() - 2) : "";
            if (!m[4].matched) {
                if (auto value = Constant(file, owner, name))
                    numbers.push_back(*value);
                continue;
            }
            for (int32_t value : TableColumn(file, owner, name, m[6].matched ? std::string(m[6]) : ""))
                numbers.push_back(value);
        }
        return numbers;
    }

    // The files a name is looked for in: the file itself, its partner (.h/.cpp), the owner's
    // header, then every file.
    std::vector<const SourceFile*> SearchOrder(const SourceFile& file, const std::string& owner) const
    {
        std::vector<const SourceFile*> order{&file};
        for (const SourceFile& other : files)
            if (&other != &file && other.path.stem() == file.path.stem())
                order.push_back(&other);
        for (const SourceFile& other : files)
            if (!owner.empty() && other.path.stem() == owner)
                order.push_back(&other);
        for (const SourceFile& other : files)
            order.push_back(&other);
        return order;
    }

    std::optional<int32_t> Constant(const SourceFile& file, const std::string& owner, const std::string& name)
    {
        const std::string key = file.path.string() + "|" + owner + "|" + name;
        if (auto known = constants.find(key); known != constants.end())
            return known->second;
        std::optional<int32_t> value;
        for (const SourceFile* candidate : SearchOrder(file, owner)) {
            if ((value = DefinedValue(candidate->code, name)))
                break;
        }
        constants.emplace(key, value);
        return value;
    }

    // The number in the first "name = 123;" (or "," or "}" after it) of the code.
    static std::optional<int32_t> DefinedValue(const std::string& code, const std::string& name)
    {
        auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
            size_t i = at + name.size();
            if ((at > 0 && word(code[at - 1])) || (i < code.size() && word(code[i])))
                continue;
            while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i])))
                ++i;
            if (i >= code.size() || code[i] != '=' || (i + 1 < code.size() && code[i + 1] == '='))
                continue;
            ++i;
            while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i])))
                ++i;
            const size_t digits = i;
            while (i < code.size() && std::isdigit(static_cast<unsigned char>(code[i])))
                ++i;
            if (i == digits)
                continue;
            const size_t number = digits;
            while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i])))
                ++i;
            if (i < code.size() && (code[i] == ';' || code[i] == ',' || code[i] == '}'))
                return std::stoi(code.substr(number, i - number));
        }
        return std::nullopt;
    }

    // The values of a constant table: every entry, or with a field name that field of every
    // entry (its place found in the entry type's declaration).
    std::vector<int32_t> TableColumn(const SourceFile& file, const std::string& owner, const std::string& name,
                                     const std::string& field)
    {
        const std::regex declaration("(\\w+|\\})\\s+" + name + R"(\s*\[[^\]]*\]\s*=\s*\{)");
        for (const SourceFile* candidate : SearchOrder(file, owner)) {
            if (candidate->code.find(name) == std::string::npos)
                continue;
            std::smatch m;
            if (!std::regex_search(candidate->code, m, declaration))
                continue;
            const size_t open = size_t(m.position(0) + m.length(0) - 1);
            const std::optional<std::string> body = Enclosed(candidate->code, open);
            if (!body)
                return {};
            int fieldIndex = -1;
            if (!field.empty()) {
                fieldIndex = FieldIndex(*candidate, size_t(m.position(0)), m[1], field);
                if (fieldIndex < 0)
                    return {};
            }
            std::vector<int32_t> values;
            for (const std::string& item : TopLevelItems(*body)) {
                std::string value = Trim(item);
                if (fieldIndex >= 0) {
                    if (value.empty() || value.front() != '{')
                        continue;
                    const std::vector<std::string> fields = TopLevelItems(value.substr(1, value.size() - 2));
                    if (size_t(fieldIndex) >= fields.size())
                        continue;
                    value = Trim(fields[size_t(fieldIndex)]);
                }
                if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0])))
                    values.push_back(std::stoi(value));
                else if (auto constant = Constant(*candidate, owner, value))
                    values.push_back(*constant);
            }
            return values;
        }
        return {};
    }

    // The place of `field` among the members of the entry type: a named struct anywhere, or
    // the unnamed struct written just before the table's name.
    int FieldIndex(const SourceFile& file, size_t tableAt, const std::string& typeName, const std::string& field) const
    {
        std::string members;
        if (typeName == "}") {
            const size_t close = file.code.rfind('}', tableAt + 1);
            int depth = 0;
            for (size_t i = close + 1; i-- > 0;) {
                if (file.code[i] == '}')
                    ++depth;
                else if (file.code[i] == '{' && --depth == 0) {
                    members = file.code.substr(i + 1, close - i - 1);
                    break;
                }
            }
        } else {
            const std::regex type("\\bstruct\\s+" + typeName + R"(\s*\{)");
            for (const SourceFile& candidate : files) {
                std::smatch m;
                if (std::regex_search(candidate.code, m, type)) {
                    members = Enclosed(candidate.code, size_t(m.position(0) + m.length(0) - 1)).value_or("");
                    break;
                }
            }
        }
        int index = 0;
        std::stringstream declarations(members);
        for (std::string declaration; std::getline(declarations, declaration, ';');) {
            declaration = Trim(declaration);
            if (declaration.empty())
                continue;
            // "int32_t caption, tooltip" declares two members.
            for (const std::string& declarator : TopLevelItems(declaration)) {
                static const std::regex lastName(R"((\w+)\s*(=.*)?$)");
                std::smatch m;
                const std::string trimmed = Trim(declarator);
                if (std::regex_search(trimmed, m, lastName) && m[1] == field)
                    return index;
                ++index;
            }
        }
        return -1;
    }

    std::vector<SourceFile> files;
    std::map<std::string, std::optional<int32_t>> constants;
};

class LangXmlCoverage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = std::make_unique<CLanguageStore>(nullptr);
        ASSERT_TRUE(store->Load(new CStringObject((fs::path(TOVIX_SOURCE_DIR) / "resources/lang.xml").c_str())));
        ASSERT_EQ(store->GetLanguageCount(), 2);
    }

    // The text of one language alone, without the fallback to language 0.
    std::string TextIn(int32_t language, int32_t number)
    {
        store->SelectLanguage(language);
        if (number < 0 || number >= CLanguageStore::kTextCount)
            return {};
        std::unique_ptr<CStringObject> missing;
        CStringObject* text = store->GetTextObject(number);
        if (text && text->CStr() && std::string(text->CStr()) == CLanguageStore::kMissing)
            missing.reset(text);
        return missing || !text || !text->CStr() ? std::string() : std::string(text->CStr());
    }

    std::unique_ptr<CLanguageStore> store;
};

TEST_F(LangXmlCoverage, EveryNumberTheSourcesAskForHasATextInEachLanguage)
{
    TextNumberCollector collector{fs::path(TOVIX_SOURCE_DIR)};
    ASSERT_GT(collector.FileCount(), 100u);
    const std::map<int32_t, std::string> numbers = collector.Collect();

    // The collector reads every shape of look-up: a literal, a condition's branches, a named
    // constant in a header, an integer table and a field of a table of entries.
    for (int32_t expected : {1189, 111, 112, 1452, 562, 588, 536, 533, 541, 403, 435})
        EXPECT_TRUE(numbers.count(expected)) << "the collector no longer sees text " << expected;

    std::string gaps;
    for (const auto& [number, place] : numbers)
        for (int32_t language = 0; language < store->GetLanguageCount(); ++language)
            if (TextIn(language, number).empty()) {
                std::unique_ptr<CStringObject> key(store->GetLanguageKey(language));
                gaps += "\n  " + std::to_string(number) + " (" + key->CStr() + ") asked for in " + place;
            }
    EXPECT_TRUE(gaps.empty()) << "lang.xml lacks:" << gaps;
}

// Four texts serve two uses each: the heading of the keyword conversion and of the full-text
// conversion (1137), the delete question for a pattern and for a web account (607), and the
// entries that remove one or the marked pictures from a virtual folder's grid and from the
// grabber's results (164, 167). Each is worded for both, with the one value its uses fill in;
// the numbers once split off for one use are neither asked for nor kept in lang.xml.
TEST_F(LangXmlCoverage, TextsOfTwoUsesAreOneNumberWordedForBoth)
{
    TextNumberCollector collector{fs::path(TOVIX_SOURCE_DIR)};
    const std::map<int32_t, std::string> numbers = collector.Collect();
    struct Shared {
        int32_t number;
        const char* filledIn;   // the conversion both uses fill, or "" for none
    };
    for (const Shared shared : {Shared{1137, ""}, Shared{607, "%s"}, Shared{164, "%s"}, Shared{167, "%d"}}) {
        EXPECT_TRUE(numbers.count(shared.number)) << "nothing asks for text " << shared.number;
        for (int32_t language = 0; language < store->GetLanguageCount(); ++language) {
            const std::string text = TextIn(language, shared.number);
            EXPECT_FALSE(text.empty()) << shared.number << " in language " << language;
            const size_t conversions = size_t(std::count(text.begin(), text.end(), '%'));
            EXPECT_EQ(conversions, *shared.filledIn ? 1u : 0u) << text;
            if (*shared.filledIn)
                EXPECT_NE(text.find(shared.filledIn), std::string::npos) << text;
        }
    }
    for (int32_t retired : {1456, 1171, 1361, 1362}) {
        EXPECT_FALSE(numbers.count(retired)) << retired << " asked for in " << numbers.at(retired);
        for (int32_t language = 0; language < store->GetLanguageCount(); ++language)
            EXPECT_EQ(TextIn(language, retired), "") << retired << " is still in lang.xml";
    }
}

TEST_F(LangXmlCoverage, EveryLineOfLangXmlHoldsOneNumberWithBothLanguages)
{
    std::ifstream in(fs::path(TOVIX_SOURCE_DIR) / "resources/lang.xml");
    std::set<int32_t> seen;
    static const std::regex line(R"re(^<string id="(\d+)" en="([^"]*)" de="([^"]*)"/>$)re");
    int32_t count = 0;
    for (std::string text; std::getline(in, text);) {
        if (text.rfind("<string ", 0) != 0)
            continue;
        ++count;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        const int32_t number = std::stoi(m[1]);
        EXPECT_LT(number, CLanguageStore::kTextCount) << "the store cannot hold " << text;
        EXPECT_TRUE(seen.insert(number).second) << "number given twice: " << text;
        EXPECT_FALSE(m[2].str().empty()) << text;
        EXPECT_FALSE(m[3].str().empty()) << text;
    }
    EXPECT_GT(count, 0);
}

}  // namespace
