/*
 * Fills an image record from XMP text in two stages. ParsePacket cuts the packet into a flat token
 * list and lets ResolveNamespaces attach namespaces to the opening tags; ApplyToImageInfo then
 * goes through the mapping table, turns each path into steps, lets FindPath search the tokens, and
 * decodes, cuts and stores what it finds. ReadSidecar loads a file and runs both stages; with a
 * packet already in memory the caller runs them in that order. The tokens stay until the next
 * ParsePacket. The int results are 0 on every path, so they tell nothing about success.
 */
#include "imaging/CXmpMetadata.h"

#include "core/CStringObject.h"
#include "core/XmlText.h"
#include "imaging/CImageByteSource.h"
#include "imaging/CXmpIptcAssignmentTable.h"
#include "imaging/ImageInfo.h"
#include "imaging/MetadataText.h"

#include <algorithm>
#include <cstring>

namespace {

struct Mapping
{
    const char* name;          // the assignment-table name, null for the copyright mark
    const char* defaultPath;
    size_t offset;             // target area in the record
    // Below the size of the area in every row, which leaves room for the closing zero: city uses
    // 32 of 37 bytes.
    size_t maxBytes;
    int32_t mode;              // mode of the last step
};

#define AREA(field) offsetof(ImageInfo, field)
constexpr int32_t kSingle = CXmpMetadata::kSingleMode;
constexpr int32_t kList = CXmpMetadata::kListMode;
// A kSingle row that ends in rdf:li takes the first item only: of two dc:creator entries the first
// is stored.
const Mapping kMappings[] = {
    {nullptr, "xapRights:Marked", 0, 1023, kSingle},
    {"state_province", "Iptc4xmpCore:CiAdrRegion", AREA(state_province), 32, kSingle},
    {"content_location_name", "Iptc4xmpCore:Location", AREA(content_location_name), 64, kSingle},
    {"contact", "Iptc4xmpCore:CreatorContactInfo|Iptc4xmpCore:CiEmailWork", AREA(contact), 128, kSingle},
    {"writer_editor", "photoshop:CaptionWriter", AREA(writer_editor), 32, kSingle},
    {"headline", "photoshop:Headline", AREA(headline), 256, kSingle},
    {"country", "photoshop:Country", AREA(country), 64, kSingle},
    {"original_transmission_reference", "photoshop:TransmissionReference",
     AREA(original_transmission_reference), 32, kSingle},
    {"city", "photoshop:City", AREA(city), 32, kSingle},
    {"source", "photoshop:Source", AREA(source), 32, kSingle},
    {"credit_provider", "photoshop:Credit", AREA(credit_provider), 32, kSingle},
    {"author_title", "photoshop:AuthorsPosition", AREA(author_title), 32, kSingle},
    {"special_instructions", "photoshop:Instructions", AREA(special_instructions), 256, kSingle},
    {"category", "photoshop:Category", AREA(category), 64, kSingle},
    {"supplemental_categories", "photoshop:SupplementalCategories|rdf:Bag|rdf:li",
     AREA(supplemental_categories), 32766, kList},
    {"software", "xap:CreatorTool", AREA(software), 64, kSingle},
    {"copyright", "dc:rights|rdf:Alt|rdf:li", AREA(copyright_notice), 127, kSingle},
    {"keywords", "dc:subject|rdf:Bag|rdf:li", AREA(keywords), 32766, kList},
    {"fotograf", "dc:creator|rdf:Seq|rdf:li", AREA(author_creator), 31, kSingle},
    {"bezeichnung", "dc:title|rdf:Alt|rdf:li", AREA(object_name), 63, kSingle},
    {"bildbeschreibung", "dc:description|rdf:Alt|rdf:li", AREA(caption_abstract), 1999, kSingle},
    {"GpsLat", "exif:GPSLatitude", AREA(GpsLat), 39, kSingle},
    {"GpsLong", "exif:GPSLongitude", AREA(GpsLong), 39, kSingle},
};
#undef AREA

// The standard prefixes of the namespaces the properties above use; both the old and the
// current prefix of the basic and rights schemas.
const std::pair<const char*, const char*> kKnownNamespaces[] = {
    {"xap", "http://ns.adobe.com/xap/1.0/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"xapRights", "http://ns.adobe.com/xap/1.0/rights/"},
    {"xmpRights", "http://ns.adobe.com/xap/1.0/rights/"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"photoshop", "http://ns.adobe.com/photoshop/1.0/"},
    {"Iptc4xmpCore", "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"},
    {"exif", "http://ns.adobe.com/exif/1.0/"},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
};

bool IsDropped(char c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

// Empty parts are kept and the result has at least one part: "a,,b" gives three, an empty text
// gives one empty part.
std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool IsDigitOrDot(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "48,51,23.45N" -> "N 48d 51m 23.45s"; other forms stay as they are.
void RewriteGpsText(char* area, size_t maxBytes)
{
    // Degrees, minutes and seconds must be separate parts; "48,51.39N" has two and stays.
    std::vector<std::string> parts = SplitAt(area, ',');
    if (parts.size() != 3)
        return;
    auto keep = [](const std::string& text, bool (*test)(char)) {
        std::string out;
        for (char c : text)
            if (test(c))
                out += c;
        return out;
    };
    std::string text = keep(parts[2], IsLetter) + " " + keep(parts[0], IsDigitOrDot) + "d " +
                       keep(parts[1], IsDigitOrDot) + "m " + keep(parts[2], IsDigitOrDot) + "s";
    MetadataText::CopyBounded(area, maxBytes, text.c_str());
}

}  // namespace

CXmpMetadata::CXmpMetadata(SECURITY_ATTRIBUTES* attributes, const CXmpIptcAssignmentTable* table)
    : securityAttributes(attributes), assignments(table)
{
}

CXmpMetadata::~CXmpMetadata() = default;

void CXmpMetadata::SetSecurityAttributes(SECURITY_ATTRIBUTES* attributes)
{
    securityAttributes = attributes;
}

std::string CXmpMetadata::SidecarPath(const char* imagePath)
{
    std::string path = imagePath != nullptr ? imagePath : "";
    // Only a point inside the file name starts the extension.
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    // In "/a.b/img" the last point lies before the last slash, so nothing is cut and the result is
    // "/a.b/img.xmp".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path + ".xmp";
}

int CXmpMetadata::ReadSidecar(CStringObject* imagePath, ImageInfo* record)
{
    // Taken over before any check, so each return below deletes the path object.
    std::unique_ptr<CStringObject> owned(imagePath);
    if (record == nullptr || imagePath == nullptr || imagePath->CStr() == nullptr)
        return 0;
    CImageByteSource in;
    if (!in.Open(SidecarPath(imagePath->CStr()).c_str()) || in.Size() == 0)
        return 0;
    // The packet is used as far as the work buffer reaches; nothing behind that is read.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(in.Size(), kWorkBufferSize - 1));
    // No closing zero is added, so the length travels with the data. Of a file of 150,000 bytes
    // the first 99,999 are used.
    workBuffer.resize(wanted);
    if (!in.Read(workBuffer.data(), wanted))
        return 0;
    ParsePacket(workBuffer.data(), static_cast<int64_t>(workBuffer.size()));
    ApplyToImageInfo(record);
    return 0;
}

// Closes the tag text and derives its name parts: a tag rdf:li with an attribute xml:lang gives
// "rdf" and "li", since the name ends at the first blank. A tag without a colon gets a prefix but
// no local part and so matches no step.
void CXmpMetadata::CompleteTag(Token& token)
{
    token.tag += '>';
    const std::string& t = token.tag;
    if (t.size() >= 9 && MetadataText::EqualsNoCase(t.c_str(), "<?xpacket", 9)) {
        token.prefix = token.local = t.substr(0, 9);
        return;
    }
    size_t i = 1;
    auto ends = [&](char c) { return c == '>' || c == ' '; };
    for (; i < t.size() && t[i] != ':' && !ends(t[i]); ++i)
        if (token.prefix.size() < kMaxNamePart)
            token.prefix += t[i];
    if (i < t.size() && t[i] == ':') {
        for (++i; i < t.size() && !ends(t[i]); ++i)
            if (t[i] != ':' && token.local.size() < kMaxNamePart)
                token.local += t[i];
    }
}

int CXmpMetadata::ParsePacket(const char* text, int64_t length)
{
    tokens.clear();
    if (text == nullptr || length < 1)
        return 0;
    bool tagOpen = false;
    for (int64_t i = 0; i < length; ++i) {
        char c = text[i];
        if (IsDropped(c))
            continue;
        // Each '<' starts a new token, even inside an unfinished tag. An opening tag, the text "x"
        // and the closing tag become two tokens: the first with the value "x", the second with the
        // text that follows it.
        if (c == '<') {
            if (tagOpen)
                CompleteTag(tokens.back());
            tokens.emplace_back();
            tokens.back().tag = "<";
            tagOpen = true;
        } else if (c == '>') {
            if (tagOpen)
                CompleteTag(tokens.back());
            tagOpen = false;
        } else if (tagOpen) {
            // Text over the limit is dropped while the scan continues, so the tags behind it are
            // still found.
            if (tokens.back().tag.size() < kMaxTagText)
                tokens.back().tag += c;
        } else if (!tokens.empty()) {
            if (tokens.back().value.size() < kMaxValueText)
                tokens.back().value += c;
        }
    }
    // A packet cut inside a tag, as the work buffer limit can do, still gets its last token
    // completed.
    if (tagOpen)
        CompleteTag(tokens.back());
    ResolveNamespaces();
    return 0;
}

// Runs after all tokens are complete and in two passes, so a declaration also serves tags that
// stand before it.
void CXmpMetadata::ResolveNamespaces()
{
    // Declarations are collected from every tag of the packet: the scopes are not followed,
    // a prefix bound twice keeps its first namespace.
    declarations.clear();
    static constexpr char kXmlns[] = "xmlns:";
    for (const Token& token : tokens) {
        const std::string& t = token.tag;
        for (size_t at = t.find(kXmlns); at != std::string::npos; at = t.find(kXmlns, at + 1)) {
            // A declaration is an attribute of its own, so a blank must stand before it; other
            // hits lie inside a longer name or a value.
            if (at > 0 && t[at - 1] != ' ')
                continue;
            const size_t nameStart = at + sizeof kXmlns - 1;
            const size_t equals = t.find('=', nameStart);
            if (equals == std::string::npos || equals + 1 >= t.size())
                break;
            const char quote = t[equals + 1];
            if (quote != '"' && quote != '\'')
                continue;
            const size_t end = t.find(quote, equals + 2);
            if (end == std::string::npos)
                break;
            std::string prefix = MetadataText::TrimBlanks(t.substr(nameStart, equals - nameStart));
            if (prefix.empty() || std::any_of(declarations.begin(), declarations.end(),
                                              [&](const auto& d) { return d.first == prefix; }))
                continue;
            declarations.emplace_back(std::move(prefix), t.substr(equals + 2, end - equals - 2));
        }
    }
    for (Token& token : tokens) {
        if (!token.prefix.empty() && token.prefix[0] != '/')
            token.uri = NamespaceOf(token.prefix, true);
    }
}

// Tokens ask with packetFirst, because the packet decides what its own prefixes mean. Steps ask
// the standard prefixes first, so a packet that binds "dc" elsewhere does not redirect a path
// written with "dc". The packet's prefixes are compared exactly, the standard ones ignoring case.
std::string CXmpMetadata::NamespaceOf(const std::string& prefix, bool packetFirst) const
{
    auto fromPacket = [&]() -> std::string {
        for (const auto& [name, uri] : declarations)
            if (name == prefix)
                return uri;
        return {};
    };
    if (packetFirst) {
        if (std::string uri = fromPacket(); !uri.empty())
            return uri;
    }
    for (const auto& [name, uri] : kKnownNamespaces)
        if (MetadataText::EqualsNoCase(name, prefix.c_str()))
            return uri;
    return packetFirst ? std::string() : fromPacket();
}

// Searches from position on. In single mode position stays on the matching tag and its trimmed
// text replaces collected, so a path ends with the text of its last step. List mode appends to
// collected, which then holds the trimmed text of the step before, normally empty.
bool CXmpMetadata::FindStep(const Step& step, size_t& position, std::string& collected) const
{
    // FindPath ensures at least two tokens; with none this subtraction would wrap round.
    const size_t limit = tokens.size() - 1;   // the last token is never examined
    // Where both namespaces are known they decide; otherwise the prefixes must agree.
    auto matches = [&](const Token& token) {
        if (token.prefix.empty() || token.local.empty() ||
            !MetadataText::EqualsNoCase(token.local.c_str(), step.local.c_str()))
            return false;
        if (!token.uri.empty() && !step.uri.empty())
            return token.uri == step.uri;
        return MetadataText::EqualsNoCase(token.prefix.c_str(), step.prefix.c_str());
    };
    for (; position < limit; ++position) {
        const Token& token = tokens[position];
        if (token.prefix.empty() && token.local.empty())
            return false;
        if (!matches(token))
            continue;
        if (step.mode != kListMode) {
            collected = MetadataText::TrimBlanks(token.value);
            return true;
        }
        collected += token.value;
        // Two rdf:li items with the texts "sea" and "sky" give "sea, sky". Closing tags between
        // and behind the items are passed over; the first other opening tag ends the list.
        for (++position; position < tokens.size(); ++position) {
            const Token& next = tokens[position];
            if (!next.prefix.empty() && next.prefix[0] == '/')
                continue;
            if (!matches(next))
                break;
            if (!collected.empty())
                collected += ", ";
            collected += next.value;
            if (collected.size() > kWorkBufferSize)
                break;   // more than any field can hold
        }
        return true;
    }
    // The path does not occur: its field keeps what it holds.
    return false;
}

bool CXmpMetadata::FindPath(const std::vector<Step>& steps, std::string& collected) const
{
    if (tokens.size() < 2 || steps.empty())
        return false;
    // Shared by the steps: each is searched from the tag the one before matched, so they must
    // occur in path order.
    size_t position = 0;
    for (const Step& step : steps)
        if (!FindStep(step, position, collected))
            return false;
    return true;
}

int CXmpMetadata::ApplyToImageInfo(ImageInfo* record)
{
    if (record == nullptr)
        return 0;
    auto* base = reinterpret_cast<char*>(record);
    for (const Mapping& mapping : kMappings) {
        std::string path = mapping.defaultPath;
        int32_t lastMode = mapping.mode;
        // An assignment replaces the path and the mode together: a list row assigned a path of
        // kind 0 stores a single value.
        if (mapping.name != nullptr && assignments != nullptr) {
            int32_t kind = 0;
            const char* assigned = assignments->Lookup(mapping.name, &kind);
            if (assigned != nullptr && assigned[0] != '\0') {
                path = assigned;
                lastMode = kind == 1 ? kListMode : kSingleMode;
            }
        }
        std::vector<Step> steps;
        for (const std::string& part : SplitAt(path, '|')) {
            std::vector<std::string> names = SplitAt(part, ':');
            // A part without exactly one colon is left out; "photoshop:City" gives one step,
            // "City" none.
            if (names.size() == 2)
                steps.push_back({names[0], names[1], kSingleMode, NamespaceOf(names[0], false)});
        }
        if (steps.empty())
            continue;
        // Earlier steps only lead to the place, so they stay single; back() relies on the check
        // for an empty list above.
        steps.back().mode = lastMode;

        std::string collected;
        if (!FindPath(steps, collected))
            continue;
        // Packet writers escape '&', '<', '>' and quotes in element texts; the record holds
        // the plain characters.
        std::string text = xmltext::DecodeEntities(collected);
        char scratch[1024];
        char* area = mapping.name != nullptr ? base + mapping.offset : scratch;
        // Cut to the maximum, then trim; the text stored is valid UTF-8.
        std::string cutText;
        {
            char buffer[32767];
            // The entities are decoded before this cut, so the limit counts plain bytes and no
            // entity is cut in half. The buffer holds the largest maximum, 32766, and a zero.
            size_t n = MetadataText::StoreText(buffer, std::min<size_t>(mapping.maxBytes, sizeof buffer - 1),
                                               text.data(), text.size());
            cutText = MetadataText::TrimBlanks(std::string(buffer, n));
        }
        // An empty text is copied too: a property that occurs without text clears its field, while
        // one that does not occur leaves it.
        MetadataText::CopyBounded(area, mapping.maxBytes, cutText.c_str());
        if (cutText.empty())
            continue;
        // Reached only with a text, so an empty mark leaves the flag as it was; "true" in any
        // letter case gives 1, other text 0.
        if (mapping.name == nullptr)
            record->copyrightflag = MetadataText::EqualsNoCase(scratch, "True") ? 1 : 0;
        else if (std::strcmp(mapping.name, "GpsLat") == 0 || std::strcmp(mapping.name, "GpsLong") == 0)
            RewriteGpsText(area, mapping.maxBytes);
    }
    return 0;
}
