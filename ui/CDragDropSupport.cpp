/*
 * Connects windows to OLE drag and drop, both as targets and as sources. A CDragDropSupport
 * registers a drop target for its window, holds a drop source, or both, as its two flags ask.
 * StartDrag packs a number into a marked record, offers it as CF_TEXT and waits until the drag
 * ends; the target that receives it checks the record and passes it to its client, while dropped
 * files arrive there as a list of paths. The record carries the token of its support object, which
 * FindClient turns back into a client for as long as that object lives. OLE must be initialised on
 * the thread before a target is registered.
 */
#include "ui/CDragDropSupport.h"

#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "platform/Window.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

// Guards both the map and the token counter.
std::mutex g_supportsMutex;
std::map<uint64_t, CDragDropClient*> g_supports;   // live support objects by token
// Raised before use, so the first token is 1.
uint64_t g_nextToken = 0;

FORMATETC FormatOf(UINT clipboardFormat)
{
    // Asks for the whole content (index -1) in a global memory block, the one medium this code
    // reads and offers.
    return FORMATETC{static_cast<CLIPFORMAT>(clipboardFormat), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

LPARAM PackScreenPoint(POINTL pt)
{
    // The layout is that of a mouse message: y in the high word, x in the low one. The point 300,
    // 200 gives 0x00C8012C. Negative coordinates, as on a screen left of the main one, survive as
    // 16-bit two's complement, so the reader must take the words as signed.
    return static_cast<LPARAM>((static_cast<uint32_t>(pt.y & 0xFFFF) << 16) | static_cast<uint32_t>(pt.x & 0xFFFF));
}

}  // namespace

CDragDropClient::~CDragDropClient() = default;

// --- drop target -------------------------------------------------------------------------------

CDropTarget::CDropTarget(CDragDropClient* client) : client(client) {}

HRESULT CDropTarget::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        // COM requires a reference for each interface handed out; the receiver gives it back with
        // Release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDropTarget::AddRef() { return ++references; }

ULONG CDropTarget::Release()
{
    const ULONG left = --references;
    // The object frees itself with its last reference, so it must be created with new and not be
    // used after the final Release.
    if (left == 0) delete this;
    return left;
}

// Ctrl asks for a copy and Shift for a move. Both together mean a link, which is refused. Without
// either key a move is preferred to a copy, as far as the source allows them.
DWORD CDropTarget::ChooseEffect(bool accept, DWORD keyState, DWORD allowed)
{
    if (!accept) return DROPEFFECT_NONE;
    const bool control = keyState & MK_CONTROL;
    const bool shift = keyState & MK_SHIFT;
    if (control || shift) {
        const DWORD chosen = control && shift ? DROPEFFECT_LINK : control ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        return (chosen & allowed) && chosen != DROPEFFECT_LINK ? chosen : DROPEFFECT_NONE;
    }
    if (allowed & DROPEFFECT_MOVE) return DROPEFFECT_MOVE;
    if (allowed & DROPEFFECT_COPY) return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
}

HRESULT CDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL, DWORD* effect)
{
    FORMATETC files = FormatOf(CF_HDROP);
    FORMATETC text = FormatOf(CF_TEXT);
    // Asks for the formats without fetching data. The answer is kept because DragOver gets no data
    // object. Any text passes at this stage; whether it is a drag record shows in DropPayload.
    accept = data && (data->QueryGetData(&files) == S_OK || data->QueryGetData(&text) == S_OK);
    if (effect) *effect = ChooseEffect(accept, keyState, *effect);
    return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD keyState, POINTL pt, DWORD* effect)
{
    const DWORD chosen = ChooseEffect(accept, keyState, effect ? *effect : DROPEFFECT_NONE);
    if (chosen != DROPEFFECT_NONE && client) {
        // Reset before each hit test, so a client that sets nothing means there is no item under
        // the pointer.
        itemIndex = -1;
        client->DragHitTest(CDragDropClient::kHitDragOver, PackScreenPoint(pt), &itemIndex);
    }
    // Shows a copy for whichever effect was chosen, which suits StartDrag, as it allows a copy
    // alone. Without an item the drop is refused.
    if (effect) *effect = chosen != DROPEFFECT_NONE && itemIndex != -1 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT CDropTarget::DragLeave()
{
    accept = false;
    return S_OK;
}

HRESULT CDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect)
{
    const DWORD chosen = ChooseEffect(accept, keyState, effect ? *effect : DROPEFFECT_NONE);
    if (effect) *effect = chosen;
    if (!data) return E_INVALIDARG;
    // Files go first; the record is tried when the data holds no file list.
    if (!DropFiles(data, pt)) DropPayload(data);
    accept = false;
    return S_OK;
}

