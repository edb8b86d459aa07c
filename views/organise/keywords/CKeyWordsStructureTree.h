// The keyword hierarchy that the keyword structure view draws, derived from the catalogue's
// keyword links of one list type (0 catalogue files, 1 virtual-folder images): keywords carried
// by many files become roots, keywords whose files all lie among a root's files become its
// children, and the result is flattened into an indented list.
//
// A node takes at most 63 children. A keyword that would be a further child is refused there
// (one log line per full node says how many) and stays among the remaining keywords, so it goes
// under a later root or stands on its own instead of vanishing from the structure; the
// catalogue's keywords are never touched.
//
// Beside Build, which the view uses, the tree has three other ways to derive a structure, kept
// for comparing them on real catalogues: BuildCoOccurrence (the most used keyword, then the
// keywords found with it, then those found with both, and so on), BuildFromLinks (the most used
// keyword with every other keyword under it, by number of links) and BuildFileGroups (one root
// per file with its keyword set). BuildCoOccurrence runs one query per node and its tree grows
// with the factorial of the keywords one file carries: meant for small catalogues.
#pragma once

#include "views/organise/keywords/KeywordTreeNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CIntPairArray;
class CMainCatalog;
class CPtrList;
struct DbConnection;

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
    // The keywords by file count as roots, each with its own id as path set; under the first
    // root, when more than one file carries it, the keywords found with it, recursively.
    virtual int32_t BuildCoOccurrence(int32_t typeOfList);
    // The keywords by file count as roots; under the first root, when more than one file
    // carries it, every other keyword that has links, those with the most links first.
    virtual int32_t BuildFromLinks(int32_t typeOfList);
    // One root per file: file id, the file's keyword ids as keyword set, the text of its first
    // keyword; files whose keyword set holds another file's come first.
    virtual int32_t BuildFileGroups(int32_t typeOfList);

    // One node per keyword with links (keyword id, file count, text), most used first.
    virtual std::vector<NodePtr> ListKeywordsByFileCount(DbConnection* conn, int32_t typeOfList);
    // The keywords found on files that carry every keyword of the node's path set, the path's
    // own keywords excluded (keyword id, text), most often found first. Without a path set the
    // node's own keyword is the path.
    virtual std::vector<NodePtr> ListCoOccurring(DbConnection* conn, int32_t typeOfList, const KeywordTreeNode* node);
    // Moves the listed nodes (but the node's own keyword) into the node's free child slots,
    // each with the node's path plus its own id, then gives every attached child the keywords
    // found with its path in turn. The list is left empty; 0.
    virtual int32_t AttachCoOccurring(DbConnection* conn, int32_t typeOfList, KeywordTreeNode* node,
                                      std::vector<NodePtr>& list);
    // One node per keyword of the links, in link order, not yet in the seen set (which takes
    // it), provided some link's keyword is in the path set; its score is its number of links
    // (0 for the path's own keywords). Highest score first.
    virtual std::vector<NodePtr> ListCandidates(const std::vector<NodePtr>& links, const CIntPairArray* pathSet,
                                                CIntPairArray* seenSet);
    // Moves the candidates (but the node's own keyword) into the node's free child slots, each
    // with the node's path plus its own id. The list is left empty; 0.
    virtual int32_t AttachCandidates(KeywordTreeNode* node, std::vector<NodePtr>& candidates);
    // The number of links whose keyword is in the set; adds the number of links of the keyword
    // to the out count when the keyword is not in the set.
    virtual int32_t CountInSet(const std::vector<NodePtr>& links, const CIntPairArray* set, int64_t keywordId,
                               int32_t* outCount);
    // Appends the file ids of the first node with the keyword to the set; the set's entry count.
    virtual int32_t CollectFileIds(const std::vector<NodePtr>& fileSets, int64_t keywordId, CIntPairArray* set);
    virtual int32_t GetMaxChildren();
    // Appends a copy of every node in pre-order, its level set to its depth (0 for a root), to
    // the list; the copies share the tree's sets and must not outlive the tree. Returns the
    // list's number of entries.
    virtual int32_t Flatten(CPtrList* list);

    // One node per keyword that has links: keyword id, file set, level 1, text; with the sort
    // flag the keyword with the most files comes first.
    std::vector<NodePtr> LoadKeywordFileSets(int32_t typeOfList, bool sortByFileCount);

    // Helpers kept beside the builds for looking at a catalogue's keywords; no build uses them.
    // The highest number of keywords one file of the list type carries (0 when none).
    int32_t MaxKeywordsOnOneFile(DbConnection* conn, int32_t typeOfList);
    // The keywords of the files that carry exactly `count` keywords (keyword id, text, the
    // count as level), by name.
    std::vector<NodePtr> ListKeywordsOfFilesWithCount(DbConnection* conn, int32_t typeOfList, int32_t count);
    // Every keyword of the catalogue files (list type 0) with its id and text, by name.
    std::vector<NodePtr> ListKeywordsByName(DbConnection* conn);
    // Takes the keyword id out of the node's keyword set.
    static void RemoveKeyword(KeywordTreeNode* node, int64_t keywordId);
    // A new set with the entries of `set` but the keyword id; the caller owns it.
    static CIntPairArray* WithoutKeyword(const CIntPairArray* set, int64_t keywordId);
    // The nodes whose file set shares a file with the files of the keyword in `fileSets`.
    std::vector<KeywordTreeNode*> NodesSharingFilesWith(const std::vector<NodePtr>& nodes,
                                                       const std::vector<NodePtr>& fileSets, int64_t keywordId);
    // Moves every node whose keyword set holds the first `count` entries of `reference` into the
    // parent's free child slots (63 at most); the others stay in the list. The number moved.
    static int32_t GroupUnder(KeywordTreeNode* parent, std::vector<NodePtr>& nodes, const CIntPairArray* reference,
                              int32_t count);

    // The roots and their children as an indented text, one "+ 'keyword'" line per node, two
    // blanks per level; false when the file cannot be written.
    bool DumpToFile(const std::string& path) const;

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
    // Clears the roots and fills them with the keywords by file count, each with a path set
    // holding its own id; the connection stays open for the caller.
    void RootsByFileCount(DbConnection* conn, int32_t typeOfList);
    // The links of the list type, one node per link (keyword id, file id, text).
    std::vector<NodePtr> LoadLinks(int32_t typeOfList);

    CMainCatalog* catalogue;
    std::vector<NodePtr> roots;
    int32_t refusedCount = 0;
    std::unordered_map<const KeywordTreeNode*, std::unordered_set<int64_t>> fileIndex;
};
