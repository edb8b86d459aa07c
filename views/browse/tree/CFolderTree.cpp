/*
 * Sorts folder rows into one tree per medium and adds up their image counts. Each row is copied
 * into a node of its own, which goes under the node one level up whose path equals the row's
 * directory part; trailing separators are dropped on both sides before comparing. A node that
 * finds no parent is discarded at once, so parents have to be added before their children.
 */
#include "views/browse/tree/CFolderTree.h"

#include "catalogue/CatalogTreeNode.h"

#include <strings.h>

#include <cstring>

// Allocates with new and returns the bare pointer, so the caller has to delete the copy. A field
// added to the struct must be added here too, or copies carry its default.
FolderTreeNode* FolderTreeNode::CopyWithoutChildren() const
{
    auto* copy = new FolderTreeNode();
    std::memcpy(copy->name, name, sizeof(name));
    copy->mediumId = mediumId;
    copy->folderId = folderId;
    copy->depth = depth;
    copy->expanded = expanded;
    copy->mediumRoot = mediumRoot;
    copy->minimumDepth = minimumDepth;
    copy->maximumDepth = maximumDepth;
    copy->selected = selected;
    copy->mediumActive = mediumActive;
    copy->color = color;
    copy->hover = hover;
    copy->triangleX = triangleX;
    copy->imageTotal = imageTotal;
    return copy;
}

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string WithoutTrailingSeparators(std::string text)
{
    while (!text.empty() && IsSeparator(text.back())) text.pop_back();
    return text;
}

enum class Match { Exact, IgnoringCase };

bool SamePath(const std::string& a, const std::string& b, Match match)
{
    return match == Match::Exact ? a == b : strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Searches depth first and moves child only on success, so after a failed pass the caller still
// holds it and can search again. A node exactly one level above child is compared but not searched
// further down.
FolderTreeNode* Attach(FolderTreeNode* parent, std::unique_ptr<FolderTreeNode>& child, const std::string& parentPath,
                       Match match)
{
    if (!parent) return nullptr;
    if (child->depth == parent->depth + 1) {
        if (!SamePath(parentPath, WithoutTrailingSeparators(parent->name), match)) return nullptr;
        parent->children.push_back(std::move(child));
        return parent->children.back().get();
    }
    for (auto& below : parent->children)
        if (FolderTreeNode* attached = Attach(below.get(), child, parentPath, match)) return attached;
    return nullptr;
}

}  // namespace

std::string CFolderTree::ParentPath(const char* path)
{
    // "C:\Pics\2020\" loses its last separator, is cut at the one before 2020 and gives "C:\Pics".
    // "/home" is cut at position 0 and gives an empty string, which is also what "/" becomes once
    // trimmed.
    std::string text = WithoutTrailingSeparators(path ? path : "");
    size_t cut = text.find_last_of("/\\");
    if (cut == std::string::npos) return std::string();
    return WithoutTrailingSeparators(text.substr(0, cut));
}

FolderTreeNode* CFolderTree::AttachChild(FolderTreeNode* parent, std::unique_ptr<FolderTreeNode>& child,
                                         const char* parentPath)
{
    if (!parent || !child) return nullptr;
    const std::string wanted = WithoutTrailingSeparators(parentPath ? parentPath : "");
    // Paths on this system tell letter case apart: a folder whose path matches exactly wins
    // over one that differs only in case.
    if (FolderTreeNode* attached = Attach(parent, child, wanted, Match::Exact)) return attached;
    return Attach(parent, child, wanted, Match::IgnoringCase);
}

void CFolderTree::AddNode(const CatalogTreeNode* node, int32_t minimumDepth, int32_t maximumDepth)
{
    if (!node) return;
    if (lastRootIndex < 0) lastRootIndex = 0;
    if (int32_t(roots.size()) <= lastRootIndex) roots.resize(size_t(lastRootIndex) + 1);

    auto made = std::make_unique<FolderTreeNode>();
    std::memcpy(made->name, node->name, sizeof(made->name));
    made->name[sizeof(made->name) - 1] = '\0';
    made->mediumId = node->mediumId;
    made->folderId = node->folderId;
    made->depth = node->depth;
    made->expanded = node->expanded;
    made->mediumRoot = node->zeroField;
    made->minimumDepth = minimumDepth;
    made->maximumDepth = maximumDepth;
    made->mediumActive = node->active;
    made->color = node->color;
    made->imageTotal = node->imageCount;

    std::unique_ptr<FolderTreeNode>& root = roots[size_t(lastRootIndex)];
    // The first node after BeginRoot becomes the root whatever its path; later ones must find a
    // parent below it.
    if (beginRoot && !root) {
        root = std::move(made);
    } else if (root) {
        AttachChild(root.get(), made, ParentPath(made->name).c_str());   // unattached: discarded
    }
    beginRoot = false;
}

FolderTreeNode* CFolderTree::GetRoot(int32_t index)
{
    if (index < 0 || index >= int32_t(roots.size())) return nullptr;
    return roots[size_t(index)].get();
}

void CFolderTree::BeginRoot()
{
    beginRoot = true;
    ++lastRootIndex;
    if (int32_t(roots.size()) <= lastRootIndex) roots.resize(size_t(lastRootIndex) + 1);
}

int32_t CFolderTree::GetLastRootIndex() { return lastRootIndex; }

int64_t CFolderTree::SumSubtree(FolderTreeNode* node)
{
    if (!node) return 0;
    // A node's own count is replaced by its subtree's: own 3 with subfolders of 4 and 5 becomes
    // 12, and the parent then adds that 12.
    int64_t total = node->imageTotal;
    for (auto& child : node->children) total += SumSubtree(child.get());
    node->imageTotal = total;
    return total;
}

int64_t CFolderTree::SumRoot(int32_t index) { return SumSubtree(GetRoot(index)); }

bool CFolderTree::SumAll()
{
    for (int32_t i = 0; i <= lastRootIndex; ++i) SumRoot(i);
    return true;
}