bool CDropTarget::DropFiles(IDataObject* data, POINTL pt)
{
    FORMATETC files = FormatOf(CF_HDROP);
    // True means that the data held a file list, even when the client turned it down, so that Drop
    // does not go on to look for a record.
    STGMEDIUM medium{};
    if (data->GetData(&files, &medium) != S_OK) return false;
    auto drop = reinterpret_cast<HDROP>(medium.hGlobal);
    // The index 0xFFFFFFFF makes DragQueryFileA return the number of files.
    const UINT count = drop ? DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) : 0;
    int32_t index = -1;
    // A negative hit refuses the files; any other value is passed on to OnFilesDropped.
    const int32_t hit = client ? client->DragHitTest(CDragDropClient::kHitDrop, PackScreenPoint(pt), &index) : -1;
    if (count > 0 && hit >= 0 && client) {
        auto* paths = new CObjectList();
        for (UINT i = 0; i < count; ++i) {
            char path[MAX_PATH * 4] = {};
            DragQueryFileA(drop, i, path, sizeof path);
            paths->Add(new CStringObject(path), 0, 0);
        }
        client->OnFilesDropped(paths, hit, 0);
    }
    // Released after the paths were copied, as the drop handle points into this medium.
    ReleaseStgMedium(&medium);
    return true;
}

bool CDropTarget::DropPayload(IDataObject* data)
{
    FORMATETC text = FormatOf(CF_TEXT);
    if (data->QueryGetData(&text) != S_OK) return false;
    STGMEDIUM medium{};
    if (data->GetData(&text, &medium) != S_OK) return false;
    DragPayload payload{};
    bool valid = false;
    // Only a block of the record's own size and marker is read as a record.
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal && GlobalSize(medium.hGlobal) == DragPayload::kBlockSize) {
        if (const void* bytes = GlobalLock(medium.hGlobal)) {
            std::memcpy(&payload, bytes, sizeof payload);
            GlobalUnlock(medium.hGlobal);
            // A value of 0 counts as no record, in line with StartDrag, which never drags 0.
            valid = payload.marker == DragPayload::kMarker && payload.value != 0;
        }
    }
    ReleaseStgMedium(&medium);
    if (!valid) return false;
    // The record arrives with the source's index of 0; the item found by the last DragOver takes
    // its place.
    payload.itemIndex = itemIndex;
    if (client) client->OnPayloadDropped(payload);
    return true;
}

// --- drop source -------------------------------------------------------------------------------

CDropSource::CDropSource(CDragDropClient* client) : client(client) {}

HRESULT CDropSource::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDropSource) {
        *object = static_cast<IDropSource*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDropSource::AddRef() { return ++references; }

ULONG CDropSource::Release()
{
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
}

HRESULT CDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    if (escapePressed) return DRAGDROP_S_CANCEL;
    // Letting go of the left button drops. Escape is tested first, so it wins when both happen
    // together.
    if (!(keyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
    return S_OK;
}

// Leaves the choice of cursor to OLE.
HRESULT CDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// --- data object -------------------------------------------------------------------------------

CDragDataObject::CDragDataObject(CDragDropSupport* support) : support(support) {}

HRESULT CDragDataObject::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDragDataObject::AddRef() { return ++references; }

ULONG CDragDataObject::Release()
{
    if (references > 0) --references;
    const ULONG left = references;
    if (left < 1) delete this;
    return left;
}

HRESULT CDragDataObject::GetData(FORMATETC* requested, STGMEDIUM* out)
{
    if (!requested || !out) return E_INVALIDARG;
    if (requested->cfFormat != CF_TEXT || medium.tymed != TYMED_HGLOBAL) return E_UNEXPECTED;
    *out = medium;
    // The block stays ours: the caller's release of the medium drops this reference instead.
    AddRef();
    // ReleaseStgMedium calls Release on this object instead of freeing the block, which balances
    // the AddRef above.
    out->pUnkForRelease = static_cast<IDataObject*>(this);
    return S_OK;
}

HRESULT CDragDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT CDragDataObject::QueryGetData(FORMATETC* requested)
{
    // Denying CF_HDROP is what sends the program's own drags past DropFiles and on to DropPayload.
    return requested && requested->cfFormat == CF_TEXT ? S_OK : DV_E_FORMATETC;
}

HRESULT CDragDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return E_NOTIMPL; }

HRESULT CDragDataObject::SetData(FORMATETC* newFormat, STGMEDIUM* newMedium, BOOL)
{
    if (!newFormat || !newMedium) return E_INVALIDARG;
    format = *newFormat;
    // Keeps the handle, not a copy of the block, and ignores the flag that would pass ownership;
    // StartDrag frees the block itself.
    medium = *newMedium;
    return S_OK;
}

HRESULT CDragDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC**) { return STG_E_UNKNOWN; }
HRESULT CDragDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return E_NOTIMPL; }
HRESULT CDragDataObject::DUnadvise(DWORD) { return E_NOTIMPL; }
HRESULT CDragDataObject::EnumDAdvise(IEnumSTATDATA**) { return E_NOTIMPL; }

