/*
 * Exercises drag and drop on a real test window by three routes: simulated file drops from
 * outside, direct calls on the target, data and source objects, and a complete drag loop driven by
 * Qt input. RecordingClient plays the window: the drop target asks it for hit tests and hands it
 * the dropped files or record, which the tests then inspect. The fixture opens OLE before each
 * test body and closes it afterwards. In the tests that use a client, it is declared before the
 * support object that points to it, so it is destroyed after it.
 */
#include "ui/CDragDropSupport.h"

#include "UiTestEnv.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "platform/HostWidget.h"

#include <QTest>
#include <QTimer>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The window's side: records the hit tests and what is dropped.
class RecordingClient : public CDragDropClient
{
public:
    explicit RecordingClient(HWND window) : window(window) {}
    HWND GetDragDropWindow() override { return window; }
    // The answer comes from two fields that a test sets beforehand: index is the item reported
    // under the point, with -1 for none, and hitResult is the verdict, with -1 for a refusal.
    int32_t DragHitTest(int32_t mode, LPARAM point, int32_t* itemIndex) override
    {
        modes.push_back(mode);
        lastPoint = point;
        if (itemIndex) *itemIndex = index;
        return hitResult;
    }
    // The list belongs to the receiver, so it is deleted here once its paths have been copied into
    // strings.
    void OnFilesDropped(CObjectList* paths, int32_t hit, int32_t) override
    {
        ++fileDrops;
        droppedHit = hit;
        for (int32_t i = 0; i < paths->Count(); ++i)
            files.push_back(static_cast<CStringObject*>(paths->GetBySequence(i))->CStr());
        delete paths;
    }
    void OnPayloadDropped(const DragPayload& payload) override { payloads.push_back(payload); }

    HWND window;
    int32_t index = 5;
    int32_t hitResult = 0;
    std::vector<int32_t> modes;
    LPARAM lastPoint = 0;
    int fileDrops = 0;
    // Starts with a value that no test uses as a hit result, so a drop that never arrived cannot
    // look like one with hit 0.
    int32_t droppedHit = -99;
    std::vector<std::string> files;
    std::vector<DragPayload> payloads;
};

class DragDropSupportTest : public ::testing::Test
{
protected:
    // OleInitialize answers S_FALSE when the thread is already initialised, so asking for S_OK
    // also checks that the previous user closed OLE again.
    void SetUp() override { ASSERT_EQ(OleInitialize(nullptr), S_OK); }
    void TearDown() override { OleUninitialize(); }

    // Simulated drops and the cursor position use screen coordinates, whereas the tests think in
    // client coordinates of the main window.
    POINT ScreenPoint(int x, int y)
    {
        POINT point{x, y};
        ClientToScreen(env.mainWindow, &point);
        return point;
    }
    // A 49-byte block holding a record, or `size` bytes of it.
    static HGLOBAL Block(int32_t value, uint32_t marker = DragPayload::kMarker, size_t size = DragPayload::kBlockSize)
    {
        HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
        DragPayload payload{};
        payload.value = value;
        payload.marker = marker;
        payload.sourceToken = 77;
        // The copy is limited by the smaller of block and record: a block of 48 bytes gets the
        // first 48 bytes of the record, one of 4096 gets the whole record followed by zeros. The
        // caller has to free the block.
        std::memcpy(GlobalLock(block), &payload, std::min(size, sizeof payload));
        GlobalUnlock(block);
        return block;
    }

    // As a member, the environment exists before SetUp and outlives TearDown, so the window is
    // still there when OLE closes.
    uitest::Environment env;
    // The names contain a space, a semicolon and quotes, so a path list that was split or quoted
    // on its way would not compare equal.
    const std::vector<std::string> three{"/photos/a b.jpg", "/photos/c;d.jpg", "/photos/\"e\".jpg"};
};

