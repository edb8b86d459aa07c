// Sort keys over keyword tree nodes. CKeywordNodeKey orders by the size of the nodes' file
// sets (mode 0) or keyword sets (any other mode), ascending; CKeywordSetKey puts a node whose
// keyword set contains the other's first; CKeywordScoreKey orders by the co-occurrence score.
// A missing set counts as empty. The keys borrow their nodes.
#pragma once

#include "core/CSortKey.h"
#include "views/organise/keywords/KeywordTreeNode.h"

class CKeywordNodeKey : public CSortKey
{
public:
    CKeywordNodeKey(KeywordTreeNode* node, uint8_t mode);
    int32_t Compare(const CSortKey* other) const override;
    virtual KeywordTreeNode* GetItem() const;

private:
    KeywordTreeNode* node;
    uint8_t mode;
};

class CKeywordSetKey : public CSortKey
{
public:
    explicit CKeywordSetKey(KeywordTreeNode* node);
    // Never 0: -1 when this node's keyword set holds every entry of the other's, else 1.
    int32_t Compare(const CSortKey* other) const override;
    virtual KeywordTreeNode* GetItem() const;

private:
    KeywordTreeNode* node;
};

class CKeywordScoreKey : public CSortKey
{
public:
    explicit CKeywordScoreKey(KeywordTreeNode* node);
    int32_t Compare(const CSortKey* other) const override;
    virtual KeywordTreeNode* GetItem() const;

private:
    KeywordTreeNode* node;
};
