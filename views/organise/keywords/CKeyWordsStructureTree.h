// The keyword hierarchy that the keyword structure view draws, derived from the catalogue's
// keyword links of one list type (0 catalogue files, 1 virtual-folder images): keywords carried
// by many files become roots, keywords whose files all lie among a root's files become its
// children, and the result is flattened into an indented list.
//
// A node takes at most 63 children. A keyword that would be a further child is refused there
// (one log line per full node says how many) and stays among the remaining keywords, so it goes
// under a later root or stands on its own instead of vanishing from the structure; the
// catalogue's keywords are never touched.
#pragma once

#include "views/organise/keywords/KeywordTreeNode.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CMainCatalog;
class CPtrList;

class CKeyWordsStructureTree
{
public:
    static constexpr int32_t kChildSlots = KeywordTreeNode::kMaxChildren - 1;   // insertions use 63

    // Frees a loaded node with its sets and children.
    struct NodeDeleter {
        void operator()(KeywordTreeNode* node) const;
    };
    using NodePtr = std::unique_ptr<KeywordTreeNode, NodeDeleter>;

    explicit CKeyWordsStructureTree(CMainCatalog* catalogue);
    CKeyWordsStructureTree(const CKeyWordsStructureTree&) = delete;
    CKeyWordsStructureTree& operator=(const CKeyWordsStructureTree&) = delete;
    virtual ~CKeyWordsStructureTree();

    // Builds the roots from the keyword links of the list type; 0 in every case (a catalogue
    // that cannot be read gives no roots).
    virtual int32_t Build(int32_t typeOfList);
    virtual int32_t GetMaxChildren();
    // Appends a copy of every node in pre-order, its level set to its depth (0 for a root), to
    // the list; the copies share the tree's sets and must not outlive the tree. Returns the
    // list's number of entries.
    virtual int32_t Flatten(CPtrList* list);

    // One node per keyword that has links: keyword id, file set, level 1, text; with the sort
    // flag the keyword with the most files comes first.
    std::vector<NodePtr> LoadKeywordFileSets(int32_t typeOfList, bool sortByFileCount);

    int32_t GetRootCount() const { return int32_t(roots.size()); }
    KeywordTreeNode* GetRoot(int32_t index) const;
    // How often a full node refused a keyword during the last build.
    int32_t GetRefusedCount() const { return refusedCount; }

private:
    // Puts the node under the parent or, depth first, under one of its children; false when
    // no node whose files hold all of the node's files has a free slot left.
    // refusedBy receives the first full node that would have taken it.
    bool Insert(KeywordTreeNode* parent, NodePtr& node, KeywordTreeNode** refusedBy);
    // The node's file ids as a hash set, made once per build.
    const std::unordered_set<int64_t>& FilesOf(const KeywordTreeNode* node);
    void FlattenNode(KeywordTreeNode* node, int32_t depth, CPtrList* list);

    CMainCatalog* catalogue;
    std::vector<NodePtr> roots;
    int32_t refusedCount = 0;
    std::unordered_map<const KeywordTreeNode*, std::unordered_set<int64_t>> fileIndex;
};
