// The user's assignment of XMP paths to IPTC fields (one entry per field of the chosen
// preset). The XMP reader asks it which path feeds a field; kind 1 marks a path whose last
// step collects a list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CXmpIptcAssignmentTable
{
public:
    CXmpIptcAssignmentTable() = default;
    virtual ~CXmpIptcAssignmentTable();

    // Adds one assignment: the record field name (e.g. "city"), its XMP path
    // ("photoshop:City" or "dc:subject|rdf:Bag|rdf:li") and its kind.
    void Add(const char* fieldName, const char* path, int32_t kind);

    // The path of the first entry with a path whose field name equals name ignoring case,
    // its kind stored in kind; null (kind untouched) when no entry matches.
    const char* Lookup(const char* name, int32_t* kind) const;

    int32_t Count() const { return static_cast<int32_t>(entries.size()); }

private:
    struct Entry
    {
        std::string fieldName;
        std::string path;
        int32_t kind;
    };
    std::vector<Entry> entries;
};
