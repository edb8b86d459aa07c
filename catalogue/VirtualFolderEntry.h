// One virtual folder of the catalogue as ListVirtualFolders hands it out.
#pragma once

#include <cstdint>

struct VirtualFolderEntry
{
    static constexpr int kNameSize = 1024;
    int64_t id;
    int32_t num;         // the stored image count (see UpdateVirtualFolderCount)
    int32_t aktiviert;
    char foldername[kNameSize];   // a longer name is cut
};
