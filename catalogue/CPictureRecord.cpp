/*
 * Makes deep copies of picture records, frees their buffers, and wraps a copy together with a text
 * in a holder. Copying goes through CopyPictureRecord, whose rules decide which parts follow the
 * source and which are cut, replaced or left at zero. The holder builds its record that way, and
 * its clone goes through the same constructor. A buffer that cannot be allocated leaves a null
 * pointer, and a zero length where the record keeps one, while the rest of the copy is still
 * delivered. Buffers are freed with delete[], so whoever fills a record must allocate them with
 * new[].
 */
#include "catalogue/CPictureRecord.h"

#include "core/CStringObject.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The size is in bytes, not in elements of T. Null comes back for a null source, for size 0 and
// for a failed allocation, so callers need only test the result.
template <typename T> T* CopyBuffer(const T* source, size_t bytes)
{
    if (!source || bytes == 0)
        return nullptr;
    auto* copy = new (std::nothrow) uint8_t[bytes];
    if (copy)
        std::memcpy(copy, source, bytes);
    return reinterpret_cast<T*>(copy);
}

// A terminated copy of the first `length` characters (the source may hold no terminator).
char* CopyText(const char* source, size_t length)
{
    if (!source)
        return nullptr;
    // One extra byte holds the terminator. A length of 0 therefore gives an empty string and not
    // null.
    auto* copy = new (std::nothrow) char[length + 1];
    if (copy) {
        std::memcpy(copy, source, length);
        copy[length] = 0;
    }
    return copy;
}
}

// Leaves the record itself and its next pointer alone, so a list can still walk on. Because the
// pointers are cleared, a second call does no harm: delete[] on null does nothing.
void CPictureRecord::FreeBuffers(CPictureRecord* record)
{
    if (!record)
        return;
    delete[] record->pixels;
    delete[] record->path;
    delete[] record->blockD;
    // CopyBuffer allocates this raster as an array of bytes, and delete[] must see the same type
    // that new[] used.
    delete[] reinterpret_cast<uint8_t*>(record->rasterA);
    delete[] record->rasterB;
    delete[] record->rasterC;
    delete[] record->folderText;
    delete[] record->extraText;
    record->pixels = nullptr;
    record->pixelBytes = 0;
    record->path = nullptr;
    record->pathLength = 0;
    record->blockD = nullptr;
    record->rasterA = nullptr;
    record->rasterB = nullptr;
    record->rasterC = nullptr;
    record->folderText = nullptr;
    record->folderTextLength = 0;
    record->extraText = nullptr;
    record->extraTextLength = 0;
}

