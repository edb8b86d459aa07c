/*
 * Turns the catalogue's keyword-to-file links of one list type into trees or flat lists of keyword
 * nodes. Build nests a keyword under one whose files include all of its own, BuildCoOccurrence and
 * BuildFromLinks put children under the most used keyword, and BuildFileGroups makes one node per
 * file. Each of them clears the roots first, so a tree holds the result of the last build. A node
 * belongs to a NodePtr until it is released into a child slot; from then on its parent's deleter
 * frees it. Child slots fill from the front, and walks over a finished tree stop at the first
 * empty one.
 */
#include "views/organise/keywords/CKeyWordsStructureTree.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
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

// The order by file matters: BuildFileGroups starts a new node whenever the file id differs from
// that of the row before.
constexpr const char* kLinksByFile =
    "select exifkeywords_id,files_id,keyword from exifkeywords e,exifkeywords_files ef "
    "where e.id = ef.exifkeywords_id and e.typeoflist=? order by ef.files_id;";
constexpr const char* kLinks =
    "select exifkeywords_id,files_id, keyword from exifkeywords e,exifkeywords_files ef "
    "where e.id = ef.exifkeywords_id and e.typeoflist=?;";
// The join leaves out keywords without files, and the descending count puts the most used keyword
// first, which is the one the callers expand.
constexpr const char* kKeywordsByFileCount =
    "select a.id, a.keyword, count(b.exifkeywords_id) as anz_files from exifkeywords a,exifkeywords_files b "
    "where b.exifkeywords_id = a.id and a.typeoflist=? group by 1,2 order by 3 desc;";
// The inner count takes a file's links of every list type; the bound type only decides which files
// are looked at. The query below counts the same way, so a number found here can be used there.
constexpr const char* kMostKeywordsOnOneFile =
    "select (select count(*) from exifkeywords_files where exifkeywords_files.files_id = ef.files_id) as num "
    "from exifkeywords e, exifkeywords_files ef where e.id = ef.exifkeywords_id and e.typeoflist=? "
    "order by num desc limit 1;";
constexpr const char* kKeywordsOfFilesWithCount =
    "select distinct ef.exifkeywords_id,keyword,(select count(*) from exifkeywords_files where "
    "exifkeywords_files.files_id = ef.files_id) as num from exifkeywords e,exifkeywords_files ef where e.id = "
    "ef.exifkeywords_id and e.typeoflist=? and num=? order by lower(keyword);";
constexpr const char* kKeywordsByName = "select id,keyword from exifkeywords where typeoflist=? order by lower(keyword);";

// 64-bit ids live in the pair arrays as low and high halves.
void AddId(CIntPairArray* set, int64_t id)
{
    // Example: id 0x100000002 is stored as first = 2 and second = 1. InSet and RemoveKeyword split
    // ids the same way and must stay in step with this.
    set->Append(int32_t(uint32_t(uint64_t(id))), int32_t(uint64_t(id) >> 32));
}

int64_t IdAt(const CIntPairArray* set, int32_t index)
{
    const IntPairEntry& entry = set->Data()[index];
    // The low half goes through uint32_t so that it is not sign-extended. Id 0x80000000 is stored
    // with a negative first; widened directly, it would fill the upper 32 bits with ones.
    return int64_t((uint64_t(uint32_t(entry.second)) << 32) | uint32_t(entry.first));
}

int32_t SetSize(const CIntPairArray* set) { return set ? set->Count() : 0; }

bool InSet(const CIntPairArray* set, int64_t id)
{
    return set && set->Contains(int32_t(uint32_t(uint64_t(id))), int32_t(uint64_t(id) >> 32));
}

// A copy of the set (a new one when there is none) with the id added.
CIntPairArray* PathWith(const CIntPairArray* path, int64_t id, int32_t capacity)
{
    // The capacity counts only for a new set. The parent's path is never changed, since its other
    // children copy it too, and the caller owns the copy.
    CIntPairArray* copy = path ? path->Clone() : new CIntPairArray(capacity);
    AddId(copy, id);
    return copy;
}

KeywordTreeNode* NewNode(int64_t keywordId, const char* text)
{
    // The braces zero every field: the null child slots and null sets are what FreeChildSlot,
    // SetSize and the deleter rely on.
    auto* node = new KeywordTreeNode{};
    node->keywordId = keywordId;
    std::snprintf(node->keyword, sizeof node->keyword, "%s", text);
    return node;
}

