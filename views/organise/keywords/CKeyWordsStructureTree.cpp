#include "views/organise/keywords/CKeyWordsStructureTree.h"

#include "catalogue/CMainCatalog.h"
#include "core/CArraySorter.h"
#include "core/CIntPairArray.h"
#include "core/CPtrList.h"
#include "core/CSortableArray.h"
#include "views/organise/keywords/CKeywordNodeKey.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// The links of the list type grouped by keyword (the type is bound, never pasted).
constexpr const char* kLinksByKeyword =
    "select exifkeywords_id,files_id,keyword from exifkeywords e,exifkeywords_files ef "
    "where e.id = ef.exifkeywords_id and e.typeoflist=? order by ef.exifkeywords_id;";

// 64-bit ids live in the pair arrays as low and high halves.
void AddId(CIntPairArray* set, int64_t id)
{
    set->Append(int32_t(uint32_t(uint64_t(id))), int32_t(uint64_t(id) >> 32));
}

int64_t IdAt(const CIntPairArray* set, int32_t index)
{
    const IntPairEntry& entry = set->Data()[index];
    return int64_t((uint64_t(uint32_t(entry.second)) << 32) | uint32_t(entry.first));
}

int32_t SetSize(const CIntPairArray* set) { return set ? set->Count() : 0; }

std::unordered_set<int64_t> IdsOf(const CIntPairArray* set)
{
    std::unordered_set<int64_t> ids;
    for (int32_t i = 0; i < SetSize(set); ++i) ids.insert(IdAt(set, i));
    return ids;
}

// Containment: every file of the node is also a file of the parent, so the node's keyword
// never occurs without the parent's.
bool HoldsAllFiles(const std::unordered_set<int64_t>& parentFiles, const KeywordTreeNode* node)
{
    if (SetSize(node->fileSet) == 0 || parentFiles.empty()) return false;
    for (int32_t i = 0; i < SetSize(node->fileSet); ++i)
        if (!parentFiles.count(IdAt(node->fileSet, i))) return false;
    return true;
}

// Below this many files a parent's set is searched as it is; above, through a hash set.
constexpr int32_t kSmallSet = 16;

// Orders the nodes by the size of their file sets, largest first, through the sort keys.
void SortLargestFirst(std::vector<CKeyWordsStructureTree::NodePtr>& nodes)
{
    const int32_t n = int32_t(nodes.size());
    if (n < 2) return;
    CSortableArray keys(true, n);
    for (auto& node : nodes) keys.Append(new CKeywordNodeKey(node.release(), 0));
    CArraySorter(&keys, 0).Sort();
    for (int32_t i = 0; i < n; ++i)
        nodes[size_t(i)].reset(static_cast<CKeywordNodeKey*>(keys.GetAt(n - 1 - i))->GetItem());
}

}  // namespace

void CKeyWordsStructureTree::NodeDeleter::operator()(KeywordTreeNode* node) const
{
    if (!node) return;
    for (KeywordTreeNode*& child : node->children) {
        NodeDeleter()(child);
        child = nullptr;
    }
    delete node->keywordSet;
    delete node->pathSet;
    delete node->fileSet;
    delete node;
}

CKeyWordsStructureTree::CKeyWordsStructureTree(CMainCatalog* catalogue) : catalogue(catalogue) {}

CKeyWordsStructureTree::~CKeyWordsStructureTree() = default;

int32_t CKeyWordsStructureTree::GetMaxChildren() { return KeywordTreeNode::kMaxChildren; }

KeywordTreeNode* CKeyWordsStructureTree::GetRoot(int32_t index) const
{
    return index >= 0 && index < int32_t(roots.size()) ? roots[size_t(index)].get() : nullptr;
}

std::vector<CKeyWordsStructureTree::NodePtr> CKeyWordsStructureTree::LoadKeywordFileSets(int32_t typeOfList,
                                                                                          bool sortByFileCount)
{
    std::vector<NodePtr> nodes;
    if (!catalogue) return nodes;
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    if (catalogue->OpenConnection(&conn) != 0) {
        catalogue->CloseConnection(&conn);
        return nodes;
    }
    if (catalogue->ExecuteSql(&conn, kLinksByKeyword, {SqlArg(typeOfList)}) == 0) {
        KeywordTreeNode* current = nullptr;
        for (DbRowBlock* row = conn.firstRow; row; row = row->next) {
            const char* keyword = row->Text(2);
            if (!keyword[0]) continue;
            const int64_t keywordId = row->Int64(0);
            if (current && current->keywordId == keywordId) {
                AddId(current->fileSet, row->Int64(1));
                continue;
            }
            if (current) current->fileSet->Compact();
            NodePtr node(new KeywordTreeNode{});
            node->keywordId = keywordId;
            node->fileSet = new CIntPairArray(100);
            AddId(node->fileSet, row->Int64(1));
            node->level = 1;
            std::snprintf(node->keyword, sizeof node->keyword, "%s", keyword);
            current = node.get();
            nodes.push_back(std::move(node));
        }
        if (current) current->fileSet->Compact();
    }
    catalogue->CloseConnection(&conn);
    for (auto& node : nodes) node->fileCount = SetSize(node->fileSet);
    if (sortByFileCount) SortLargestFirst(nodes);
    return nodes;
}

