// The rename dialog: its texts, confirming with OK or Return, no reply for a name that only
// changed its case, cancelling.
#include "UiTestEnv.h"

#include "core/BusCodes.h"
#include "platform/Controls.h"
#include "ui/CDeferredMessage.h"
#include "ui/RenameRequest.h"
#include "ui/UButton.h"
#include "ui/UDialogRename.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using uitest::Click;
using uitest::Environment;
using uitest::Script;

namespace {

constexpr int32_t kReply = 13500;

// The requesting view: it hears the reply on the bus and reads the request at that moment.
class RequestingView : public CRootObject
{
public:
    // Takes only the reply code and returns false for the rest, which leaves those messages to
    // other listeners. The object word carries the address of the request.
    bool HandleMessage(int32_t code, BusWord first, BusWord second, BusWord object) override
    {
        if (code != kReply) return false;
        auto* request = reinterpret_cast<RenameRequest*>(object);
        replies.push_back({first, second, request->changed, request->name, request->oldName});
        return true;
    }
    // Holds copies of the texts instead of a pointer to the request, because the dialog frees the
    // request and the test looks at the replies after that.
    struct Reply {
        BusWord first, second;
        int changed;
        std::string name, oldName;
    };
    std::vector<Reply> replies;
};

// Builds a request by hand, with the new name starting out equal to the old one. The caller passes
// it on to a dialog, which frees it together with its reply.
RenameRequest* MakeRequest(const char* name)
{
    auto* request = new RenameRequest();
    // The name goes through "%s", so a percent sign in it is not read as a format, and snprintf
    // cuts a text that is too long for the field and still terminates it.
    std::snprintf(request->oldName, sizeof request->oldName, "%s", name);
    std::snprintf(request->name, sizeof request->name, "%s", name);
    std::snprintf(request->firstPrompt, sizeof request->firstPrompt, "Old name:");
    std::snprintf(request->secondPrompt, sizeof request->secondPrompt, "New name:");
    // The reply points back at the request it belongs to, so the request must stay alive until the
    // reply has been delivered. The 4 and 5 are marker values that the tests look for in the first
    // two words.
    request->reply = new CDeferredMessage(kReply, 4, 5, request);
    return request;
}

// Returns null when the id is missing or belongs to a control of another class. The callers use
// the result unchecked, so they must name a control that the dialog has.
template <class Control>
Control* ChildById(UDialog& dialog, int32_t id)
{
    for (int32_t i = 0; i < dialog.GetChildCount(); ++i)
        if (UControl* child = dialog.GetChild(i); child && child->GetId() == id) return dynamic_cast<Control*>(child);
    return nullptr;
}

// Runs the rename dialog modally and deletes it, so the dialog must come from new and neither it
// nor the request may be used afterwards.
INT_PTR OpenRename(UDialogRename* dialog, RenameRequest* request, Environment& env)
{
    UDialog::SetCurrentDialog(dialog);
    g_controler->AddListener(dialog);
    dialog->SetPrefs(env.prefs.get());
    // The request is set before Run because the labels and the edit field show its texts as soon
    // as the window is open.
    dialog->SetTarget(request);
    INT_PTR result = dialog->Run(2000, true);
    g_controler->RemoveListener(dialog);
    delete dialog;
    return result;
}

// WM_SETTEXT replaces the whole content of the field and produces no key messages, so a test that
// wants Return has to send it separately.
void TypeInto(UDialogRename& dialog, const char* text)
{
    SendMessageA(dialog.GetEditField()->GetHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Follows one confirmation from the key to the reply. The key message only queues the
// confirmation; the dialog carries it out later from its own queue, and the reply reaches the view
// before Run returns.
TEST(RenameDialog, ReturnConfirmsOnceTheKeyIsHandledAndRepliesWhileOpen)
{
    Environment env;
    RequestingView view;
    g_controler->AddListener(&view);
    auto* dialog = new UDialogRename(nullptr, nullptr, env.mainWindow);
    std::string headline, ok, cancel, prompt, oldName, field;
    // Starts as true, so the check below fails if the script step is never reached.
    bool repliedBeforeDispatch = true;
    Script script({[&] { return dialog->GetHwnd() != nullptr; },
                   [&] {
                       headline = ChildById<ULabel>(*dialog, UDialogRename::kHeadlineLabel)->GetText();
                       ok = ChildById<UButton>(*dialog, UDialogRename::kOkButton)->GetText();
                       cancel = ChildById<UButton>(*dialog, UDialogRename::kCancelButton)->GetText();
                       prompt = ChildById<ULabel>(*dialog, UDialogRename::kFirstPromptLabel)->GetText();
                       oldName = ChildById<ULabel>(*dialog, UDialogRename::kOldNameLabel)->GetText();
                       field = dialog->GetEditField()->GetText();
                       EXPECT_EQ(GetFocus(), dialog->GetEditField()->GetHwnd());
                       TypeInto(*dialog, "Summer 2026");
                       // The release of Return is what confirms, not the press.
                       SendMessageA(dialog->GetEditField()->GetHwnd(), WM_KEYUP, VK_RETURN, 0);
                       // SendMessage returns after the key has been handled, so a reply that is
                       // already here would mean that the dialog confirmed from inside the key
                       // handler.
                       repliedBeforeDispatch = !view.replies.empty();
                       g_controler->PumpTimerTick();  // a bus dispatch does not confirm: the dialog's own queue does
                       return true;
                   }});
    // Run gives 0 for a confirmed rename as well as for a cancelled one; only the reply on the bus
    // tells them apart.
    EXPECT_EQ(OpenRename(dialog, MakeRequest("Holiday"), env), 0);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(headline, "Rename");
    EXPECT_EQ(ok, "Rename");
    EXPECT_EQ(cancel, "Cancel");
    EXPECT_EQ(prompt, "Old name:");
    EXPECT_EQ(oldName, "Holiday");
    EXPECT_EQ(field, "Holiday");
    EXPECT_FALSE(repliedBeforeDispatch);
    ASSERT_EQ(view.replies.size(), 1u);
    EXPECT_EQ(view.replies[0].first, 4);
    EXPECT_EQ(view.replies[0].second, 5);
    EXPECT_EQ(view.replies[0].changed, 1);
    EXPECT_EQ(view.replies[0].name, "Summer 2026");
    EXPECT_EQ(view.replies[0].oldName, "Holiday");
    g_controler->RemoveListener(&view);
    env.ReopenPrefs();
    EXPECT_EQ(env.prefs->GetInt("dlgrename.left", -1), 10);
}

// Runs the dialog once for a plain name and once for a secret. Masking is a matter of display
// only: the reply has to carry the typed text in clear.
TEST(RenameDialog, APasswordIsMaskedAsItIsTypedAndStillReplied)
{
    Environment env;
    RequestingView view;
    g_controler->AddListener(&view);
    for (const bool secret : {false, true}) {
        auto* dialog = new UDialogRename(nullptr, nullptr, env.mainWindow);
        // Starts at the opposite of the expected value, so a step that did not run cannot pass.
        bool masked = !secret;
        Script script({[&] { return dialog->GetHwnd() != nullptr; },
                       [&] {
                           const HWND field = dialog->GetEditField()->GetHwnd();
                           masked = (GetWindowLongA(field, GWL_STYLE) & ES_PASSWORD) != 0;
                           TypeInto(*dialog, "s3cret");
                           Click(ChildById<UButton>(*dialog, UDialogRename::kOkButton)->GetHwnd());
                           return true;
                       }});
        RenameRequest* request = MakeRequest("anna");
        // The flag has to be set before the dialog opens, since the edit field is checked for its
        // password style as soon as the window exists.
        request->secret = secret ? 1 : 0;
        EXPECT_EQ(OpenRename(dialog, request, env), 0);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(masked, secret) << (secret ? "a password shows as typed" : "a name is masked");
    }
    ASSERT_EQ(view.replies.size(), 2u);
    // The second reply is the one from the secret round.
    EXPECT_EQ(view.replies[1].name, "s3cret");
    g_controler->RemoveListener(&view);
}

// Covers the two ways to end without a reply: OK with a name that differs from "Holiday" only in
// case, and Cancel with a name that really differs. Both rounds share one view, so a single stray
// reply fails the check at the end.
TEST(RenameDialog, CaseOnlyChangesAndCancelSendNoReply)
{
    Environment env;
    RequestingView view;
    g_controler->AddListener(&view);
    struct Case {
        const char* typed;
        int32_t button;
    } cases[] = {{"HOLIDAY", UDialogRename::kOkButton}, {"Winter", UDialogRename::kCancelButton}};
    for (const Case& c : cases) {
        auto* dialog = new UDialogRename(nullptr, nullptr, env.mainWindow);
        Script script({[&] { return dialog->GetHwnd() != nullptr; },
                       [&] {
                           TypeInto(*dialog, c.typed);
                           Click(ChildById<UButton>(*dialog, c.button)->GetHwnd());
                           return true;
                       }});
        // The dialog frees the request and its unsent reply (the leak check sees it).
        EXPECT_EQ(OpenRename(dialog, MakeRequest("Holiday"), env), 0);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_TRUE(view.replies.empty());
    g_controler->RemoveListener(&view);
}

TEST(RenameDialog, AReplyIsSentOnlyOnce)
{
    Environment env;
    RequestingView view;
    g_controler->AddListener(&view);
    auto* dialog = new UDialogRename(nullptr, nullptr, env.mainWindow);
    Script script({[&] { return dialog->GetHwnd() != nullptr; },
                   [&] {
                       TypeInto(*dialog, "Autumn");
                       // Return's posted confirmation may still arrive after the button's.
                       EXPECT_TRUE(dialog->HandleMessage(UDialogRename::kOkButton, 0, 0, 0));
                       // The second confirmation is still reported as handled, but it must not
                       // send anything: the view ends up with one reply, not two.
                       EXPECT_TRUE(dialog->HandleMessage(UDialogRename::kOkButton, 0, 0, 0));
                       return true;
                   }});
    EXPECT_EQ(OpenRename(dialog, MakeRequest("Holiday"), env), 0);
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(view.replies.size(), 1u);
    EXPECT_EQ(view.replies[0].name, "Autumn");
    g_controler->RemoveListener(&view);
}

// The requester's 64-bit item id travels in two 32-bit values; the high half and the sign
// must come back whole.
TEST(RenameRequest, MadeRequestCarriesTextsPromptsReplyAndTheWholeItemId)
{
    // The values probe the seam between the halves. In 0x7FFFFFFF80000001 the low half is
    // 0x80000001; widened with its sign it would become 0xFFFFFFFF80000001 and overwrite the high
    // half. 0xFFFFFFFF would turn into -1 the same way, and 0x100000000 is lost if only the low
    // half travels.
    const int64_t ids[] = {0, 1, 0xFFFFFFFFll, 0x100000000ll, 0x7FFFFFFF80000001ll, -1, INT64_MIN};
    for (int64_t id : ids) {
        // Make adds the colon to both prompts itself, so the caller passes "Old name" and the
        // request holds "Old name:".
        RenameRequest* request = RenameRequest::Make("Holiday", "Old name", "New name", id, kReply, 678);
        EXPECT_STREQ(request->oldName, "Holiday");
        EXPECT_STREQ(request->name, "Holiday");
        EXPECT_STREQ(request->firstPrompt, "Old name:");
        EXPECT_STREQ(request->secondPrompt, "New name:");
        EXPECT_EQ(request->ItemId(), id);
        ASSERT_NE(request->reply, nullptr);
        RenameRequest::Free(request);
    }
}

TEST(RenameRequest, PostReachesTheBusOrIsFreed)
{
    // Without a bus the request is freed with its reply (the leak check sees it).
    CControler* bus = g_controler;
    // The global is taken away only for this one call and put back before the Environment is
    // built, so the second half works with a bus again.
    g_controler = nullptr;
    RenameRequest::Post(RenameRequest::Make("A", "B", "C", 5, kReply, 678));
    g_controler = bus;

    Environment env;
    struct Listener : CRootObject {
        bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
        {
            // The request arrives under the rename code, not under kReply, which is reserved for
            // the answer.
            if (code != bus::kRename) return false;
            auto* request = reinterpret_cast<RenameRequest*>(object);
            ids.push_back(request->ItemId());
            RenameRequest::Free(request);   // as the dialog factory hands it on
            return true;
        }
        std::vector<int64_t> ids;
    } listener;
    g_controler->AddListener(&listener);
    RenameRequest::Post(RenameRequest::Make("Holiday", "Old", "New", 0x123456789ll, kReply, 678));
    // Post only queues the request; the listener hears it during this tick and therefore has to
    // stay registered until afterwards.
    g_controler->PumpTimerTick();
    g_controler->RemoveListener(&listener);
    // Comparing the whole vector also shows that the request came exactly once. The id needs both
    // halves: 1 in the high one and 0x23456789 in the low one.
    EXPECT_EQ(listener.ids, std::vector<int64_t>{0x123456789ll});
}

}  // namespace
