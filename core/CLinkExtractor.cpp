/*
 * Reads a saved HTML page through the base class's view and gathers the absolute web addresses it
 * refers to. CollectLinks maps the page, looks for each token, has ValueAfter cut out the text
 * behind a hit and hands that to Resolve, which splits both addresses, picks the parts of the
 * target and joins them again. ValueAfter takes mappedSize as its limit, so it needs a successful
 * Map first and the mapped view as its text.
 */
#include "core/CLinkExtractor.h"
#include "core/AsciiText.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"

#include <cctype>
#include <vector>

namespace {

// The flags tell an absent part from one that is present but empty: "a?" has an empty query and
// keeps its question mark, "a" has none.
struct UrlParts {
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

// Splits a URI reference as the regular expression of RFC 3986, appendix B does.
UrlParts Split(const std::string& text)
{
    UrlParts parts;
    std::string rest = text;
    // The fragment comes off first, since a '?' behind the '#' belongs to it. The query follows,
    // so that a ':' or '/' inside it is not taken for the end of a scheme or the start of a path.
    const size_t hash = rest.find('#');
    if (hash != std::string::npos) {
        parts.hasFragment = true;
        parts.fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string::npos) {
        parts.hasQuery = true;
        parts.query = rest.substr(question + 1);
        rest.resize(question);
    }
    const size_t colon = rest.find(':');
    // A colon ends a scheme only when it stands before the first slash, so "a/b:c" stays a path.
    // Without a slash, find gives npos, which is larger than any position, and the test still
    // holds.
    if (colon != std::string::npos && colon > 0 && rest.find('/') > colon && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        bool valid = true;
        for (size_t i = 0; i < colon; ++i) {
            const char c = rest[i];
            valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
        }
        if (valid) {
            parts.scheme = rest.substr(0, colon);
            // Lower case here lets CollectLinks compare the prefix exactly and still accept a link
            // written with HTTP in capitals.
            for (char& c : parts.scheme)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            rest.erase(0, colon + 1);
        }
    }
    if (rest.compare(0, 2, "//") == 0) {
        parts.hasAuthority = true;
        const size_t slash = rest.find('/', 2);
        parts.authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    parts.path = rest;
    return parts;
}

// RFC 3986, section 5.2.4.
std::string RemoveDotSegments(const std::string& input)
{
    std::string in = input;
    std::string out;
    while (!in.empty()) {
        if (in.compare(0, 3, "../") == 0)
            in.erase(0, 3);
        else if (in.compare(0, 2, "./") == 0)
            in.erase(0, 2);
        else if (in.compare(0, 3, "/./") == 0)
            in.erase(0, 2);
        else if (in == "/.")
            in = "/";
        else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            // Stepping up drops the last segment of the output; an empty output stays empty, so
            // surplus ".." segments cannot climb above the root. For "/a/b/../c" the output grows
            // to "/a/b", shrinks to "/a" and ends as "/a/c".
            const size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..")
            in.clear();
        else {
            // The search skips a leading slash, so a segment moves together with the slash before
            // it and the input gets shorter.
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

std::string Compose(const UrlParts& parts)
{
    std::string out = parts.scheme + ":";
    if (parts.hasAuthority)
        out += "//" + parts.authority;
    out += parts.path;
    if (parts.hasQuery)
        out += "?" + parts.query;
    if (parts.hasFragment)
        out += "#" + parts.fragment;
    return out;
}

bool IsDelimiter(char c)
{
    return c == ' ' || c == '"' || c == ')' || c == '>';
}

}  // namespace

std::string CLinkExtractor::Resolve(const std::string& baseText, const std::string& reference)
{
    const UrlParts base = Split(baseText);
    // CollectLinks drops this empty result, so a page address without a scheme yields no links,
    // not even from absolute references.
    if (base.scheme.empty())
        return {};
    const UrlParts ref = Split(reference);
    UrlParts target;
    if (!ref.scheme.empty()) {
        target = ref;
        target.path = RemoveDotSegments(ref.path);
    } else {
        target.scheme = base.scheme;
        if (ref.hasAuthority) {
            target.hasAuthority = true;
            target.authority = ref.authority;
            target.path = RemoveDotSegments(ref.path);
            target.hasQuery = ref.hasQuery;
            target.query = ref.query;
        } else {
            target.hasAuthority = base.hasAuthority;
            target.authority = base.authority;
            // An empty path means the same document: with base path "/d/p" and query "a", "#t"
            // gives "/d/p?a#t" and "?b" gives "/d/p?b".
            if (ref.path.empty()) {
                target.path = base.path;
                target.hasQuery = ref.hasQuery ? true : base.hasQuery;
                target.query = ref.hasQuery ? ref.query : base.query;
            } else {
                if (ref.path[0] == '/') {
                    target.path = RemoveDotSegments(ref.path);
                } else {
                    // Merge (5.2.3): the base path up to its last '/', then the reference.
                    std::string merged;
                    // Without the added slash the path would run into the host name when Compose
                    // joins them.
                    if (base.hasAuthority && base.path.empty())
                        merged = "/" + ref.path;
                    else {
                        // From "/d/p.htm" and "../x" this makes "/d/../x", which RemoveDotSegments
                        // turns into "/x".
                        const size_t slash = base.path.rfind('/');
                        merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + ref.path;
                    }
                    target.path = RemoveDotSegments(merged);
                }
                target.hasQuery = ref.hasQuery;
                target.query = ref.query;
            }
        }
    }
    target.hasFragment = ref.hasFragment;
    target.fragment = ref.fragment;
    return Compose(target);
}

CLinkExtractor::CLinkExtractor(CStringObject* pathIn, SECURITY_ATTRIBUTES* securityAttributesIn)
    : CMappedFile(pathIn, securityAttributesIn)
{
}

CStringObject* CLinkExtractor::ValueAfter(const char* text, int32_t* position)
{
    if (!text || !position || *position < 0)
        return nullptr;
    const int32_t start = *position;
    bool armed = false;
    for (int32_t i = start; i < mappedSize; ++i) {
        if (!IsDelimiter(text[i]))
            continue;
        // For "a.htm" in quotes, the opening quote at start arms the scan, the closing one at
        // start + 6 ends it, and the length is 5.
        if (!armed) {
            armed = true;
            continue;
        }
        if (i <= start + 1) {
            // A delimiter right after the first only ends an empty quoted value (href="");
            // after a blank (href= "x") the quote opens the value and the scan goes on.
            if (text[start] == '"' && text[i] == '"') {
                *position = i;
                return nullptr;
            }
            continue;
        }
        *position = i;
        int32_t length = i - (start + 1);
        if (length > 8192)
            length = 8192;
        return new CStringObject(text + start + 1, length);
    }
    *position = mappedSize;
    return nullptr;
}

int CLinkExtractor::CollectLinks(CStringObject* pageAddress, CObjectList* result, CObjectList* tokens, int32_t length,
                                 int passthrough, int32_t value, int32_t maxCount)
{
    if (!pageAddress || !result || !tokens || length <= 0 || !Map(length) || !view)
        return passthrough;
    const char* text = static_cast<const char*>(view);
    const std::string page = pageAddress->CStr() ? pageAddress->CStr() : "";
    int32_t added = 0;
    for (CRootObject* item = tokens->Iterate(true); item && added < maxCount; item = tokens->Iterate(false)) {
        const auto* token = dynamic_cast<CStringObject*>(item);
        if (!token || token->Length() <= 0)
            continue;
        const int32_t tokenLength = token->Length();
        // The strict comparison leaves at least one byte behind the token for ValueAfter to start
        // on.
        for (int32_t p = 0; p + tokenLength < mappedSize && added < maxCount; ++p) {
            if (!ascii::EqualsNoCase(text + p, token->CStr(), static_cast<size_t>(tokenLength)))
                continue;
            p += tokenLength;
            // ValueAfter moves p to the closing delimiter, or to the end of the mapped bytes when
            // none comes, and the loop goes on behind it, so the inside of a value is not searched
            // for the same token.
            CStringObject* found = ValueAfter(text, &p);
            if (!found)
                continue;
            const std::string link = Resolve(page, found->CStr() ? found->CStr() : "");
            delete found;
            const bool web = link.compare(0, 7, "http://") == 0 || link.compare(0, 8, "https://") == 0;
            if (!web)
                continue;  // mailto:, javascript: and the like are never fetched
            auto* entry = new CStringObject(link.c_str(), static_cast<int32_t>(link.size()));
            // A duplicate is deleted here and does not count towards maxCount.
            if (result->ContainsNoCase(entry)) {
                delete entry;
            } else {
                result->Add(entry, value, 0);
                ++added;
            }
        }
    }
    return passthrough;
}