const std::unordered_set<int64_t>& CKeyWordsStructureTree::FilesOf(const KeywordTreeNode* node)
{
    auto found = fileIndex.find(node);
    if (found == fileIndex.end()) found = fileIndex.emplace(node, IdsOf(node->fileSet)).first;
    return found->second;
}

bool CKeyWordsStructureTree::Insert(KeywordTreeNode* parent, NodePtr& node, KeywordTreeNode** refusedBy)
{
    const bool holds = SetSize(parent->fileSet) <= kSmallSet
                           ? SetSize(node->fileSet) > 0 && node->fileSet->Matches(parent->fileSet, true)
                           : HoldsAllFiles(FilesOf(parent), node.get());
    if (!holds) return false;
    for (int32_t slot = 0; slot < kChildSlots; ++slot) {
        if (!parent->children[slot]) {
            parent->children[slot] = node.release();
            return true;
        }
    }
    // The parent is full: a child whose files hold the node's may still take it.
    for (int32_t slot = 0; slot < kChildSlots && parent->children[slot]; ++slot)
        if (Insert(parent->children[slot], node, refusedBy)) return true;
    if (!*refusedBy) *refusedBy = parent;
    return false;
}

int32_t CKeyWordsStructureTree::Build(int32_t typeOfList)
{
    roots.clear();
    fileIndex.clear();
    refusedCount = 0;
    std::vector<std::pair<const KeywordTreeNode*, int32_t>> refusals;   // full node, keywords it refused
    std::vector<NodePtr> remaining = LoadKeywordFileSets(typeOfList, true);
    // Which nodes carry each file, so that a root finds the nodes sharing a file with it
    // without looking at every other node.
    std::unordered_map<int64_t, std::vector<size_t>> nodesOfFile;
    for (size_t i = 0; i < remaining.size(); ++i)
        for (int32_t k = 0; k < SetSize(remaining[i]->fileSet); ++k)
            nodesOfFile[IdAt(remaining[i]->fileSet, k)].push_back(i);
    // Walked from the front; nodes taken by a root are reset to null and skipped.
    for (size_t first = 0; first < remaining.size(); ++first) {
        NodePtr root = std::move(remaining[first]);
        if (!root) continue;
        std::fill(std::begin(root->children), std::end(root->children), nullptr);
        // Every later node still waiting that shares a file with the root, in list order: the
        // list is ordered by file count, so wider keywords are placed before the narrower ones
        // that may go under them.
        std::vector<size_t> relatedAt;
        for (int32_t k = 0; k < SetSize(root->fileSet); ++k)
            for (size_t i : nodesOfFile[IdAt(root->fileSet, k)])
                if (i > first && remaining[i]) relatedAt.push_back(i);
        std::sort(relatedAt.begin(), relatedAt.end());
        relatedAt.erase(std::unique(relatedAt.begin(), relatedAt.end()), relatedAt.end());
        for (size_t at : relatedAt) {
            // Loaded nodes have no children; a node refused before still has none.
            KeywordTreeNode* refusedBy = nullptr;
            if (Insert(root.get(), remaining[at], &refusedBy)) continue;   // remaining[at] is now empty
            if (refusedBy) {
                ++refusedCount;
                if (refusals.empty() || refusals.back().first != refusedBy) refusals.emplace_back(refusedBy, 0);
                ++refusals.back().second;
            }
            // What found no place stays where it is and waits for a later root.
        }
        roots.push_back(std::move(root));
    }
    // One line per full node; what it refused went under a later root or stands on its own.
    for (const auto& [parent, count] : refusals)
        std::fprintf(stderr,
                     "tovix: keyword structure: \"%s\" already holds %d keywords; %d more did not fit under it\n",
                     parent->keyword, int(kChildSlots), int(count));
    fileIndex.clear();
    return 0;
}

void CKeyWordsStructureTree::FlattenNode(KeywordTreeNode* node, int32_t depth, CPtrList* list)
{
    if (!node || node->keywordId == 0) return;
    auto* copy = new KeywordTreeNode(*node);
    copy->level = depth;
    list->Add(copy);
    for (KeywordTreeNode* child : node->children) {
        if (!child) break;
        FlattenNode(child, depth + 1, list);
    }
}

int32_t CKeyWordsStructureTree::Flatten(CPtrList* list)
{
    if (!list) return 0;
    for (auto& root : roots) FlattenNode(root.get(), 0, list);
    return list->Count();
}
