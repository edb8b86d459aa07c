/*
 * Keeps the assignments in the order they were added; Lookup scans them from the front, so of two
 * usable entries for one field the earlier wins.
 */
#include "imaging/CXmpIptcAssignmentTable.h"

#include "imaging/MetadataText.h"

CXmpIptcAssignmentTable::~CXmpIptcAssignmentTable() = default;

void CXmpIptcAssignmentTable::Add(const char* fieldName, const char* path, int32_t kind)
{
    entries.push_back({fieldName != nullptr ? fieldName : "", path != nullptr ? path : "", kind});
}

const char* CXmpIptcAssignmentTable::Lookup(const char* name, int32_t* kind) const
{
    if (name == nullptr)
        return nullptr;
    for (const Entry& entry : entries) {
        // An entry without a path assigns nothing: the field keeps its default.
        if (!entry.path.empty() && MetadataText::EqualsNoCase(entry.fieldName.c_str(), name)) {
            if (kind != nullptr)
                *kind = entry.kind;
            // Points into the stored entry, so it holds only until the next Add, which may move
            // the entries.
            return entry.path.c_str();
        }
    }
    return nullptr;
}