// The first free slot among those insertions use, or -1.
int32_t FreeChildSlot(const KeywordTreeNode* node)
{
    for (int32_t slot = 0; slot < CKeyWordsStructureTree::kChildSlots; ++slot)
        if (!node->children[slot]) return slot;
    return -1;
}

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
    // A node without files would pass the loop below and fit under any parent, so it is turned
    // away here. Example: parent {1,2,3} holds node {2,3}, but not {3,4}, where the search stops
    // at 4.
    if (SetSize(node->fileSet) == 0 || parentFiles.empty()) return false;
    for (int32_t i = 0; i < SetSize(node->fileSet); ++i)
        if (!parentFiles.count(IdAt(node->fileSet, i))) return false;
    return true;
}

// Below this many files a parent's set is searched as it is; above, through a hash set.
constexpr int32_t kSmallSet = 16;

// Sorts the nodes through one sort key each, ascending or (taken from the last position
// down) descending.
template <typename Key, typename... KeyArgs>
void SortNodes(std::vector<CKeyWordsStructureTree::NodePtr>& nodes, bool descending, KeyArgs... keyArgs)
{
    const int32_t n = int32_t(nodes.size());
    if (n < 2) return;
    CSortableArray keys(true, n);
    // The keys carry the nodes during the sort, while the vector holds only nulls; the loop below
    // takes each node back out of its key.
    for (auto& node : nodes) keys.Append(new Key(node.release(), keyArgs...));
    CArraySorter(&keys, 0).Sort();
    // With three nodes and descending order, place 0 takes position 2, place 1 position 1 and
    // place 2 position 0. Nodes with equal keys are therefore reversed as well.
    for (int32_t i = 0; i < n; ++i)
        nodes[size_t(i)].reset(static_cast<Key*>(keys.GetAt(descending ? n - 1 - i : i))->GetItem());
}

// Orders the nodes by the size of their file sets, largest first.
void SortLargestFirst(std::vector<CKeyWordsStructureTree::NodePtr>& nodes)
{
    SortNodes<CKeywordNodeKey>(nodes, true, uint8_t(0));
}

void DumpNode(std::FILE* file, const KeywordTreeNode* node, int32_t depth)
{
    if (!node || node->keywordId == 0) return;
    // The width of the empty string makes the indent, two spaces a level: a node at depth 2 starts
    // after four spaces.
    std::fprintf(file, "%*s+ '%s'\n", 2 * int(depth), "", node->keyword);
    for (const KeywordTreeNode* child : node->children) {
        if (!child) break;
        DumpNode(file, child, depth + 1);
    }
}

}  // namespace

// Frees the whole subtree, since children are raw pointers that the parent owns. A node in a child
// slot must therefore not be held by a NodePtr as well, or it would be deleted twice.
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

// The tree keeps ownership; the pointer is good until the next build clears the roots.
KeywordTreeNode* CKeyWordsStructureTree::GetRoot(int32_t index) const
{
    return index >= 0 && index < int32_t(roots.size()) ? roots[size_t(index)].get() : nullptr;
}

// Makes one node per keyword, with the set of its files, in a single pass that relies on the rows
// coming grouped by keyword. Example: the rows (5,10), (5,11), (7,10) give node 5 with files 10
// and 11 and node 7 with file 10. Without a connection the result is empty.
std::vector<CKeyWordsStructureTree::NodePtr> CKeyWordsStructureTree::LoadKeywordFileSets(int32_t typeOfList,
                                                                                          bool sortByFileCount)
{
    std::vector<NodePtr> nodes;
    CScopedConnection own(catalogue);
    DbConnection* conn = own.get();
    if (conn) {
        // The links are streamed, not collected: a collected row of three texts takes some
        // hundred bytes, which a million links would hold at once.
        KeywordTreeNode* current = nullptr;
        catalogue->ForEachRow(kLinksByKeyword, {SqlArg(typeOfList)}, conn, [&](const SqlRowView& row) {
            const char* keyword = row.Text(2);
            // Links of a keyword with empty text are dropped, so such a keyword gets no node.
            if (!keyword[0]) return;
            const int64_t keywordId = row.Int64(0);
            if (current && current->keywordId == keywordId) {
                AddId(current->fileSet, row.Int64(1));
                return;
            }
            // The first row of a new keyword shows that the previous set is complete.
            if (current) current->fileSet->Compact();
            NodePtr node(NewNode(keywordId, keyword));
            node->fileSet = new CIntPairArray(100);
            AddId(node->fileSet, row.Int64(1));
            node->level = 1;
            // The plain pointer stays good when the vector grows: only the NodePtr moves, not the
            // node it points to.
            current = node.get();
            nodes.push_back(std::move(node));
        });
        // No further keyword follows to close the last set, so it is compacted here.
        if (current) current->fileSet->Compact();
    }
    for (auto& node : nodes) node->fileCount = SetSize(node->fileSet);
    if (sortByFileCount) SortLargestFirst(nodes);
    return nodes;
}

