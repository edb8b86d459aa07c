// One node of the keyword hierarchy: a keyword with the files that carry it, the keywords
// found with it and its children. Copies of a node share its sets; only the tree that made
// the node deletes them.
#pragma once

#include <cstdint>

class CIntPairArray;

struct KeywordTreeNode
{
    static constexpr int kMaxChildren = 64;   // insertions use only the first 63
    static constexpr int kTextSize = 264;

    int64_t keywordId;         // 0 marks an empty node
    int64_t fileId;
    CIntPairArray* keywordSet; // 64-bit keyword ids, may be null
    CIntPairArray* pathSet;    // ids of the node and its ancestors, may be null
    int32_t level;             // 1 after a load; the depth in a flattened copy
    int32_t fileCount;
    int32_t score;             // co-occurrence count that orders candidates
    CIntPairArray* fileSet;    // 64-bit file ids, may be null
    KeywordTreeNode* children[kMaxChildren];
    char keyword[kTextSize];
};
