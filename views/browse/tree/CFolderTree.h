// Turns the catalogue's flat folder rows into one tree per medium: each folder hangs under the
// folder one level up whose path is its parent directory, and after the build every node
// carries the image count of its whole subtree. The tree view builds one per reload.
//
// Calling order of one build: per medium BeginRoot, then AddNode for its folders by ascending
// depth; after the last medium SumAll once (summing twice would count subtrees again).
#pragma once

#include "views/browse/tree/FolderTreeNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CatalogTreeNode;

class CFolderTree
{
public:
    CFolderTree() = default;
    CFolderTree(const CFolderTree&) = delete;
    CFolderTree& operator=(const CFolderTree&) = delete;
    virtual ~CFolderTree() = default;

    // Copies the catalogue node into the tree; a null node or one that finds no parent adds
    // nothing. The node's root mark and medium-active field are the caller's.
    virtual void AddNode(const CatalogTreeNode* node, int32_t minimumDepth, int32_t maximumDepth);
    // Null for an empty entry or an index out of range.
    virtual FolderTreeNode* GetRoot(int32_t index);
    // Starts the next medium: the next added node becomes its root.
    virtual void BeginRoot();
    // -1 for an empty tree.
    virtual int32_t GetLastRootIndex();
    virtual int64_t SumRoot(int32_t index);
    virtual bool SumAll();

    // Hangs child below parent or one of its descendants whose path is parentPath; the
    // attached child or null (then the caller still owns it).
    static FolderTreeNode* AttachChild(FolderTreeNode* parent, std::unique_ptr<FolderTreeNode>& child,
                                       const char* parentPath);
    static int64_t SumSubtree(FolderTreeNode* node);
    // The folder part of a path: up to, not including, its last separator, with any
    // separators it ends in dropped (so "/" and "C:\" match the folders right below them).
    static std::string ParentPath(const char* path);

private:
    // One medium per entry: the catalogue may hold any number of media.
    std::vector<std::unique_ptr<FolderTreeNode>> roots;
    int32_t lastRootIndex = -1;
    bool beginRoot = false;
};
