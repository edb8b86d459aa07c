// The table of resources embedded in the program, generated at build time from the files
// under resources/<type>/<name>.<ext> (see resources/README.md).
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedResource {
    uint16_t typeId;           // Windows resource type number (RT_BITMAP = 2, ...), 0 for a text type
    const char* typeName;      // text type in upper case ("BINARY"), null for a numbered type
    uint16_t id;               // resource number, 0 for a named resource
    const char* name;          // resource name in upper case, null for a numbered resource
    const unsigned char* data; // the file's bytes, followed by one NUL byte not counted in size
    size_t size;
};

// All embedded resources; count receives their number.
const EmbeddedResource* TovixEmbeddedResources(size_t* count);