// Makes the hash set of a node's files at the first request and keeps it, since one parent is
// tested against many nodes. The key is the node's address, so the index is good only while the
// nodes live and their file sets stay unchanged. The reference survives later insertions into the
// map, which the recursion in Insert can cause.
const std::unordered_set<int64_t>& CKeyWordsStructureTree::FilesOf(const KeywordTreeNode* node)
{
    auto found = fileIndex.find(node);
    if (found == fileIndex.end()) found = fileIndex.emplace(node, IdsOf(node->fileSet)).first;
    return found->second;
}

// Puts the node under the parent or one of its descendants when the files allow it. On true the
// node has been released and is empty; on false the caller still owns it. A false with refusedBy
// still null means that the parent does not hold the files; otherwise refusedBy names a full node
// that does.
bool CKeyWordsStructureTree::Insert(KeywordTreeNode* parent, NodePtr& node, KeywordTreeNode** refusedBy)
{
    // The parent's size picks the way: 16 files are searched directly, 17 go through the kept hash
    // set. The size test on the node keeps nodes without files out here, as HoldsAllFiles does in
    // the other branch.
    const bool holds = SetSize(parent->fileSet) <= kSmallSet
                           ? SetSize(node->fileSet) > 0 && node->fileSet->Matches(parent->fileSet, true)
                           : HoldsAllFiles(FilesOf(parent), node.get());
    if (!holds) return false;
    // A free slot here is taken before any child is asked. Under a parent {1,2,3,4} with room,
    // {1,2,3} and {1,2} become siblings; deeper levels arise only once the parent is full.
    for (int32_t slot = 0; slot < kChildSlots; ++slot) {
        if (!parent->children[slot]) {
            parent->children[slot] = node.release();
            return true;
        }
    }
    // The parent is full: a child whose files hold the node's may still take it.
    for (int32_t slot = 0; slot < kChildSlots && parent->children[slot]; ++slot)
        if (Insert(parent->children[slot], node, refusedBy)) return true;
    // Inner calls come first and the value is not overwritten, so it names the first full node met
    // that has no taker below it, not the topmost one.
    if (!*refusedBy) *refusedBy = parent;
    return false;
}

