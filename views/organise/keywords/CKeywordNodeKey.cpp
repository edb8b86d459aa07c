/*
 * Turns the comparison of two keyword tree nodes into -1, 0 or 1, so that nodes can be ordered
 * through the CSortKey interface by set size, set containment or score.
 */
#include "views/organise/keywords/CKeywordNodeKey.h"

#include "core/CIntPairArray.h"

namespace {

int32_t Order(int32_t mine, int32_t theirs)
{
    // Compares rather than subtracts, so values far apart cannot overflow: 3 against 5 gives -1.
    if (mine == theirs) return 0;
    return mine > theirs ? 1 : -1;
}

int32_t SizeOf(const CIntPairArray* set) { return set ? set->Count() : 0; }

}  // namespace

CKeywordNodeKey::CKeywordNodeKey(KeywordTreeNode* node, uint8_t mode) : node(node), mode(mode) {}

int32_t CKeywordNodeKey::Compare(const CSortKey* other) const
{
    // The cast is unchecked, so keys compared with each other must be of one class. Only this
    // key's mode counts.
    const KeywordTreeNode* that = static_cast<const CKeywordNodeKey*>(other)->node;
    if (mode == 0) return Order(SizeOf(node->fileSet), SizeOf(that->fileSet));
    return Order(SizeOf(node->keywordSet), SizeOf(that->keywordSet));
}

KeywordTreeNode* CKeywordNodeKey::GetItem() const { return node; }

CKeywordSetKey::CKeywordSetKey(KeywordTreeNode* node) : node(node) {}

int32_t CKeywordSetKey::Compare(const CSortKey* other) const
{
    const KeywordTreeNode* that = static_cast<const CKeywordSetKey*>(other)->node;
    // A null set on the other side skips the call and gives 1.
    const bool containsOther = that->keywordSet && that->keywordSet->Matches(node->keywordSet, true);
    return containsOther ? -1 : 1;
}

KeywordTreeNode* CKeywordSetKey::GetItem() const { return node; }

CKeywordScoreKey::CKeywordScoreKey(KeywordTreeNode* node) : node(node) {}

int32_t CKeywordScoreKey::Compare(const CSortKey* other) const
{
    return Order(node->score, static_cast<const CKeywordScoreKey*>(other)->node->score);
}

KeywordTreeNode* CKeywordScoreKey::GetItem() const { return node; }
