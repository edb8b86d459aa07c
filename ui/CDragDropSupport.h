// OLE drag and drop for one window: a drop target that takes files dragged from other programs
// and the program's own drag record dragged inside the program, a drop source and a data
// object for starting a drag, and the support object that registers the window and starts
// drags. COM and OLE must be started on the thread.
//
// The drag record crosses only inside this process. It names its source by a token that the
// receiving side looks up among the live support objects, never by a pointer, and the target
// accepts a block only when its size and marker are the record's own.
#pragma once

#include "platform/Shell.h"

#include <cstddef>
#include <cstdint>

class CObjectList;
class UControl;

// The record an internal drag carries, in a fixed 49-byte global block.
struct DragPayload
{
    static constexpr uint32_t kMarker = 0x44585654;   // "TVXD"
    static constexpr size_t kBlockSize = 49;

    int32_t value;          // the dragged item's identifier; never 0
    uint32_t marker;        // kMarker
    uint64_t sourceToken;   // the support object that started the drag (CDragDropSupport::FindClient)
    int32_t itemIndex;      // 0 when sent; the target writes the index under the cursor
    uint8_t reserved[28];
};
static_assert(sizeof(DragPayload) == 48);
static_assert(offsetof(DragPayload, sourceToken) == 8);
static_assert(offsetof(DragPayload, itemIndex) == 16);

// What the window that uses the support object answers.
class CDragDropClient
{
public:
    static constexpr int32_t kHitDrop = 1;
    static constexpr int32_t kHitDragOver = 2;

    virtual ~CDragDropClient();
    virtual HWND GetDragDropWindow() = 0;
    // mode kHitDrop or kHitDragOver; point = screen y << 16 | x; the item under it in
    // itemIndex (-1 for none). A negative result refuses.
    virtual int32_t DragHitTest(int32_t mode, LPARAM point, int32_t* itemIndex) = 0;
    // Takes over the list of full paths.
    virtual void OnFilesDropped(CObjectList* paths, int32_t hitResult, int32_t reserved) = 0;
    virtual void OnPayloadDropped(const DragPayload& payload) = 0;
};

class CDragDropSupport;

class CDropTarget final : public IDropTarget
{
public:
    explicit CDropTarget(CDragDropClient* client);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

    // Ctrl and Shift: link (never taken); Ctrl: copy; Shift: move; none: move, else copy.
    static DWORD ChooseEffect(bool accept, DWORD keyState, DWORD allowed);
    int32_t GetItemIndex() const { return itemIndex; }

private:
    ~CDropTarget() = default;
    bool DropFiles(IDataObject* data, POINTL pt);
    bool DropPayload(IDataObject* data);

    ULONG references = 1;
    bool accept = false;
    CDragDropClient* client;
    int32_t itemIndex = -1;
};

class CDropSource final : public IDropSource
{
public:
    explicit CDropSource(CDragDropClient* client);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

private:
    ~CDropSource() = default;
    ULONG references = 1;
    CDragDropClient* client;
};

class CDragDataObject final : public IDataObject
{
public:
    explicit CDragDataObject(CDragDropSupport* support);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // CF_TEXT: the stored block, held for the caller by a reference on this object (release
    // the medium with ReleaseStgMedium; the block itself stays the source's).
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advise) override;

private:
    ~CDragDataObject() = default;
    ULONG references = 1;
    CDragDropSupport* support;
    FORMATETC format{};
    STGMEDIUM medium{};
};

class CDragDropSupport
{
public:
    CDragDropSupport(CDragDropClient* client, bool mayAcceptDrops, bool mayStartDrags);
    CDragDropSupport(HWND window, bool mayAcceptDrops, bool mayStartDrags);
    CDragDropSupport(const CDragDropSupport&) = delete;
    CDragDropSupport& operator=(const CDragDropSupport&) = delete;
    virtual ~CDragDropSupport();

    // Drags the record with the value; 0 for a value of 0, else DoDragDrop's result.
    virtual HRESULT StartDrag(int32_t value);

    // The live support object's client by the token a drag record carries; null when that
    // object is gone.
    static CDragDropClient* FindClient(uint64_t token);
    uint64_t GetToken() const { return token; }
    bool IsRegistered() const { return registered; }

private:
    void Init(bool mayAcceptDrops, bool mayStartDrags);

    CDragDropClient* client = nullptr;
    HWND window = nullptr;
    CDragDataObject* dataObject = nullptr;
    CDropSource* source = nullptr;
    CDropTarget* target = nullptr;
    bool mayAcceptDrops = false;
    bool mayStartDrags = false;
    bool registered = false;
    uint64_t token = 0;
};
