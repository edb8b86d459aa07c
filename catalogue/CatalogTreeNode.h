// One medium or folder of the catalogue tree, as the catalogue's lists hand it out.
#pragma once

#include <cstdint>

struct CatalogTreeNode
{
    char name[512];       // medium root path or folder path (cut to fit, NUL-terminated)
    int64_t mediumId;
    int64_t folderId;     // 0 for a medium node
    int32_t depth;        // 0 for a medium node
    int32_t zeroField;    // always 0 from the catalogue
    int32_t expanded;     // folder.aufgeklappt
    int32_t active;       // medien.aktiviert for a medium node
    int32_t color;        // folder.color (folders listed by depth only)
    int64_t imageCount;   // folder.numimages
};