// The caller owns the result and must call FreeBuffers before deleting it. Null means only that
// the record itself could not be allocated; a missing buffer has to be tested for separately.
CPictureRecord* CopyPictureRecord(const CPictureRecord& source, const PictureCopyRules& rules)
{
    auto* copy = new (std::nothrow) CPictureRecord;
    if (!copy)
        return nullptr;
    copy->findData.dwFileAttributes = source.findData.dwFileAttributes;
    copy->findData.ftCreationTime = source.findData.ftCreationTime;
    copy->findData.ftLastAccessTime = source.findData.ftLastAccessTime;
    copy->findData.ftLastWriteTime = source.findData.ftLastWriteTime;
    copy->findData.nFileSizeHigh = source.findData.nFileSizeHigh;
    copy->findData.nFileSizeLow = source.findData.nFileSizeLow;
    if (rules.firstReservedWord)
        copy->findData.dwReserved0 = source.findData.dwReserved0;
    std::memcpy(copy->findData.cFileName, source.findData.cFileName, sizeof copy->findData.cFileName);
    // Forces a terminator even if the source had none, so that later string comparisons of the
    // name stay inside the array.
    copy->findData.cFileName[sizeof copy->findData.cFileName - 1] = 0;
    std::memcpy(copy->findData.cAlternateFileName, source.findData.cAlternateFileName,
                sizeof copy->findData.cAlternateFileName);

    // Without keepKind a copy always counts as a file: a folder start, kind 2, would become kind
    // 1.
    copy->kind = rules.keepKind ? source.kind : uint8_t(CPictureRecord::kFile);
    // A kept pointer still leads into the chain of the source. The copy does not own that
    // neighbour.
    copy->next = rules.keepNext ? source.next : nullptr;
    copy->width = source.width;
    copy->height = source.height;
    copy->markFlag = source.markFlag;
    copy->storePosition = source.storePosition;
    copy->extraValue = source.extraValue;
    copy->extraValue2 = source.extraValue2;
    copy->folderNumber = source.folderNumber;
    copy->fileNumber = source.fileNumber;
    copy->entryValue = source.entryValue;
    copy->blockDTag = 0;
    copy->measureA = source.measureA;
    copy->measureB = source.measureB;
    copy->measureC = source.measureC;
    copy->measureE = source.measureE;
    copy->flagE = source.flagE;
    copy->measureD = source.measureD;
    copy->flagF = source.flagF;
    std::memcpy(copy->block432, source.block432, sizeof copy->block432);
    copy->headerA = source.headerA;
    std::memcpy(copy->block600, source.block600, sizeof copy->block600);
    copy->headerB = source.headerB;
    std::memcpy(copy->block300A, source.block300A, sizeof copy->block300A);
    copy->headerC = source.headerC;
    std::memcpy(copy->block300B, source.block300B, sizeof copy->block300B);
    copy->tailA = source.tailA;
    copy->tailB = source.tailB;
    copy->tailFlagA = source.tailFlagA;
    copy->tailFlagB = source.tailFlagB;
    copy->rotation = source.rotation;
    copy->valueG = source.valueG;
    copy->valueH = source.valueH;
    copy->valueI = source.valueI;
    copy->sampleId = source.sampleId;
    std::memcpy(copy->sampleRect, source.sampleRect, sizeof copy->sampleRect);
    copy->hits.Assign(source.hits);
    copy->valueJ = source.valueJ;
    copy->valueK = source.valueK;
    copy->flagG = source.flagG;
    // Without the matching rule, this value and the holder value stay at the zero of a new record.
    if (rules.copyListValue)
        copy->listValue = source.listValue;
    if (rules.copyHolderValue)
        copy->holderValue = source.holderValue;

    if (source.pixelBytes > 0 && source.pixels) {
        // With the holder's limit of 0xC000, 60000 source bytes are cut to 49152, which is 16384
        // pixels of 3 bytes. Width and height keep their source values, so readers must go by
        // pixelBytes.
        const uint32_t bytes = std::min(source.pixelBytes, rules.pixelLimit);
        copy->pixels = CopyBuffer(source.pixels, bytes);
        // A failed allocation sets the length to 0 as well, which makes CarriesPicture return
        // false.
        copy->pixelBytes = copy->pixels ? bytes : 0;
    }
    // The size is fixed and the source carries no length for this block, so a non-null source
    // block must have at least kBlockDBytes bytes.
    copy->blockD = CopyBuffer(source.blockD, CPictureRecord::kBlockDBytes);
    copy->rasterA = CopyBuffer(source.rasterA, size_t(std::max(rules.rasterABytes, 0)));
    copy->rasterB = CopyBuffer(source.rasterB, size_t(std::max(rules.rasterBCBytes, 0)));
    copy->rasterC = CopyBuffer(source.rasterC, size_t(std::max(rules.rasterBCBytes, 0)));

    // The path's length counts its terminator; the copy reads no byte beyond it.
    if (rules.copyPath && source.path && source.pathLength > 0) {
        // For "/a/" pathLength is 4: three characters are copied and CopyText adds the terminator.
        // Subtracting 1 cannot underflow, because a length of 0 was excluded above.
        copy->path = CopyText(source.path, source.pathLength - 1);
        copy->pathLength = copy->path ? source.pathLength : 0;
    }
    // With copyFolderText the override is ignored, even if the source has no text. The source text
    // is measured by its stored length, with a negative one taken as 0, whereas the override must
    // be terminated for strlen.
    const char* folderText = rules.copyFolderText ? source.folderText : rules.folderTextOverride;
    const size_t folderLength = !folderText                ? 0
                                : rules.copyFolderText     ? size_t(std::max(source.folderTextLength, 0))
                                                           : std::strlen(folderText);
    if (folderText) {
        copy->folderText = CopyText(folderText, folderLength);
        // Unlike pathLength, this length leaves out the terminator.
        copy->folderTextLength = copy->folderText ? int32_t(folderLength) : 0;
    }
    if (rules.copyExtraText && source.extraText && source.extraTextLength > 0) {
        copy->extraText = CopyText(source.extraText, size_t(source.extraTextLength));
        copy->extraTextLength = copy->extraText ? source.extraTextLength : 0;
    }
    return copy;
}

namespace
{
const PictureCopyRules kHolderRules{CPictureRecordHolder::kPixelLimit,
                                    CPictureRecordHolder::kRasterABytes,
                                    CPictureRecordHolder::kRasterBCBytes,
                                    true,
                                    false,
                                    nullptr,
                                    true,
                                    true,
                                    true,
                                    false,
                                    false,
                                    true};
}

// Copies the record and leaves the source with the caller. A null source gives a holder without a
// record.
CPictureRecordHolder::CPictureRecordHolder(const CPictureRecord* source)
{
    if (source)
        record = CopyPictureRecord(*source, kHolderRules);
}

CPictureRecordHolder::~CPictureRecordHolder()
{
    // The buffers must go first, because the destructor of the record does not free them and their
    // pointers are lost with it.
    CPictureRecord::FreeBuffers(record);
    delete record;
    delete text;
}

// The holder keeps ownership, so the pointer is valid only as long as the holder lives. It can be
// null.
CPictureRecord* CPictureRecordHolder::GetRecord()
{
    return record;
}

CPictureRecordHolder* CPictureRecordHolder::Clone()
{
    auto* clone = new CPictureRecordHolder(record);
    // Cuts the clone off from any chain that the copied record was part of.
    if (clone->record)
        clone->record->next = nullptr;
    // Without a text the clone gets none either; its GetText creates an empty one when asked.
    if (text)
        clone->SetText(text->CStr());
    return clone;
}

// An existing text object is changed in place, so a pointer obtained earlier from GetText stays
// valid and shows the new text. Null counts as empty text.
void CPictureRecordHolder::SetText(const char* newText)
{
    if (text)
        *text = CStringObject(newText ? newText : "");
    else
        text = new CStringObject(newText ? newText : "");
}

// The holder keeps ownership of the returned object and deletes it in its destructor.
CStringObject* CPictureRecordHolder::GetText()
{
    if (!text)
        text = new CStringObject("");
    return text;
}
