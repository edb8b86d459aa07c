// Reads XMP packets (embedded in an image file or from an ".xmp" sidecar next to it) into an
// image-information record. Not an XML parser: the packet is cut into a flat list of tags,
// each with the text that follows it, and each property is found by a path of element names
// ("dc:subject|rdf:Bag|rdf:li"). The user's field assignments may replace a property's path.
// A step matches a tag by its namespace, not its prefix: "xap:CreatorTool" finds
// <xmp:CreatorTool>, and any prefix the packet binds to the same namespace with xmlns.
//
// A property whose path does not occur in the packet leaves its field as it was, so a
// sidecar fills only the fields it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ImageInfo;
struct SECURITY_ATTRIBUTES;
class CStringObject;
class CXmpIptcAssignmentTable;

class CXmpMetadata
{
public:
    static constexpr size_t kWorkBufferSize = 100000;
    static constexpr int32_t kSingleMode = 1;
    static constexpr int32_t kListMode = 2;
    static constexpr size_t kMaxTagText = 16383;
    static constexpr size_t kMaxValueText = 16383;
    static constexpr size_t kMaxNamePart = 2047;

    CXmpMetadata(SECURITY_ATTRIBUTES* attributes, const CXmpIptcAssignmentTable* assignments);
    CXmpMetadata(const CXmpMetadata&) = delete;
    CXmpMetadata& operator=(const CXmpMetadata&) = delete;
    virtual ~CXmpMetadata();

    virtual void SetSecurityAttributes(SECURITY_ATTRIBUTES* attributes);
    // Applies the sidecar of the image (photo.jpg -> photo.xmp in the same folder) to the
    // record. Deletes the path object in every case; a missing, empty or unreadable sidecar
    // changes nothing.
    virtual int ReadSidecar(CStringObject* imagePath, ImageInfo* record);
    // Cuts the packet into tags; a null text or a length below 1 leaves no tags.
    virtual int ParsePacket(const char* text, int64_t length);
    // Copies the properties of the last parsed packet into the record.
    virtual int ApplyToImageInfo(ImageInfo* record);

    // The path of the sidecar file that belongs to an image path.
    static std::string SidecarPath(const char* imagePath);

    struct Token
    {
        std::string tag;      // "<dc:subject>" and the like, with its '<' and '>'
        std::string value;    // the text between this tag's '>' and the next '<'
        std::string prefix;   // "dc", "/dc" for a closing tag
        std::string local;    // "subject"
        std::string uri;      // the namespace the prefix stands for; empty when unknown
    };
    const std::vector<Token>& Tokens() const { return tokens; }

private:
    struct Step
    {
        std::string prefix;
        std::string local;
        int32_t mode;
        std::string uri;      // empty when the prefix names no namespace we know
    };
    // The namespace of a prefix: the packet's own declarations first (or last), then the
    // standard prefixes; empty when neither knows it.
    std::string NamespaceOf(const std::string& prefix, bool packetFirst) const;
    void ResolveNamespaces();
    bool FindPath(const std::vector<Step>& steps, std::string& collected) const;
    bool FindStep(const Step& step, size_t& position, std::string& collected) const;
    static void CompleteTag(Token& token);

    SECURITY_ATTRIBUTES* securityAttributes;         // not owned, may be null
    const CXmpIptcAssignmentTable* assignments;      // not owned, may be null
    std::vector<char> workBuffer;
    std::vector<Token> tokens;
    std::vector<std::pair<std::string, std::string>> declarations;   // prefix, namespace
};
