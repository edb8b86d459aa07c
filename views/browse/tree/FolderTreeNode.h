// One folder of the catalogue tree as the tree view shows it: the catalogue's folder row plus
// the display state the view keeps on it (expanded, selected, hovered, where its triangle was
// drawn) and its subfolders in the catalogue's order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct FolderTreeNode
{
    char name[512] = {};          // the folder's full path as stored in the catalogue
    int64_t mediumId = 0;
    int64_t folderId = 0;
    int32_t depth = 0;
    int32_t expanded = 0;         // folder.aufgeklappt
    int32_t mediumRoot = 0;       // 1 for the top node of a medium
    int32_t minimumDepth = 0;
    int32_t maximumDepth = 0;
    int32_t selected = 0;
    int32_t mediumActive = 0;     // medien.aktiviert
    int32_t color = 0;            // COLORREF, 0 = none
    int32_t hover = 0;
    int32_t triangleX = 0;
    int64_t imageTotal = 0;       // own images, after summing the whole subtree's
    std::vector<std::unique_ptr<FolderTreeNode>> children;

    // A copy of the fields without the subfolders: what travels with a message to a dialog.
    FolderTreeNode* CopyWithoutChildren() const;
};