// --- support object ----------------------------------------------------------------------------

CDragDropSupport::CDragDropSupport(CDragDropClient* windowObject, bool acceptDrops, bool startDrags)
    : client(windowObject), window(windowObject ? windowObject->GetDragDropWindow() : nullptr)
{
    Init(acceptDrops, startDrags);
}

CDragDropSupport::CDragDropSupport(HWND windowHandle, bool acceptDrops, bool startDrags) : window(windowHandle)
{
    Init(acceptDrops, startDrags);
}

void CDragDropSupport::Init(bool acceptDrops, bool startDrags)
{
    mayAcceptDrops = acceptDrops;
    mayStartDrags = startDrags;
    {
        std::lock_guard lock(g_supportsMutex);
        token = ++g_nextToken;
        g_supports[token] = client;
    }
    if (mayAcceptDrops) {
        target = new CDropTarget(client);
        // A strong external lock keeps the target alive while it is registered; the destructor
        // takes it off again.
        CoLockObjectExternal(target, TRUE, TRUE);
        // Remembered so that the destructor revokes only a registration that succeeded.
        registered = RegisterDragDrop(window, target) == S_OK;
    }
    if (mayStartDrags) source = new CDropSource(client);
}

CDragDropSupport::~CDragDropSupport()
{
    {
        std::lock_guard lock(g_supportsMutex);
        // The token goes first, so FindClient no longer finds this client while the rest is taken
        // down.
        g_supports.erase(token);
    }
    if (target) {
        // The order mirrors Init in reverse: revoke, unlock, then give up the own reference.
        if (registered) RevokeDragDrop(window);
        CoLockObjectExternal(target, FALSE, TRUE);
        target->Release();
    }
    if (source) source->Release();
    if (dataObject) dataObject->Release();
}

CDragDropClient* CDragDropSupport::FindClient(uint64_t token)
{
    // The lock covers the look-up alone; the caller must make sure the client lives as long as it
    // uses the pointer.
    std::lock_guard lock(g_supportsMutex);
    auto it = g_supports.find(token);
    return it != g_supports.end() ? it->second : nullptr;
}

HRESULT CDragDropSupport::StartDrag(int32_t value)
{
    // No drag is started for 0, which DropPayload would reject, and the result equals S_OK.
    if (value == 0) return 0;
    // Each drag releases its source at the end, so a later one needs a new source.
    if (!source) source = new CDropSource(client);
    // Zeroed, so bytes of the block beyond the record have a defined content.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, DragPayload::kBlockSize);
    if (!block) return E_OUTOFMEMORY;
    DragPayload payload{};
    payload.value = value;
    payload.marker = DragPayload::kMarker;
    payload.sourceToken = token;
    payload.itemIndex = 0;
    if (void* bytes = GlobalLock(block)) {
        std::memcpy(bytes, &payload, sizeof payload);
        GlobalUnlock(block);
    }
    dataObject = new CDragDataObject(this);
    FORMATETC format = FormatOf(CF_TEXT);
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    dataObject->SetData(&format, &medium, TRUE);

    DWORD effect = DROPEFFECT_NONE;
    // Runs its own message loop and returns when the button is let go or the drag is cancelled;
    // the result tells which.
    const HRESULT result = DoDragDrop(dataObject, source, DROPEFFECT_COPY, &effect);

    dataObject->Release();
    dataObject = nullptr;
    source->Release();
    source = nullptr;
    // No release object is set in this local medium, so the call frees the block itself. It comes
    // last because the data object lends out the same handle during the drag.
    ReleaseStgMedium(&medium);
    return result;
}