// Takes the nodes largest file set first; each one still waiting becomes a root and collects what
// fits under it. Example: A {1,2,3}, B {1,2}, C {3,4}. A becomes a root and takes B; C shares file
// 3 with A but also has file 4, so it is turned away and becomes the next root. The return value
// is always 0.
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
    // The index stores positions in the list, so nothing may be sorted or erased from it until the
    // loop ends; nodes that are taken leave a null behind.
    for (size_t i = 0; i < remaining.size(); ++i)
        for (int32_t k = 0; k < SetSize(remaining[i]->fileSet); ++k)
            nodesOfFile[IdAt(remaining[i]->fileSet, k)].push_back(i);
    // Walked from the front; nodes taken by a root are reset to null and skipped.
    for (size_t first = 0; first < remaining.size(); ++first) {
        // Moving the node out leaves null at this position. A null found here means that an
        // earlier root already took the node.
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
        // A node sharing several files with the root was added once for each of them. Sorting
        // restores the list order, largest first, and brings the duplicates together for unique to
        // drop.
        std::sort(relatedAt.begin(), relatedAt.end());
        relatedAt.erase(std::unique(relatedAt.begin(), relatedAt.end()), relatedAt.end());
        for (size_t at : relatedAt) {
            // Loaded nodes have no children; a node refused before still has none.
            KeywordTreeNode* refusedBy = nullptr;
            if (Insert(root.get(), remaining[at], &refusedBy)) continue;   // remaining[at] is now empty
            if (refusedBy) {
                // Counts refusals, not keywords: a keyword that two full roots turn away one after
                // the other counts twice.
                ++refusedCount;
                // Only consecutive refusals by the same node are added up: A, A, B gives 2 for A
                // and 1 for B. The pointers stay good until the report below, because nodes are
                // moved but not deleted.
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
    // The entries are keyed by node address, which a later node could reuse, so none may outlive
    // the build.
    fileIndex.clear();
    return 0;
}

// Adds a node before its children, depth first, so the order and the level together describe the
// nesting. A node with keyword id 0 is left out along with everything below it.
void CKeyWordsStructureTree::FlattenNode(KeywordTreeNode* node, int32_t depth, CPtrList* list)
{
    if (!node || node->keywordId == 0) return;
    auto* copy = new KeywordTreeNode(*node);
    // The level is set on the copy alone: it becomes the depth, 0 for a root, while the tree's own
    // node keeps its value.
    copy->level = depth;
    list->Add(copy);
    for (KeywordTreeNode* child : node->children) {
        if (!child) break;
        FlattenNode(child, depth + 1, list);
    }
}

// Appends to what the list already holds; the result is the list's whole count, not just the
// number added.
int32_t CKeyWordsStructureTree::Flatten(CPtrList* list)
{
    if (!list) return 0;
    for (auto& root : roots) FlattenNode(root.get(), 0, list);
    return list->Count();
}

bool CKeyWordsStructureTree::DumpToFile(const std::string& path) const
{
    std::FILE* file = std::fopen(path.c_str(), "wt");
    if (!file) return false;
    for (const auto& root : roots) {
        if (!root) break;
        DumpNode(file, root.get(), 0);
    }
    // Output is buffered, so a write error such as a full disk may show only on closing; the
    // result of fclose therefore decides.
    return std::fclose(file) == 0;
}

// Fills in only the count; the file sets stay null. The texts are copied into the nodes, which can
// thus outlive the connection's rows.
std::vector<CKeyWordsStructureTree::NodePtr> CKeyWordsStructureTree::ListKeywordsByFileCount(DbConnection* conn,
                                                                                              int32_t typeOfList)
{
    std::vector<NodePtr> nodes;
    if (!conn || catalogue->ExecuteSql(conn, kKeywordsByFileCount, {SqlArg(typeOfList)}) != 0) return nodes;
    for (DbRowBlock* row = conn->firstRow; row; row = row->next) {
        NodePtr node(NewNode(row->Int64(0), row->Text(1)));
        node->fileCount = row->Int(2);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// Lists the keywords found on files that carry the whole path of the node, most shared files
// first. A node without a path counts as a path of its own keyword. The counts serve only the
// order and are not stored in the nodes.
std::vector<CKeyWordsStructureTree::NodePtr> CKeyWordsStructureTree::ListCoOccurring(DbConnection* conn,
                                                                                      int32_t typeOfList,
                                                                                      const KeywordTreeNode* node)
{
    std::vector<NodePtr> nodes;
    if (!conn || !node) return nodes;
    std::vector<int64_t> path;
    for (int32_t i = 0; i < SetSize(node->pathSet); ++i) path.push_back(IdAt(node->pathSet, i));
    if (path.empty()) path.push_back(node->keywordId);
    // Files that carry every keyword of the path; the path's keywords themselves left out.
    std::string sql =
        "select a.id as exifkeywords_id, a.keyword, count(b.exifkeywords_id) as anz_files "
        "from exifkeywords a,exifkeywords_files b where b.exifkeywords_id = a.id ";
    // The arguments must follow the order of the question marks: the path once for the file
    // conditions, once more for the exclusion, then the type. Path {5,9} binds 5, 9, 5, 9, type.
    CMainCatalog::SqlArgList args;
    for (int64_t id : path) {
        sql += " and b.files_id in (select distinct files_id from exifkeywords_files where exifkeywords_id = ?) ";
        args.emplace_back(id);
    }
    sql += "and a.id not in (";
    for (size_t i = 0; i < path.size(); ++i) {
        sql += i ? ",?" : "?";
        args.emplace_back(path[i]);
    }
    sql += ") and a.typeoflist=? group by 1,2 order by 3 desc;";
    args.emplace_back(typeOfList);
    if (catalogue->ExecuteSql(conn, sql, args) != 0) return nodes;
    for (DbRowBlock* row = conn->firstRow; row; row = row->next)
        nodes.emplace_back(NewNode(row->Int64(0), row->Text(1)));
    return nodes;
}

// Hangs the listed keywords under the node and then expands each of them in turn. A child's path
// is one keyword longer than its parent's, and keywords on the path are excluded, so the recursion
// ends when no file has a further keyword. One file with A, B and C gives both A > B > C and A > C
// > B.
int32_t CKeyWordsStructureTree::AttachCoOccurring(DbConnection* conn, int32_t typeOfList, KeywordTreeNode* node,
                                                  std::vector<NodePtr>& list)
{
    std::vector<KeywordTreeNode*> attached;
    for (NodePtr& listed : list) {
        if (listed->keywordId == node->keywordId) continue;
        const int32_t slot = FreeChildSlot(node);
        if (slot < 0) break;
        listed->pathSet = PathWith(node->pathSet, listed->keywordId, 64);
        attached.push_back(listed.get());
        node->children[slot] = listed.release();
    }
    // Frees what found no slot; the attached nodes were released and are not touched.
    list.clear();
    // The rows of the next query replace this one's, so every child lists its own first.
    for (KeywordTreeNode* child : attached) {
        std::vector<NodePtr> found = ListCoOccurring(conn, typeOfList, child);
        if (!found.empty()) AttachCoOccurring(conn, typeOfList, child, found);
    }
    return 0;
}

void CKeyWordsStructureTree::RootsByFileCount(DbConnection* conn, int32_t typeOfList)
{
    roots = ListKeywordsByFileCount(conn, typeOfList);
    // The path starts with the root's own keyword, so that ListCoOccurring leaves it out and
    // children extend it.
    for (auto& root : roots) root->pathSet = PathWith(nullptr, root->keywordId, 64);
}

int32_t CKeyWordsStructureTree::BuildCoOccurrence(int32_t typeOfList)
{
    roots.clear();
    CScopedConnection own(catalogue);
    DbConnection* conn = own.get();
    if (!conn) return 0;
    RootsByFileCount(conn, typeOfList);
    // Only the first root, the one with the most files, is expanded; the others stay without
    // children. When even that one has a single file, the flat list is the result.
    if (roots.empty() || roots.front()->fileCount <= 1) return 0;
    std::vector<NodePtr> found = ListCoOccurring(conn, typeOfList, roots.front().get());
    if (!found.empty()) AttachCoOccurring(conn, typeOfList, roots.front().get(), found);
    return 0;
}

// Gives one node per link, so a keyword on three files appears three times, each time with another
// file id.
std::vector<CKeyWordsStructureTree::NodePtr> CKeyWordsStructureTree::LoadLinks(int32_t typeOfList)
{
    std::vector<NodePtr> links;
    CScopedConnection own(catalogue);
    DbConnection* conn = own.get();
    if (!conn || catalogue->ExecuteSql(conn, kLinks, {SqlArg(typeOfList)}) != 0) return links;
    for (DbRowBlock* row = conn->firstRow; row; row = row->next) {
        links.emplace_back(NewNode(row->Int64(0), row->Text(2)));
        links.back()->fileId = row->Int64(1);
    }
    return links;
}

// Returns how many links have a keyword of the set, and adds the number of links of keywordId to
// outCount unless that keyword is in the set itself. With link keywords 5, 5, 7, 8, 7, set {5} and
// keyword 7 it returns 2 and adds 2. The caller must set outCount to a start value.
int32_t CKeyWordsStructureTree::CountInSet(const std::vector<NodePtr>& links, const CIntPairArray* set,
                                           int64_t keywordId, int32_t* outCount)
{
    int32_t inSet = 0;
    int32_t ofKeyword = 0;
    for (const NodePtr& link : links) {
        if (InSet(set, link->keywordId)) ++inSet;
        if (link->keywordId == keywordId) ++ofKeyword;
    }
    if (outCount && !InSet(set, keywordId)) *outCount += ofKeyword;
    return inSet;
}

// Makes a candidate from the first link of each keyword not yet in seenSet and records it there;
// without a seenSet every link would give one. The score is the number of the keyword's links, or
// 0 for a keyword on the path.
std::vector<CKeyWordsStructureTree::NodePtr> CKeyWordsStructureTree::ListCandidates(const std::vector<NodePtr>& links,
                                                                                     const CIntPairArray* pathSet,
                                                                                     CIntPairArray* seenSet)
{
    std::vector<NodePtr> candidates;
    for (const NodePtr& link : links) {
        if (InSet(seenSet, link->keywordId)) continue;
        int32_t score = 0;
        if (CountInSet(links, pathSet, link->keywordId, &score) <= 0) continue;
        NodePtr candidate(NewNode(link->keywordId, link->keyword));
        candidate->fileId = link->fileId;
        candidate->score = score;
        if (seenSet) AddId(seenSet, link->keywordId);
        candidates.push_back(std::move(candidate));
    }
    SortNodes<CKeywordScoreKey>(candidates, true);
    return candidates;
}

// Fills one level only, unlike AttachCoOccurring. The node's own keyword can be among the
// candidates and is skipped; candidates beyond the last free slot are freed by the clear.
int32_t CKeyWordsStructureTree::AttachCandidates(KeywordTreeNode* node, std::vector<NodePtr>& candidates)
{
    for (NodePtr& candidate : candidates) {
        if (candidate->keywordId == node->keywordId) continue;
        const int32_t slot = FreeChildSlot(node);
        if (slot < 0) break;
        candidate->pathSet = PathWith(node->pathSet, candidate->keywordId, 64);
        node->children[slot] = candidate.release();
    }
    candidates.clear();
    return 0;
}

// Appends the files of the first node with this keyword. The result is the set's whole size,
// including what it held before.
int32_t CKeyWordsStructureTree::CollectFileIds(const std::vector<NodePtr>& fileSets, int64_t keywordId,
                                               CIntPairArray* set)
{
    if (!set) return 0;
    for (const NodePtr& node : fileSets) {
        if (node->keywordId != keywordId) continue;
        for (int32_t i = 0; i < SetSize(node->fileSet); ++i) AddId(set, IdAt(node->fileSet, i));
        break;
    }
    return set->Count();
}

int32_t CKeyWordsStructureTree::BuildFromLinks(int32_t typeOfList)
{
    roots.clear();
    std::vector<NodePtr> links = LoadLinks(typeOfList);
    {
        CScopedConnection own(catalogue);
        if (DbConnection* conn = own.get()) RootsByFileCount(conn, typeOfList);
    }
    if (roots.empty() || roots.front()->fileCount <= 1) return 0;
    KeywordTreeNode* first = roots.front().get();
    CIntPairArray path(5);
    AddId(&path, first->keywordId);
    CIntPairArray seen;
    std::vector<NodePtr> candidates = ListCandidates(links, &path, &seen);
    if (!candidates.empty()) AttachCandidates(first, candidates);
    return 0;
}

// Gives one root per file, without children, holding all keywords of the file in its keywordSet.
// Its keyword id and text are those of the file's first row only. The rows (3,8), (5,8), (3,9),
// keyword before file, give file 8 with {3,5} and file 9 with {3}.
int32_t CKeyWordsStructureTree::BuildFileGroups(int32_t typeOfList)
{
    roots.clear();
    std::vector<NodePtr> files;
    {
        CScopedConnection own(catalogue);
        DbConnection* conn = own.get();
        if (!conn || catalogue->ExecuteSql(conn, kLinksByFile, {SqlArg(typeOfList)}) != 0) return 0;
        for (DbRowBlock* row = conn->firstRow; row; row = row->next) {
            const int64_t fileId = row->Int64(1);
            if (files.empty() || files.back()->fileId != fileId) {
                files.emplace_back(NewNode(row->Int64(0), row->Text(2)));
                files.back()->fileId = fileId;
                files.back()->keywordSet = new CIntPairArray(100);
                files.back()->level = 1;
            }
            AddId(files.back()->keywordSet, row->Int64(0));
        }
    }
    // A file whose keyword set holds another's is placed before it.
    SortNodes<CKeywordSetKey>(files, false);
    roots = std::move(files);
    return 0;
}

// Gives 0 without a connection, when the query fails, or when the type has no links.
int32_t CKeyWordsStructureTree::MaxKeywordsOnOneFile(DbConnection* conn, int32_t typeOfList)
{
    if (!conn || catalogue->ExecuteSql(conn, kMostKeywordsOnOneFile, {SqlArg(typeOfList)}) != 0 || !conn->firstRow)
        return 0;
    return conn->firstRow->Int(0);
}

std::vector<CKeyWordsStructureTree::NodePtr> CKeyWordsStructureTree::ListKeywordsOfFilesWithCount(DbConnection* conn,
                                                                                                   int32_t typeOfList,
                                                                                                   int32_t count)
{
    std::vector<NodePtr> nodes;
    if (!conn || catalogue->ExecuteSql(conn, kKeywordsOfFilesWithCount, {SqlArg(typeOfList), SqlArg(count)}) != 0)
        return nodes;
    for (DbRowBlock* row = conn->firstRow; row; row = row->next) {
        nodes.emplace_back(NewNode(row->Int64(0), row->Text(1)));
        // The level carries the number of links of the file here, not a depth.
        nodes.back()->level = row->Int(2);
    }
    return nodes;
}

std::vector<CKeyWordsStructureTree::NodePtr> CKeyWordsStructureTree::ListKeywordsByName(DbConnection* conn)
{
    std::vector<NodePtr> nodes;
    // The list type is fixed at 0. There is no join with the files, so keywords without pictures
    // are listed too.
    if (!conn || catalogue->ExecuteSql(conn, kKeywordsByName, {SqlArg(0)}) != 0) return nodes;
    for (DbRowBlock* row = conn->firstRow; row; row = row->next) nodes.emplace_back(NewNode(row->Int64(0), row->Text(1)));
    return nodes;
}

void CKeyWordsStructureTree::RemoveKeyword(KeywordTreeNode* node, int64_t keywordId)
{
    if (node && node->keywordSet)
        node->keywordSet->RemoveAll(int32_t(uint32_t(uint64_t(keywordId))), int32_t(uint64_t(keywordId) >> 32));
}

// Keeps the order of the remaining ids and leaves the given set alone. The caller owns the result,
// which is a new empty set even for a null one.
CIntPairArray* CKeyWordsStructureTree::WithoutKeyword(const CIntPairArray* set, int64_t keywordId)
{
    auto* copy = new CIntPairArray(std::max(SetSize(set), 1));
    for (int32_t i = 0; i < SetSize(set); ++i)
        if (IdAt(set, i) != keywordId) AddId(copy, IdAt(set, i));
    return copy;
}

// The pointers are borrowed: the nodes still belong to the given list and must not be deleted
// through the result.
std::vector<KeywordTreeNode*> CKeyWordsStructureTree::NodesSharingFilesWith(const std::vector<NodePtr>& nodes,
                                                                           const std::vector<NodePtr>& fileSets,
                                                                           int64_t keywordId)
{
    CIntPairArray files(64);
    CollectFileIds(fileSets, keywordId, &files);
    std::vector<KeywordTreeNode*> sharing;
    for (const NodePtr& node : nodes)
        if (node->fileSet && node->fileSet->Matches(&files, false)) sharing.push_back(node.get());
    return sharing;
}

// Moves every node that has the first count ids of the reference among its keywords under the
// parent, as long as slots are free. With reference {4,7,9} and count 2, a node with {1,4,7} moves
// and one with {4,9} stays. The result is the number moved.
int32_t CKeyWordsStructureTree::GroupUnder(KeywordTreeNode* parent, std::vector<NodePtr>& nodes,
                                           const CIntPairArray* reference, int32_t count)
{
    // IdAt does not check its index, so a count beyond the reference's size has to be refused
    // here.
    if (!parent || count < 1 || SetSize(reference) < count) return 0;
    int32_t moved = 0;
    for (NodePtr& node : nodes) {
        // The parent may be in the list itself and must not become its own child.
        bool holds = node && node.get() != parent;
        for (int32_t i = 0; holds && i < count; ++i) holds = InSet(node->keywordSet, IdAt(reference, i));
        if (!holds) continue;
        const int32_t slot = FreeChildSlot(parent);
        if (slot < 0) break;
        parent->children[slot] = node.release();
        ++moved;
    }
    // Released nodes leave nulls behind; they are removed only now, because erasing inside the
    // loop would invalidate its iterators.
    nodes.erase(std::remove(nodes.begin(), nodes.end(), nullptr), nodes.end());
    return moved;
}
