// OLE drag and drop: files dropped from outside reach a registered window's target as one
// CF_HDROP list (through Qt's drop events and the simulated drop alike), a drag inside the
// program hands the target the source's own CF_TEXT block, Escape cancels, and blocks are
// never taken from outside.
#include "WindowTestUtil.h"

#include "platform/HostWidget.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A drop target that records what arrives.
class RecordingTarget final : public IDropTarget {
public:
    // Handing out the pointer takes a reference, which the caller has to give back with Release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDropTarget) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack
    // On entry the effect holds what the source allows. Masking it leaves copy if that was offered
    // and nothing otherwise.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        ++enters;
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        ++leaves;
        return S_OK;
    }
    // Asks for both formats in turn and keeps what it gets, so one target serves file drops and
    // drags inside the program. A format that is not offered leaves its fields untouched.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        ++drops;
        FORMATETC files{CLIPFORMAT(CF_HDROP), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (data->GetData(&files, &medium) == S_OK) {
            // The memory handle of a CF_HDROP medium is itself the HDROP that DragQueryFileA
            // expects.
            auto drop = reinterpret_cast<HDROP>(medium.hGlobal);
            // The index 0xFFFFFFFF asks for the number of files instead of a path.
            UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < n; ++i) {
                char path[MAX_PATH];
                DragQueryFileA(drop, i, path, sizeof path);
                paths.push_back(path);
            }
            // Gives the list back. The paths were copied into strings before, so they remain
            // valid.
            ReleaseStgMedium(&medium);
        }
        FORMATETC text{CLIPFORMAT(CF_TEXT), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (data->GetData(&text, &medium) == S_OK) {
            block = medium.hGlobal;  // the source's block: not ours to free
            blockSize = GlobalSize(block);
        }
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }

    // Starts at 1 for the test's own hold. Back at 1 after the revocation, it shows that every
    // reference taken was released.
    ULONG refs = 1;
    int enters = 0, leaves = 0, drops = 0;
    std::vector<std::string> paths;
    HGLOBAL block = nullptr;
    SIZE_T blockSize = 0;
};

// The source's data: one CF_TEXT block.
class TextData final : public IDataObject {
public:
    // Only borrows the block; the test that allocated it also frees it, after the last drag.
    explicit TextData(HGLOBAL block) : block_(block) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack and is never deleted through its count, so fixed
    // numbers are enough here and in Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
        // The recording target asks for CF_HDROP first. This refusal makes it skip the file list
        // and go on to the text.
        if (f->cfFormat != CF_TEXT) return E_UNEXPECTED;
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = block_;
        // Without a release object, ReleaseStgMedium would free the block itself. The target
        // therefore keeps the handle and does not release the medium.
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override { return f->cfFormat == CF_TEXT ? S_OK : DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return STG_E_UNKNOWN; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    HGLOBAL block_;
};

// Continues for a few turns, then drops or cancels.
class ScriptedSource final : public IDropSource {
public:
    explicit ScriptedSource(HRESULT end) : end_(end) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Ignores the real keys and buttons. The count rises before the comparison, so calls one to
    // four continue and the fifth ends the drag with end_.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override { return ++turns_ < 5 ? S_OK : end_; }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    HRESULT end_;
    int turns_ = 0;
};

class DragDrop : public ::testing::Test {
protected:
    void SetUp() override {
        wintest::registerRecorder();
        window = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_TRUE(window);
        // OLE must be initialised on this thread before a window can register a drop target.
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
        wintest::pumpFor(10);
        // Drops the messages from creating and showing the window, so that later counts see only
        // what the test causes.
        wintest::log().clear();
    }
    // Undoes SetUp in reverse: the target is revoked while its window still exists, and OLE is
    // closed last.
    void TearDown() override {
        RevokeDragDrop(window);
        DestroyWindow(window);
        OleUninitialize();
    }

    RecordingTarget target;
    HWND window = nullptr;
    // The names contain a space, a semicolon and quotation marks, which would break a list that
    // was joined and split again as text.
    const std::vector<std::string> three{"/photos/a b.jpg", "/photos/c;d.jpg", "/photos/\"e\".jpg"};
};

TEST_F(DragDrop, ThreeDroppedFilesArriveAsOneListInOrder) {
    // A second registration is refused and the first stays in force, as the drop below shows.
    EXPECT_EQ(RegisterDragDrop(window, &target), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(platform::SimulateFileDrop(window, three, POINT{150, 150}, MK_LBUTTON), DRAGDROP_S_DROP);
    EXPECT_EQ(target.drops, 1);
    EXPECT_EQ(target.paths, three);
    EXPECT_EQ(target.block, nullptr);  // a file drop offers no CF_TEXT block

    // The same through Qt's drop events on the window's widget.
    target.paths.clear();
    // The drag events keep only a pointer to this object, so it must outlive both of them.
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& p : three) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    mime.setUrls(urls);
    mime.setText(QStringLiteral("0x7fff0000"));  // text from outside is never a block
    QWidget* widget = platform::WindowHostWidget(window);
    // The drop has to follow an accepted enter event, as in a real drag, so the enter is sent and
    // checked first.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    // Only the paths were cleared in between, so the drop count runs on from the first half.
    EXPECT_EQ(target.drops, 2);
    EXPECT_EQ(target.paths, three);
    EXPECT_EQ(target.block, nullptr);
    // The target had it; the window gets no WM_DROPFILES besides.
    wintest::pumpFor(30);
    EXPECT_EQ(wintest::count(window, WM_DROPFILES), 0);
}

TEST_F(DragDrop, DragInsideTheProgramHandsOverTheSourcesBlockOrCancels) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 49);
    TextData data(block);
    SetCursorPos(150, 150);  // over the registered window
    ScriptedSource dropping(DRAGDROP_S_DROP);
    DWORD effect = 0;
    EXPECT_EQ(DoDragDrop(&data, &dropping, DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
    // The effect is what the target left after masking, so it comes back as a copy.
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(target.enters, 1);
    EXPECT_EQ(target.drops, 1);
    // The very same handle arrives, not a copy of its content, so both sides see one block.
    EXPECT_EQ(target.block, block);
    EXPECT_EQ(target.blockSize, 49u);

    ScriptedSource escaping(DRAGDROP_S_CANCEL);
    EXPECT_EQ(DoDragDrop(&data, &escaping, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
    // The variable still held the copy effect from the first drag, so a cancelled drag must
    // overwrite it.
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(target.drops, 1);
    // A single leave in total: the cancelled drag ended with one, and the completed drag before it
    // ended with Drop alone.
    EXPECT_EQ(target.leaves, 1);
    // Freed only now, because both drags handed out this block and the target still holds its
    // handle.
    GlobalFree(block);

    // Revoked: the window takes nothing more.
    EXPECT_EQ(RevokeDragDrop(window), S_OK);
    EXPECT_EQ(platform::SimulateFileDrop(window, three, POINT{150, 150}, 0), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(target.refs, 1u);
}

}  // namespace
