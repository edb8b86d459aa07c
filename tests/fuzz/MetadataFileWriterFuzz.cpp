// The metadata dialog's write-back over arbitrary bytes: the new file made of a damaged JPEG
// file with a few ticked texts, and that new file read back the same way.
#include "views/organise/metadata/CMetadataFileWriter.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::unique_ptr<IptcPresetRecord> record = [] {
        auto r = std::make_unique<IptcPresetRecord>();
        std::snprintf(r->caption_abstract, sizeof r->caption_abstract, "%s", "Ebbe am Strand");
        std::snprintf(r->keywords, sizeof r->keywords, "%s", "Strand, Möwe");
        r->editFlags[1] = r->editFlags[16] = 1;
        return r;
    }();
    const std::vector<uint8_t> original(data, data + size);
    std::vector<uint8_t> updated;
    if (CMetadataFileWriter::BuildFile(original, *record, updated)) {
        std::vector<uint8_t> again;
        CMetadataFileWriter::BuildFile(updated, *record, again);
    }
    return 0;
}