TEST_F(DragDropSupportTest, ThreeFilesFromOutsideArriveAsOneList)
{
    RecordingClient client(env.mainWindow);
    CDragDropSupport support(&client, true, false);
    ASSERT_TRUE(support.IsRegistered());
    const POINT at = ScreenPoint(40, 30);
    EXPECT_EQ(platform::SimulateFileDrop(env.mainWindow, three, at, MK_LBUTTON), DRAGDROP_S_DROP);
    EXPECT_EQ(client.fileDrops, 1);
    EXPECT_EQ(client.files, three);
    EXPECT_EQ(client.droppedHit, 0);
    // The target asks once during the drag and again at the drop, in this order, and passes the
    // point in screen coordinates.
    EXPECT_EQ(client.modes, (std::vector<int32_t>{CDragDropClient::kHitDragOver, CDragDropClient::kHitDrop}));
    EXPECT_EQ(client.lastPoint, MAKELPARAM(at.x, at.y));

    // A refusing hit test takes no files.
    client.hitResult = -1;
    platform::SimulateFileDrop(env.mainWindow, three, at, MK_LBUTTON);
    EXPECT_EQ(client.fileDrops, 1);
    // Ctrl and Shift held ask for a link, which is never taken: no drop at all.
    client.hitResult = 0;
    EXPECT_EQ(platform::SimulateFileDrop(env.mainWindow, three, at, MK_LBUTTON | MK_CONTROL | MK_SHIFT),
              DRAGDROP_S_CANCEL);
    EXPECT_EQ(client.fileDrops, 1);
    // Over no item the drag shows no effect either.
    client.index = -1;
    EXPECT_EQ(platform::SimulateFileDrop(env.mainWindow, three, at, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(client.fileDrops, 1);
}

TEST_F(DragDropSupportTest, SupportWithoutDropsRegistersNothing)
{
    RecordingClient client(env.mainWindow);
    {
        CDragDropSupport support(&client, false, true);
        EXPECT_FALSE(support.IsRegistered());
        EXPECT_EQ(support.StartDrag(0), 0);   // value 0: no drag
        // A support object has a token that leads back to its client even when it takes no drops,
        // since a drag source must be identifiable too.
        EXPECT_EQ(CDragDropSupport::FindClient(support.GetToken()), &client);
        EXPECT_EQ(platform::SimulateFileDrop(env.mainWindow, three, ScreenPoint(5, 5), MK_LBUTTON),
                  DRAGDROP_E_NOTREGISTERED);
    }
    // Registered again by a later support object once the first one is gone.
    CDragDropSupport again(&client, true, false);
    EXPECT_TRUE(again.IsRegistered());
}

TEST_F(DragDropSupportTest, EffectChoice)
{
    constexpr DWORD both = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // Ctrl asks for a copy, Shift for a move and both together for a link, which gives no effect
    // even where the source allows it. Without keys a move is preferred and a copy is the
    // fallback. A key's choice has no fallback: Ctrl with just a move allowed gives none.
    struct Case { bool accept; DWORD keys; DWORD allowed; DWORD effect; } cases[] = {
        {false, 0, both, DROPEFFECT_NONE},
        {true, 0, both, DROPEFFECT_MOVE},
        {true, 0, DROPEFFECT_COPY, DROPEFFECT_COPY},
        {true, 0, DROPEFFECT_LINK, DROPEFFECT_NONE},
        {true, MK_CONTROL, both, DROPEFFECT_COPY},
        {true, MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_NONE},
        {true, MK_SHIFT, both, DROPEFFECT_MOVE},
        {true, MK_CONTROL | MK_SHIFT, both | DROPEFFECT_LINK, DROPEFFECT_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDropTarget::ChooseEffect(c.accept, c.keys, c.allowed), c.effect)
            << c.accept << " keys " << c.keys << " allowed " << c.allowed;
}

TEST_F(DragDropSupportTest, RecordIsTakenOnlyInItsOwnSizeAndForm)
{
    RecordingClient client(env.mainWindow);
    CDragDropSupport support(&client, false, false);
    struct Case { int32_t value; uint32_t marker; size_t size; bool taken; } cases[] = {
        {42, DragPayload::kMarker, DragPayload::kBlockSize, true},
        {0, DragPayload::kMarker, DragPayload::kBlockSize, false},   // value 0 is no item
        {42, 0x12345678, DragPayload::kBlockSize, false},            // not our record
        {42, DragPayload::kMarker, 48, false},                       // cut short
        {42, DragPayload::kMarker, 4096, false},                     // something else
    };
    for (const auto& c : cases) {
        client.payloads.clear();
        // Both objects are reference counted and start with one reference held by the test, so
        // they are given up with Release and not with delete.
        auto* target = new CDropTarget(&client);
        auto* data = new CDragDataObject(&support);
        FORMATETC format{CLIPFORMAT(CF_TEXT), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = Block(c.value, c.marker, c.size);
        ASSERT_EQ(data->SetData(&format, &medium, TRUE), S_OK);

        DWORD effect = DROPEFFECT_COPY;
        POINTL pt{10, 10};
        target->DragEnter(data, MK_LBUTTON, pt, &effect);
        // The effect is passed in as what the source allows and comes back as what the target
        // chose, so it is set anew before each call.
        effect = DROPEFFECT_COPY;
        target->DragOver(MK_LBUTTON, pt, &effect);
        // This holds for the unusable records as well: the effect shown during the drag does not
        // depend on the block's content, and such a record is turned away at the drop.
        EXPECT_EQ(effect, DROPEFFECT_COPY);
        effect = DROPEFFECT_COPY;
        target->Drop(data, MK_LBUTTON, pt, &effect);
        ASSERT_EQ(client.payloads.size(), c.taken ? 1u : 0u) << "size " << c.size << " value " << c.value;
        if (c.taken) {
            EXPECT_EQ(client.payloads[0].value, 42);
            // Block leaves itemIndex at 0, so the 5 must have been filled in by the target from
            // the client's hit test.
            EXPECT_EQ(client.payloads[0].itemIndex, 5);   // the item under the cursor during the drag
        }
        data->Release();          // the block stays the source's: freed once, here
        GlobalFree(medium.hGlobal);
        target->Release();
    }
}

TEST_F(DragDropSupportTest, DataObjectAndSourceAnswers)
{
    CDragDropSupport support(env.mainWindow, false, false);
    auto* data = new CDragDataObject(&support);
    FORMATETC text{CLIPFORMAT(CF_TEXT), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC files{CLIPFORMAT(CF_HDROP), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&text), S_OK);
    EXPECT_EQ(data->QueryGetData(&files), DV_E_FORMATETC);
    STGMEDIUM out{};
    EXPECT_EQ(data->GetData(&files, &out), E_UNEXPECTED);
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, nullptr), STG_E_UNKNOWN);
    EXPECT_EQ(data->DAdvise(nullptr, 0, nullptr, nullptr), E_NOTIMPL);
    void* object = nullptr;
    EXPECT_EQ(data->QueryInterface(IID_IDropTarget, &object), E_NOINTERFACE);
    EXPECT_EQ(data->QueryInterface(IID_IDataObject, &object), S_OK);
    // Two releases are due: one for the reference from new and one for the successful
    // QueryInterface. The refused interface added none.
    data->Release();
    data->Release();

    auto* source = new CDropSource(nullptr);
    // Escape is looked at before the buttons, so it cancels even while the left button is held.
    // Otherwise a released button means drop, and a held one lets the drag go on.
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    source->Release();
}

// A drag inside the program, with the left button pressed on the window and released (or
// Escape pressed) 150 ms into the drag loop.
class InternalDrag : public DragDropSupportTest
{
protected:
    HRESULT Drag(CDragDropSupport& support, int32_t value, bool escape)
    {
        const POINT at = ScreenPoint(40, 30);
        SetCursorPos(at.x, at.y);
        QCoreApplication::processEvents();   // the move that setting the cursor makes, before the press
        QWidget* widget = platform::WindowHostWidget(env.mainWindow);
        EXPECT_NE(widget, nullptr);
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        // The drag loop runs Qt's events (not the window message queue): a Qt timer ends it.
        QTimer::singleShot(150, widget, [widget, escape] {
            if (escape)
                QTest::keyPress(widget, Qt::Key_Escape);
            else
                QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        });
        // StartDrag does not return until the drag is over, which is why the timer has to be set
        // before this call.
        const HRESULT result = support.StartDrag(value);
        // After Escape the key and the mouse button are still down, so both are released here to
        // keep them out of the next test. In the other case the timer's button release has already
        // ended the press.
        if (escape) {
            QTest::keyRelease(widget, Qt::Key_Escape);
            QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        }
        return result;
    }
};

TEST_F(InternalDrag, RecordArrivesWithTheItemUnderTheCursorAndItsSource)
{
    RecordingClient client(env.mainWindow);
    CDragDropSupport support(&client, true, true);
    EXPECT_EQ(Drag(support, 42, false), DRAGDROP_S_DROP);
    ASSERT_EQ(client.payloads.size(), 1u);
    const DragPayload& payload = client.payloads[0];
    EXPECT_EQ(payload.value, 42);
    EXPECT_EQ(payload.itemIndex, 5);
    // Source and target are the same window here, so the token carried in the record must lead
    // back to this very client.
    EXPECT_EQ(CDragDropSupport::FindClient(payload.sourceToken), &client);
    EXPECT_EQ(client.fileDrops, 0);
}

TEST_F(InternalDrag, EscapeCancelsAndDropsNothing)
{
    RecordingClient client(env.mainWindow);
    CDragDropSupport support(&client, true, true);
    EXPECT_EQ(Drag(support, 42, true), DRAGDROP_S_CANCEL);
    EXPECT_TRUE(client.payloads.empty());
}

}  // namespace
