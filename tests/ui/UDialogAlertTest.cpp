// The alert and question dialogs, opened the way the application opens every dialog:
// texts from the language store, the saved position, the answers, and a question opened
// from inside an alert.
#include "UiTestEnv.h"
#include "core/BusCodes.h"

#include "ui/CTheme.h"
#include "ui/UButton.h"
#include "ui/UDialogAlert.h"
#include "ui/UDialogAsk.h"
#include "ui/ULabel.h"

#include <gtest/gtest.h>

using uitest::Click;
using uitest::Environment;
using uitest::Script;

namespace {

// Walks the dialog's direct children and returns the first one with the given id. The result is
// null when no child has the id, and also when that child is of another class, because the
// dynamic_cast fails. Callers here use the result at once, so id and class have to match what the
// dialog really creates.
template <class Control>
Control* ChildById(UDialog& dialog, int32_t id)
{
    for (int32_t i = 0; i < dialog.GetChildCount(); ++i)
        if (UControl* child = dialog.GetChild(i); child && child->GetId() == id) return dynamic_cast<Control*>(child);
    return nullptr;
}

POINT Position(UDialog& dialog)
{
    int32_t left = 0, top = 0;
    dialog.GetPosition(&left, &top);
    return POINT{left, top};
}

// Construct, current, bus listener, preferences, run on 2000, unregister, delete.
template <class Dialog>
INT_PTR OpenTheStandardWay(Dialog* dialog, Environment& env)
{
    // The dialog has to be current before Run: one that is run while no dialog is current misses
    // its initialisation.
    UDialog::SetCurrentDialog(dialog);
    g_controler->AddListener(dialog);
    dialog->SetPrefs(env.prefs.get());
    // The second argument makes the run modal. The call returns only after the dialog has closed,
    // so whatever a test wants to do with the open dialog must be queued in a Script beforehand.
    INT_PTR result = dialog->Run(2000, true);
    g_controler->RemoveListener(dialog);
    // The helper takes the dialog over: it must come from new, and the caller's pointer is dead
    // afterwards. The dialog leaves the bus first, so that the bus does not keep a pointer to a
    // deleted listener.
    delete dialog;
    return result;
}

// Opens the alert twice. The first run moves it and closes it with OK; the second uses a new
// object and must appear where the first was left, so the position has to travel through the
// preferences.
TEST(AlertDialog, ShowsItsTextsAndKeepsItsPositionUnderItsOwnKeys)
{
    Environment env;
    auto* alert = new UDialogAlert(nullptr, nullptr, env.mainWindow);
    alert->SetText("The drive could not be read.");
    EXPECT_STREQ(alert->GetName(), "dialogalert");
    POINT opened{};
    std::string headline, button, message;
    // A step that returns false is tried again, so the second step starts only once the window
    // exists and its controls can be looked up. The captured variables carry the results out,
    // since the dialog is already deleted when they are checked.
    Script script({[&] { return alert->GetHwnd() != nullptr; },
                   [&] {
                       opened = Position(*alert);
                       headline = ChildById<ULabel>(*alert, UDialogAlert::kHeadlineLabel)->GetText();
                       message = ChildById<ULabel>(*alert, UDialogAlert::kMessageLabel)->GetText();
                       button = ChildById<UButton>(*alert, UDialogAlert::kOkButton)->GetText();
                       EXPECT_EQ(alert->GetClientWidth(), 410);
                       EXPECT_EQ(alert->GetClientHeight(), 220);
                       UButton* ok = ChildById<UButton>(*alert, UDialogAlert::kOkButton);
                       // The button's top edge lies 47 pixels above the bottom of the client area,
                       // here at 220 - 47 = 173.
                       EXPECT_EQ(ok->GetY(), 220 - 47);
                       // A skin colour change recolours the controls and lets others hear it too.
                       g_theme->SetColor(1, 0x123456);
                       EXPECT_FALSE(alert->HandleMessage(bus::kColoursChanged, 0, 0, 0));
                       EXPECT_EQ(ChildById<ULabel>(*alert, UDialogAlert::kMessageLabel)->GetBackgroundColor(),
                                 COLORREF(0x123456));
                       alert->MoveTo(123, 77);
                       Click(ChildById<UButton>(*alert, UDialogAlert::kOkButton)->GetHwnd());
                       return true;
                   }});
    EXPECT_EQ(OpenTheStandardWay(alert, env), 0);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(opened.x, 10);
    EXPECT_EQ(opened.y, 40);
    EXPECT_EQ(headline, "Note");
    EXPECT_EQ(button, "OK");
    EXPECT_EQ(message, "The drive could not be read.");
    EXPECT_EQ(g_controler->GetListenerCount(), 0);  // the controls left the bus too

    env.ReopenPrefs();
    // The keys begin with dlgalert although the dialog's name is dialogalert. The fallback of -1
    // tells a missing key from a saved value.
    EXPECT_EQ(env.prefs->GetInt("dlgalert.left", -1), 123);
    EXPECT_EQ(env.prefs->GetInt("dlgalert.top", -1), 77);
    alert = new UDialogAlert(nullptr, nullptr, env.mainWindow);
    Script again({[&] { return alert->GetHwnd() != nullptr; },
                  [&] {
                      opened = Position(*alert);
                      // The button's id doubles as the message code, so this call closes the alert
                      // without going through the button's window.
                      alert->HandleMessage(UDialogAlert::kOkButton, 0, 0, 0);
                      return true;
                  }});
    OpenTheStandardWay(alert, env);
    EXPECT_EQ(opened.x, 123);
    EXPECT_EQ(opened.y, 77);
}

// A message longer than the box below the headline makes the alert higher: every line is read
// whole, none clipped at the box's edges, and the button stays below the text.
TEST(AlertDialog, ALongMessageWrapsWholeInsideItsLabel)
{
    Environment env;
    std::string message;
    while (message.size() < 600) message += "word" + std::to_string(message.size() % 10) + " ";
    // Each word with its digit and space is 6 characters long, so 100 of them give exactly 600.
    // The resize keeps that length fixed should the words ever change.
    message.resize(600);
    auto* alert = new UDialogAlert(nullptr, nullptr, env.mainWindow);
    alert->SetText(message.c_str());
    std::string shown;
    RECT place{};
    bool wraps = false;
    UINT format = 0;
    int32_t needed = 0, clientHeight = 0, buttonTop = 0;
    Script script({[&] { return alert->GetHwnd() != nullptr; },
                   [&] {
                       ULabel* label = ChildById<ULabel>(*alert, UDialogAlert::kMessageLabel);
                       shown = label->GetText();
                       // The RECT is filled with x, y, width and height: place.right is the
                       // label's width and place.bottom its height, not edges.
                       place = RECT{label->GetX(), label->GetY(), label->GetWidth(), label->GetHeight()};
                       wraps = label->GetWordWrap();
                       format = label->TextFormat();
                       needed = label->NeededHeight();
                       clientHeight = alert->GetClientHeight();
                       buttonTop = ChildById<UButton>(*alert, UDialogAlert::kOkButton)->GetY();
                       alert->HandleMessage(UDialogAlert::kOkButton, 0, 0, 0);
                       return true;
                   }});
    OpenTheStandardWay(alert, env);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(shown, message);
    EXPECT_EQ(place.left, 49);
    EXPECT_EQ(place.top, 220 - 140);
    EXPECT_EQ(place.right, 314);
    // If the text fitted into 75 pixels, the growth checked below would be zero and the test would
    // prove nothing.
    EXPECT_GT(needed, 75) << "the message is meant to need more than the box";
    EXPECT_GE(place.bottom, needed) << "lines of the message are cut";
    // The alert grows by exactly what the label gains over 75 pixels. A label of 135 would give
    // 220 + 135 - 75 = 280 and put the button at 280 - 47 = 233, while the label would end at 80 +
    // 135 = 215, still above the button.
    EXPECT_EQ(clientHeight, 220 + place.bottom - 75);
    EXPECT_EQ(buttonTop, clientHeight - 47);
    EXPECT_GE(buttonTop, place.top + place.bottom);
    EXPECT_TRUE(wraps);
    EXPECT_TRUE(format & DT_WORDBREAK);
    // DT_SINGLELINE would keep the text on one line, so word breaking depends on this flag being
    // absent.
    EXPECT_FALSE(format & DT_SINGLELINE);
}

TEST(QuestionDialog, AnswersOneForYesAndZeroForNoInTheSelectedLanguage)
{
    Environment env;
    // The language is selected before the dialogs are built, so that their headline and captions
    // come out in German.
    ASSERT_TRUE(g_languageStore->SelectLanguageByKey("de"));
    for (int32_t answer : {UDialogAsk::kYesButton, UDialogAsk::kNoButton}) {
        auto* ask = new UDialogAsk(nullptr, nullptr, env.mainWindow);
        ask->SetText("Delete the folder?");
        std::string headline, yes, no;
        Script script({[&] { return ask->GetHwnd() != nullptr; },
                       [&] {
                           headline = ChildById<ULabel>(*ask, UDialogAsk::kHeadlineLabel)->GetText();
                           yes = ChildById<UButton>(*ask, UDialogAsk::kYesButton)->GetText();
                           no = ChildById<UButton>(*ask, UDialogAsk::kNoButton)->GetText();
                           Click(ChildById<UButton>(*ask, answer)->GetHwnd());
                           return true;
                       }});
        EXPECT_EQ(OpenTheStandardWay(ask, env), answer == UDialogAsk::kYesButton ? 1 : 0);
        EXPECT_EQ(headline, "Frage");
        EXPECT_EQ(yes, "Ja");
        EXPECT_EQ(no, "Nein");
    }
    env.ReopenPrefs();
    EXPECT_EQ(env.prefs->GetInt("dlgask.left", -1), 10);
}

TEST(QuestionDialog, CaptionsAreCopiedPlainAndCut)
{
    Environment env;
    // This dialog is never run: captions can be set and read before there is a window.
    UDialogAsk ask(nullptr, nullptr, env.mainWindow);
    EXPECT_STREQ(ask.GetYesCaption(), "Yes");
    // The test does not free the string objects it hands to the setters, so the dialog has to take
    // them over.
    ask.SetYesCaption(new CStringObject("100% sure"));
    ask.SetNoCaption(nullptr);
    ask.SetNoCaption(new CStringObject(std::string(300, 'n').c_str()));
    EXPECT_STREQ(ask.GetYesCaption(), "100% sure");
    // Of the 300 characters 127 are kept; the null passed just before must not disturb the caption
    // that follows it.
    EXPECT_EQ(std::string(ask.GetNoCaption()), std::string(127, 'n'));

    // The buttons show the captions as they were given, percent sign included.
    auto* shownAsk = new UDialogAsk(nullptr, nullptr, env.mainWindow);
    shownAsk->SetText("Sure?");
    shownAsk->SetYesCaption(new CStringObject("100% sure"));
    std::string yes;
    Script script({[&] { return shownAsk->GetHwnd() != nullptr; },
                   [&] {
                       yes = ChildById<UButton>(*shownAsk, UDialogAsk::kYesButton)->GetText();
                       shownAsk->HandleMessage(UDialogAsk::kNoButton, 0, 0, 0);
                       return true;
                   }});
    EXPECT_EQ(OpenTheStandardWay(shownAsk, env), 0);
    EXPECT_EQ(yes, "100% sure");
}

TEST(QuestionDialog, OpenedInsideAnAlertBothWorkAndCloseCleanly)
{
    Environment env;
    auto* alert = new UDialogAlert(nullptr, nullptr, env.mainWindow);
    alert->SetText("Outer");
    // Also serves as a flag for the script: it is set while the question lives and goes back to
    // null once the question is deleted, which is what the fifth step waits for.
    UDialogAsk* ask = nullptr;
    // Starts at a value that neither answer gives, so a question that never ran cannot pass for a
    // Yes or a No.
    INT_PTR innerResult = -5;
    POINT afterDrag{};
    Script script({[&] { return alert->GetHwnd() != nullptr; },
                   [&] {
                       ask = new UDialogAsk(nullptr, nullptr, alert->GetHwnd());
                       ask->SetText("Inner");
                       // This step stays on the stack until the question closes, so the script has
                       // to go on to steps three and four while step two is still unfinished.
                       innerResult = OpenTheStandardWay(ask, env);  // the next steps run in its loop
                       ask = nullptr;
                       return true;
                   },
                   [&] { return ask && ask->GetHwnd() != nullptr; },
                   [&] {
                       EXPECT_NE(ask->GetHwnd(), alert->GetHwnd());
                       Click(ChildById<UButton>(*ask, UDialogAsk::kYesButton)->GetHwnd());
                       return true;
                   },
                   [&] { return ask == nullptr; },
                   [&] {
                       // The alert's window still reaches the alert: it drags itself.
                       alert->MoveTo(200, 200);
                       // The drag follows the cursor, not the coordinates in the messages, which
                       // stay at 2, 2. The cursor travels from 250, 250 to 350, 260, so the alert
                       // moves by 100 and 10, from 200, 200 to 300, 210.
                       SetCursorPos(250, 250);
                       SendMessageA(alert->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
                       SetCursorPos(350, 260);
                       SendMessageA(alert->GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 2));
                       SendMessageA(alert->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
                       afterDrag = Position(*alert);
                       Click(ChildById<UButton>(*alert, UDialogAlert::kOkButton)->GetHwnd());
                       return true;
                   }});
    EXPECT_EQ(OpenTheStandardWay(alert, env), 0);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(innerResult, 1);
    EXPECT_EQ(afterDrag.x, 300);
    EXPECT_EQ(afterDrag.y, 210);
    EXPECT_EQ(UDialog::GetCurrentDialog(), nullptr);
    EXPECT_EQ(g_controler->GetListenerCount(), 0);
    env.ReopenPrefs();
    EXPECT_EQ(env.prefs->GetInt("dlgalert.left", -1), 300);  // the alert's own destroy ran
    // The question saved its own untouched position under its own keys, so the alert's drag did
    // not leak into them.
    EXPECT_EQ(env.prefs->GetInt("dlgask.left", -1), 10);
}

}  // namespace
