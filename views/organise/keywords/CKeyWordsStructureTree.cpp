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
void AddId(CIntPairArray* set, int64_t id) { set->Append(int32_t(uint32_t(uint64_t(id))), int32_t(uint64_t(id) >> 32)); }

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

// Grouping: the node shares at least one file with the first node.
bool SharesFile(const std::unordered_set<int64_t>& files, const KeywordTreeNode* node)
{
    for (int32_t i = 0; i < SetSize(node->fileSet); ++i)
        if (files.count(IdAt(node->fileSet, i))) return true;
    return false;
}

// Containment: every file of the node is also a file of the parent, so the node's keyword
// never occurs without the parent's.
bool HoldsAllFiles(const KeywordTreeNode* parent, const KeywordTreeNode* node)
{
    if (SetSize(node->fileSet) == 0 || SetSize(parent->fileSet) == 0) return false;
    return node->fileSet->Matches(parent->fileSet, true);
}

bool HoldsAllFiles(const std::unordered_set<int64_t>& parentFiles, const KeywordTreeNode* node)
{
    if (SetSize(node->fileSet) == 0 || parentFiles.empty()) return false;
    for (int32_t i = 0; i < SetSize(node->fileSet); ++i)
        if (!parentFiles.count(IdAt(node->fileSet, i))) return false;
    return true;
}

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

bool CKeyWordsStructureTree::Insert(KeywordTreeNode* parent, NodePtr& node, bool* refused,
                                    const std::unordered_set<int64_t>* parentFiles)
{
    if (parentFiles ? !HoldsAllFiles(*parentFiles, node.get()) : !HoldsAllFiles(parent, node.get())) return false;
    for (int32_t slot = 0; slot < kChildSlots; ++slot) {
        if (!parent->children[slot]) {
            parent->children[slot] = node.release();
            return true;
        }
    }
    // The parent is full: a child whose files hold the node's may still take it.
    for (int32_t slot = 0; slot < kChildSlots && parent->children[slot]; ++slot)
        if (Insert(parent->children[slot], node, refused, nullptr)) return true;
    if (!*refused) {
        std::fprintf(stderr, "tovix: keyword structure: \"%s\" already holds %d keywords, \"%s\" is shown on its own\n",
                     parent->keyword, int(kChildSlots), node->keyword);
        *refused = true;
    }
    return false;
}

int32_t CKeyWordsStructureTree::Build(int32_t typeOfList)
{
    roots.clear();
    refusedCount = 0;
    std::vector<NodePtr> remaining = LoadKeywordFileSets(typeOfList, true);
    // Walked from the front; nodes taken by a root are reset to null and skipped.
    for (size_t first = 0; first < remaining.size(); ++first) {
        NodePtr root = std::move(remaining[first]);
        if (!root) continue;
        std::fill(std::begin(root->children), std::end(root->children), nullptr);
        std::vector<size_t> relatedAt;
        const std::unordered_set<int64_t> files = IdsOf(root->fileSet);
        if (!files.empty()) {
            for (size_t i = first + 1; i < remaining.size(); ++i)
                if (remaining[i] && SharesFile(files, remaining[i].get())) relatedAt.push_back(i);
        }
        // The related nodes, largest file set first, so wider keywords are placed before
        // the narrower ones that may go under them.
        std::vector<NodePtr> related;
        std::unordered_map<const KeywordTreeNode*, size_t> origin;
        for (size_t i : relatedAt) {
            origin[remaining[i].get()] = i;
            related.push_back(std::move(remaining[i]));
        }
        SortLargestFirst(related);
        for (NodePtr& node : related) {
            std::fill(std::begin(node->children), std::end(node->children), nullptr);
            bool refused = false;
            if (Insert(root.get(), node, &refused, &files)) continue;
            if (refused) ++refusedCount;
            // What found no place waits at its old position for a later root.
            const size_t at = origin[node.get()];
            remaining[at] = std::move(node);
        }
        roots.push_back(std::move(root));
    }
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
